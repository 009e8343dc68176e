// The shell tests' entry: every GLib, GTK or WebKit message that means a fault fails the test
// that is running when it is logged (or, outside any test, the run).
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "shell_harness.h"

namespace {

std::atomic<bool> fault_outside_tests{false};

// Warnings of these domains mean a fault of the program or of the platform's use.
bool watched_domain(std::string_view domain) {
  for (std::string_view prefix : {"GLib", "Gtk", "Gdk", "Gsk", "WebKit", "Pango"}) {
    if (domain.starts_with(prefix)) return true;
  }
  return false;
}

// Said by GLib when an application that was shut down without g_application_run() goes: the
// tests run the main context themselves and open many shells in one process.
constexpr std::string_view kShutDownWithoutLoop =
    "Your application did not unregister from D-Bus before destruction.";

GLogWriterOutput watch_log(GLogLevelFlags level, const GLogField* fields, gsize count, gpointer) {
  // The line still goes out as usual.
  GLogWriterOutput written = g_log_writer_default(level, fields, count, nullptr);
  std::string_view domain;
  std::string_view message;
  for (gsize i = 0; i < count; ++i) {
    auto text = [&] {
      return fields[i].length < 0
                 ? std::string_view(static_cast<const char*>(fields[i].value))
                 : std::string_view(static_cast<const char*>(fields[i].value), fields[i].length);
    };
    if (std::strcmp(fields[i].key, "GLIB_DOMAIN") == 0) domain = text();
    if (std::strcmp(fields[i].key, "MESSAGE") == 0) message = text();
  }
  bool fault = (level & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL)) != 0 ||
               ((level & G_LOG_LEVEL_WARNING) != 0 && watched_domain(domain) &&
                !message.starts_with(kShutDownWithoutLoop));
  if (fault) {
    if (::testing::UnitTest::GetInstance()->current_test_info() == nullptr) {
      fault_outside_tests = true;
    }
    ADD_FAILURE() << (domain.empty() ? "(no domain)" : domain) << ": " << message;
  }
  return written;
}

}  // namespace

// The option that CTest's run ends with (CTestCustom.cmake): says, where no display can be
// opened, that the tests that need one were skipped.
constexpr std::string_view kSayWhetherDisplayTestsSkip = "--say-whether-display-tests-skip";

int main(int argc, char** argv) {
  if (argc == 2 && argv[1] == kSayWhetherDisplayTestsSkip) {
    if (!gtk_init_check(nullptr, nullptr))
      std::printf("%s\n", veltrane::testing::kNoDisplaySummary);
    return 0;
  }
  g_log_set_writer_func(watch_log, nullptr, nullptr);
  ::testing::InitGoogleTest(&argc, argv);
  int status = RUN_ALL_TESTS();
  return status != 0 || fault_outside_tests ? 1 : 0;
}
