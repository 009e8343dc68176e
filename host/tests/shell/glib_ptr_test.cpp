// The holders of GLib's strings and errors.
#include "shell/glib_ptr.h"

#include <gtest/gtest.h>

namespace veltrane {
namespace {

bool read_missing_file(GErrorPtr& error) {
  char* contents = nullptr;
  return g_file_get_contents("/nonexistent/veltrane-missing", &contents, nullptr, error.out());
}

TEST(GErrorPtr, HoldsTheErrorOfACallAndGivesAnEmptySlotToTheNext) {
  GErrorPtr error;
  EXPECT_FALSE(error);
  EXPECT_EQ(error.message(), "");
  ASSERT_FALSE(read_missing_file(error));
  ASSERT_TRUE(error);
  EXPECT_TRUE(g_error_matches(error.get(), G_FILE_ERROR, G_FILE_ERROR_NOENT));
  EXPECT_NE(error.message().find("/nonexistent/veltrane-missing"), std::string::npos)
      << error.message();
  // GLib warns when an error is set over one that is still held, which fails the test (the
  // suite's log watch); out() frees the first.
  ASSERT_FALSE(read_missing_file(error));
  EXPECT_TRUE(error);

  GErrorPtr moved = std::move(error);
  EXPECT_FALSE(error);
  EXPECT_TRUE(g_error_matches(moved.get(), G_FILE_ERROR, G_FILE_ERROR_NOENT));
  moved.reset();
  EXPECT_FALSE(moved);
}

TEST(GCharPtr, TakesAStringGLibAllocatedAndGivesItsText) {
  GCharPtr joined(g_build_filename("/a", "b", "c.xml", nullptr));
  EXPECT_EQ(text_of(joined), "/a/b/c.xml");
  EXPECT_EQ(text_of(GCharPtr(), "none"), "none");
}

}  // namespace
}  // namespace veltrane
