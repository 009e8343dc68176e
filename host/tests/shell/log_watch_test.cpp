// The shell tests' own entry turns a message that means a fault into a failure of the test.
#include <glib.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(LogWatch, ACriticalOrAPlatformWarningFailsTheTestAndOtherMessagesDoNot) {
  struct Case {
    const char* domain;
    GLogLevelFlags level;
    bool fails;
  };
  const std::vector<Case> cases = {
      {"Gtk", G_LOG_LEVEL_CRITICAL, true},
      {"an-unknown-library", G_LOG_LEVEL_CRITICAL, true},
      {"GLib-GObject", G_LOG_LEVEL_WARNING, true},
      {"GLib-GIO", G_LOG_LEVEL_WARNING, true},
      {"Gdk", G_LOG_LEVEL_WARNING, true},
      {"WebKit", G_LOG_LEVEL_WARNING, true},
      {"an-unknown-library", G_LOG_LEVEL_WARNING, false},
      {"Gtk", G_LOG_LEVEL_MESSAGE, false},
      {"Gtk", G_LOG_LEVEL_INFO, false},
      {"Gtk", G_LOG_LEVEL_DEBUG, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.domain) + " at level " + std::to_string(c.level));
    ::testing::TestPartResultArray seen;
    {
      ::testing::ScopedFakeTestPartResultReporter reporter(
          ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ALL_THREADS, &seen);
      g_log(c.domain, c.level, "%s", "a logged line");
    }
    ASSERT_EQ(seen.size(), c.fails ? 1 : 0);
    if (c.fails) {
      EXPECT_TRUE(seen.GetTestPartResult(0).nonfatally_failed());
      std::string message = seen.GetTestPartResult(0).message();
      // Appended rather than "\n" + ...: GCC 12 at -O2 and above warns falsely (-Wrestrict) there.
      std::string line(1, '\n');
      line.append(c.domain).append(": a logged line\n");
      EXPECT_NE(message.find(line), std::string::npos) << message;
    }
  }
}

}  // namespace
