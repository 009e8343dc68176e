// The holders of GLib's values: what each way of taking a value leaves of its references, and
// that each kind goes with its last one.
#include "shell/glib_ptr.h"

#include <gtest/gtest.h>

#include "shell/toolkit_ptr.h"

namespace veltrane {
namespace {

// The path does not exist, so the call fails with FALSE and GLib stores a G_FILE_ERROR_NOENT
// error, whose message names that path, in the slot that out() hands it.
bool read_missing_file(GErrorPtr& error) {
  char* contents = nullptr;
  return g_file_get_contents("/nonexistent/veltrane-missing", &contents, nullptr, error.out());
}

TEST(GErrorPtr, HoldsTheErrorOfACallAndGivesAnEmptySlotToTheNext) {
  GErrorPtr error;
  EXPECT_FALSE(error);
  // An empty holder still answers message(), with the empty string.
  EXPECT_EQ(error.message(), "");
  ASSERT_FALSE(read_missing_file(error));
  ASSERT_TRUE(error);
  EXPECT_TRUE(g_error_matches(error.get(), G_FILE_ERROR, G_FILE_ERROR_NOENT));
  // GLib puts the missing path in its message, so finding it there shows that message() gives the
  // held GError's own text.
  EXPECT_NE(error.message().find("/nonexistent/veltrane-missing"), std::string::npos)
      << error.message();
  // GLib warns when an error is set over one that is still held, which fails the test (the
  // suite's log watch); out() frees the first.
  ASSERT_FALSE(read_missing_file(error));
  EXPECT_TRUE(error);

  // Moving hands the GError over and leaves the source empty; reset() then frees it and empties
  // the new holder too.
  GErrorPtr moved = std::move(error);
  EXPECT_FALSE(error);
  EXPECT_TRUE(g_error_matches(moved.get(), G_FILE_ERROR, G_FILE_ERROR_NOENT));
  moved.reset();
  EXPECT_FALSE(moved);
}

TEST(GCharPtr, TakesAStringGLibAllocatedAndGivesItsText) {
  // g_build_filename joins its parts with "/" on this host, giving "/a/b/c.xml"; the trailing
  // nullptr ends its variadic list.
  GCharPtr joined(g_build_filename("/a", "b", "c.xml", nullptr));
  EXPECT_EQ(text_of(joined), "/a/b/c.xml");
  // With an empty holder, text_of gives its second argument instead.
  EXPECT_EQ(text_of(GCharPtr(), "none"), "none");
}

// Has the GWeakNotify shape (data, object): the weak reference calls it as the object is
// finalized, so the flag shows when the last reference went.
void mark_finalized(gpointer finalized, GObject*) { *static_cast<bool*>(finalized) = true; }

// Each way of taking a GObject, and the references it leaves: while the holder lives, and once it
// is gone (with the caller's own reference, where the caller kept one).
TEST(GRefPtr, EachWayOfTakingAGObjectLeavesItsReferencesAndDropsItsOwn) {
  using Take = GRefPtr<GObject> (*)(GObject * made, GRefPtr<GObject> & callers);
  // take builds the holder from the new object and may store a reference of the caller's own in
  // its second argument; count_while_held is the ref_count expected while the holder lives, and
  // caller_keeps_one says whether the object must outlive the holder.
  struct Row {
    const char* name;
    GType type;
    Take take;
    guint count_while_held;
    bool caller_keeps_one;
  };
  const Row rows[] = {
      {"adopt takes over the caller's full reference", G_TYPE_OBJECT,
       [](GObject* made, GRefPtr<GObject>&) { return GRefPtr<GObject>::adopt(made); }, 1, false},
      {"ref takes one of its own beside the caller's", G_TYPE_OBJECT,
       [](GObject* made, GRefPtr<GObject>& callers) {
         // The caller's reference is adopted first, so the object starts at 1 owned by callers;
         // ref then adds the holder's, giving 2, and the holder's end brings it back to 1.
         callers = GRefPtr<GObject>::adopt(made);
         return GRefPtr<GObject>::ref(made);
       },
       2, true},
      {"sink takes over a floating reference", G_TYPE_INITIALLY_UNOWNED,
       [](GObject* made, GRefPtr<GObject>&) { return GRefPtr<GObject>::sink(made); }, 1, false},
      {"sink takes one of its own beside a full reference", G_TYPE_OBJECT,
       [](GObject* made, GRefPtr<GObject>& callers) {
         // A G_TYPE_OBJECT is not floating, so sinking it adds a reference, as g_object_ref_sink
         // does, and the count reaches 2.
         callers = GRefPtr<GObject>::adopt(made);
         return GRefPtr<GObject>::sink(made);
       },
       2, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // G_TYPE_INITIALLY_UNOWNED gives an object whose single reference is floating; G_TYPE_OBJECT
    // gives a full one. Either way ref_count starts at 1.
    auto* made = G_OBJECT(g_object_new(row.type, nullptr));
    bool finalized = false;
    // The weak reference is set before the holder exists, so a finalization at the holder's scope
    // end is caught.
    g_object_weak_ref(made, mark_finalized, &finalized);
    GRefPtr<GObject> callers;
    {
      GRefPtr<GObject> held = row.take(made, callers);
      EXPECT_EQ(held.get(), made);
      EXPECT_EQ(made->ref_count, row.count_while_held);
      // Sinking clears the floating flag, so in every row the held object is no longer floating.
      EXPECT_FALSE(g_object_is_floating(made));
    }
    // The holder's reference went at the end of the block; in rows without a caller's reference it
    // was the last, so the object must already be finalized.
    EXPECT_EQ(finalized, !row.caller_keeps_one);
    if (row.caller_keeps_one) {
      EXPECT_EQ(made->ref_count, 1u);
      callers.reset();
      EXPECT_TRUE(finalized);
    }
  }
}

TEST(GRefPtr, CopiesHoldAReferenceEachMovesAndReleaseHandTheirsOn) {
  bool finalized = false;
  auto first = GRefPtr<GObject>::adopt(G_OBJECT(g_object_new(G_TYPE_OBJECT, nullptr)));
  GObject* object = first.get();
  g_object_weak_ref(object, mark_finalized, &finalized);
  {
    GRefPtr<GObject> copy = first;
    // The copy adds a reference (1 to 2) and the copy-assignment another (2 to 3); the move that
    // follows hands one over without adding.
    EXPECT_EQ(object->ref_count, 2u);
    GRefPtr<GObject> assigned;
    assigned = copy;
    EXPECT_EQ(object->ref_count, 3u);
    GRefPtr<GObject> moved = std::move(copy);
    EXPECT_FALSE(copy);
    EXPECT_EQ(moved.get(), object);
    EXPECT_EQ(object->ref_count, 3u);
    // Assigning over a held value drops its reference.
    assigned = nullptr;
    EXPECT_FALSE(assigned);
    EXPECT_EQ(object->ref_count, 2u);
  }
  // Of the block's holders only `moved` still held a reference, so its end takes the count from 2
  // to 1.
  EXPECT_EQ(object->ref_count, 1u);
  // What release hands on is the holder's reference, neither dropped nor doubled.
  GObject* released = first.release();
  EXPECT_FALSE(first);
  EXPECT_EQ(released, object);
  EXPECT_EQ(object->ref_count, 1u);
  EXPECT_FALSE(finalized);
  // adopt takes the released reference without adding one; assigning an empty holder over it drops
  // that reference, the last, so the object is finalized.
  auto again = GRefPtr<GObject>::adopt(released);
  again = GRefPtr<GObject>();
  EXPECT_TRUE(finalized);
}

// Serves as the GDestroyNotify for GBytes and the cairo user data, and as the body of the source's
// finalize.
void set_freed(void* freed) { *static_cast<bool*>(freed) = true; }

// A source that sets its flag when it is finalized.
struct FlaggedSource {
  // The GSource must come first: g_source_new returns a pointer to the start of the block, so
  // casting it reaches `freed`.
  GSource source;
  bool* freed;
};
// Only finalize, the fourth of GSourceFuncs' slots, is set. GLib calls it as the source's last
// reference goes, and these sources are never attached to a context.
GSourceFuncs kFlaggedSourceFuncs = {
    nullptr, nullptr,
    nullptr, [](GSource* source) { set_freed(reinterpret_cast<FlaggedSource*>(source)->freed); },
    nullptr, nullptr};

// Whatever the kind, a value goes with its last reference, and not before: the caller's adopted
// one, a holder's own (ref) and a copy's.
template <typename T>
void expect_freed_with_the_last_reference(T* (*make)(bool* freed)) {
  bool freed = false;
  // make returns a value with one reference, which adopt takes over without adding one.
  auto callers = GRefPtr<T>::adopt(make(&freed));
  ASSERT_TRUE(callers);
  {
    // ref and the copy each add a reference, 3 in all; both go at the end of the block, leaving
    // only the caller's.
    auto own = GRefPtr<T>::ref(callers.get());
    GRefPtr<T> copy = own;
    EXPECT_EQ(copy.get(), callers.get());
  }
  EXPECT_FALSE(freed) << "freed while the caller's reference was still held";
  callers.reset();
  EXPECT_TRUE(freed) << "not freed with the last reference";
}

// cairo tells user data apart by the address of the key, so one key serves both the surface and
// the context.
cairo_user_data_key_t kFreedKey;

TEST(GRefPtr, EachKindGoesWithItsLastReference) {
  {
    SCOPED_TRACE("GObject");
    expect_freed_with_the_last_reference<GObject>([](bool* freed) {
      auto* object = G_OBJECT(g_object_new(G_TYPE_OBJECT, nullptr));
      g_object_weak_ref(object, mark_finalized, freed);
      return object;
    });
  }
  {
    SCOPED_TRACE("GBytes");
    expect_freed_with_the_last_reference<GBytes>([](bool* freed) {
      // Static, because g_bytes_new_with_free_func keeps the pointer rather than copying; it calls
      // set_freed(freed) when the last reference goes. The size counts the terminator: 6 bytes.
      static const char kData[] = "bytes";
      return g_bytes_new_with_free_func(kData, sizeof kData, set_freed, freed);
    });
  }
  {
    SCOPED_TRACE("GSource");
    expect_freed_with_the_last_reference<GSource>([](bool* freed) {
      // Asking for sizeof(FlaggedSource) leaves room for `freed` after the GSource.
      GSource* source = g_source_new(&kFlaggedSourceFuncs, sizeof(FlaggedSource));
      reinterpret_cast<FlaggedSource*>(source)->freed = freed;
      return source;
    });
  }
  {
    SCOPED_TRACE("cairo_surface_t");
    expect_freed_with_the_last_reference<cairo_surface_t>([](bool* freed) {
      cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
      // cairo calls set_freed(freed) when the surface is destroyed.
      cairo_surface_set_user_data(surface, &kFreedKey, freed, set_freed);
      return surface;
    });
  }
  {
    SCOPED_TRACE("cairo_t");
    expect_freed_with_the_last_reference<cairo_t>([](bool* freed) {
      // cairo_create takes its own reference to the surface, so this holder's end leaves the
      // surface alive for `cr`; the flag follows only the context.
      auto surface =
          GRefPtr<cairo_surface_t>::adopt(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1));
      cairo_t* cr = cairo_create(surface.get());
      cairo_set_user_data(cr, &kFreedKey, freed, set_freed);
      return cr;
    });
  }
}

TEST(GRefPtr, SinkTakesOverAFloatingVariant) {
  bool freed = false;
  static const gint32 kNumber = 7;
  // The data is not copied, so kNumber is static; the variant comes back floating, and sink makes
  // the holder its owner.
  auto held = GRefPtr<GVariant>::sink(g_variant_new_from_data(
      G_VARIANT_TYPE_INT32, &kNumber, sizeof kNumber, TRUE, set_freed, &freed));
  EXPECT_FALSE(g_variant_is_floating(held.get()));
  EXPECT_EQ(g_variant_get_int32(held.get()), 7);
  // The copy adds a reference, so releasing `held` does not free the variant; only the copy's
  // reset drops the last one.
  GRefPtr<GVariant> copy = held;
  held.reset();
  EXPECT_FALSE(freed);
  copy.reset();
  EXPECT_TRUE(freed);
}

TEST(GUniquePtr, AListHolderFreesItsLinksAndLeavesTheBorrowedItems) {
  auto first = GRefPtr<GObject>::adopt(G_OBJECT(g_object_new(G_TYPE_OBJECT, nullptr)));
  auto second = GRefPtr<GObject>::adopt(G_OBJECT(g_object_new(G_TYPE_OBJECT, nullptr)));
  {
    // The nested prepends give the order first, second. The list borrows the objects: the holder
    // frees the list when it goes, and the checks below show that the items' references are left
    // as they were.
    GUniquePtr<GList> list(g_list_prepend(g_list_prepend(nullptr, second.get()), first.get()));
    EXPECT_EQ(g_list_length(list.get()), 2u);
    EXPECT_EQ(list->data, first.get());
  }
  EXPECT_EQ(first->ref_count, 1u);
  EXPECT_EQ(second->ref_count, 1u);
}

TEST(GUniquePtr, ReleaseHandsTheValueOnAndOutEmptiesTheSlot) {
  // With -1 there is no limit on pieces: {"a", "b", "c"} followed by a null end, so the length is
  // 3.
  GStrvPtr parts(g_strsplit("a,b,c", ",", -1));
  ASSERT_TRUE(parts);
  EXPECT_EQ(g_strv_length(parts.get()), 3u);
  // release hands the array over without freeing it; `again` adopts it, so it is freed only once.
  char** released = parts.release();
  EXPECT_FALSE(parts);
  GStrvPtr again(released);
  EXPECT_STREQ(again.get()[2], "c");
  // A slot handed to GLib is empty, whatever the holder held.
  EXPECT_EQ(*again.out(), nullptr);
  EXPECT_FALSE(again);
}

}  // namespace
}  // namespace veltrane
