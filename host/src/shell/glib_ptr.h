// The owners of what GLib hands to its caller. Every value the host lets go of lives in one of two
// holders, each with one way of letting go per kind of value:
//   GRefPtr<T>     one reference to a reference-counted value: a GObject (GTask and every widget
//                  included), GBytes, GSource, GMainLoop, GVariant. How the reference came is said
//                  where it is taken: adopt(p) takes over a reference the caller was given (the
//                  result of a *_new() function, a "transfer full" result), ref(p) takes one of its
//                  own (a "transfer none" result), sink(p) takes over a floating reference or adds
//                  one (kinds that have floating references). A copy holds a reference of its own.
//   GUniquePtr<T>  a value the caller alone owns, freed by its kind's function: strings
//                  (GCharPtr), string vectors (GStrvPtr), errors (GErrorPtr), lists of borrowed
//                  items, checksums. out() is the slot to hand to a GLib call that fills it.
// A kind is one specialisation of GRefKind or GFreeKind, below for GLib's own values and in
// toolkit_ptr.h for those of GDK, cairo and WebKitGTK. A type with no GRefKind of its own is a
// GObject; a type with no GFreeKind of its own does not compile in a GUniquePtr. GLib's own
// g_autofree and g_autoptr are not used beside them: C++ code holds GLib's values one way.
#pragma once

#include <glib-object.h>

#include <cstddef>
#include <string>
#include <type_traits>
#include <utility>

namespace veltrane {

// How a reference-counted kind takes and drops a reference: a GObject's way unless specialised.
template <typename T>
struct GRefKind {
  static void ref(T* value) { g_object_ref(value); }
  static void unref(T* value) { g_object_unref(value); }
  static void sink(T* value) { g_object_ref_sink(value); }
};

// How an owned kind is freed; every kind is named.
template <typename T>
struct GFreeKind;

#define VELTRANE_GLIB_REF_KIND(Type, ref_function, unref_function) \
  template <>                                                      \
  struct GRefKind<Type> {                                          \
    static void ref(Type* value) { ref_function(value); }          \
    static void unref(Type* value) { unref_function(value); }      \
  }

#define VELTRANE_GLIB_FREE_KIND(Type, free_function)                      \
  template <>                                                             \
  struct GFreeKind<Type> {                                                \
    void operator()(Type* value) const noexcept { free_function(value); } \
  }

VELTRANE_GLIB_REF_KIND(GBytes, g_bytes_ref, g_bytes_unref);
VELTRANE_GLIB_REF_KIND(GSource, g_source_ref, g_source_unref);
VELTRANE_GLIB_REF_KIND(GMainLoop, g_main_loop_ref, g_main_loop_unref);

// A GVariant made by g_variant_new_*() is floating: sink() takes it over.
template <>
struct GRefKind<GVariant> {
  static void ref(GVariant* value) { g_variant_ref(value); }
  static void unref(GVariant* value) { g_variant_unref(value); }
  static void sink(GVariant* value) { g_variant_ref_sink(value); }
};

VELTRANE_GLIB_FREE_KIND(char, g_free);          // a string GLib allocated
VELTRANE_GLIB_FREE_KIND(char*, g_strfreev);     // a null-ended vector of such strings
VELTRANE_GLIB_FREE_KIND(GError, g_error_free);  // an error a GLib call reported
VELTRANE_GLIB_FREE_KIND(GList, g_list_free);    // the links of a list; their items are borrowed
VELTRANE_GLIB_FREE_KIND(GChecksum, g_checksum_free);

template <typename T>
class GRefPtr {
  using Kind = GRefKind<T>;

 public:
  GRefPtr() = default;
  GRefPtr(std::nullptr_t) {}
  GRefPtr(const GRefPtr& other) : value_(other.value_) {
    if (value_ != nullptr) Kind::ref(value_);
  }
  GRefPtr(GRefPtr&& other) noexcept : value_(std::exchange(other.value_, nullptr)) {}
  GRefPtr& operator=(GRefPtr other) noexcept {
    std::swap(value_, other.value_);
    return *this;
  }
  ~GRefPtr() { reset(); }

  // Takes over the reference the caller holds.
  [[nodiscard]] static GRefPtr adopt(T* value) { return GRefPtr(value); }
  // Takes a reference of its own; the caller's stays the caller's.
  [[nodiscard]] static GRefPtr ref(T* value) {
    if (value != nullptr) Kind::ref(value);
    return GRefPtr(value);
  }
  // Takes over a floating reference, or takes a reference of its own where there is none.
  [[nodiscard]] static GRefPtr sink(T* value) requires requires(T* v) { Kind::sink(v); }
  {
    if (value != nullptr) Kind::sink(value);
    return GRefPtr(value);
  }

  T* get() const { return value_; }
  T* operator->() const { return value_; }
  explicit operator bool() const { return value_ != nullptr; }

  // Drops the reference held, if any.
  void reset() {
    if (T* old = std::exchange(value_, nullptr)) Kind::unref(old);
  }
  // Hands the reference held to the caller, for a call that takes one over; the holder is empty.
  [[nodiscard]] T* release() { return std::exchange(value_, nullptr); }

 private:
  explicit GRefPtr(T* value) : value_(value) {}
  T* value_ = nullptr;
};

template <typename T>
class GUniquePtr {
  using Free = GFreeKind<T>;

 public:
  GUniquePtr() = default;
  GUniquePtr(std::nullptr_t) {}
  // Takes over a value the caller owns.
  explicit GUniquePtr(T* value) : value_(value) {}
  GUniquePtr(const GUniquePtr&) = delete;
  GUniquePtr& operator=(const GUniquePtr&) = delete;
  GUniquePtr(GUniquePtr&& other) noexcept : value_(std::exchange(other.value_, nullptr)) {}
  GUniquePtr& operator=(GUniquePtr&& other) noexcept {
    if (this != &other) {
      reset();
      value_ = std::exchange(other.value_, nullptr);
    }
    return *this;
  }
  ~GUniquePtr() { reset(); }

  // The slot to pass to a GLib call that hands over a value through a T** argument (a GError**
  // above all); a value held from an earlier call is freed first, since GLib must be given an
  // empty slot.
  T** out() {
    reset();
    return &value_;
  }

  T* get() const { return value_; }
  T* operator->() const { return value_; }
  explicit operator bool() const { return value_ != nullptr; }

  void reset() {
    if (T* old = std::exchange(value_, nullptr)) Free()(old);
  }
  // Hands the value to the caller, for a call that takes it over; the holder is empty.
  [[nodiscard]] T* release() { return std::exchange(value_, nullptr); }

  // The message of the error held; empty when none is held.
  std::string message() const requires std::is_same_v<T, GError> {
    return value_ != nullptr ? value_->message : "";
  }

 private:
  T* value_ = nullptr;
};

// A string GLib allocated, such as the result of g_build_filename or g_file_get_path.
using GCharPtr = GUniquePtr<char>;
// A null-ended vector of such strings, such as g_app_launch_context_get_environment's.
using GStrvPtr = GUniquePtr<char*>;
// An error that a GLib call reports through its GError** argument:
//   GErrorPtr error;
//   if (!g_file_replace(..., error.out())) use(error.message());
using GErrorPtr = GUniquePtr<GError>;

// The text of a GLib string, or `fallback` when it is null.
inline std::string text_of(const GCharPtr& text, std::string fallback = {}) {
  return text ? std::string(text.get()) : std::move(fallback);
}

// A GDestroyNotify for a value GLib keeps and frees itself (g_object_set_data_full and the like):
// the value's own kind frees it.
template <typename T>
void free_notify(gpointer value) {
  GFreeKind<T>()(static_cast<T*>(value));
}

}  // namespace veltrane
