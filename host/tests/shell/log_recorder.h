// Records what GLib, GObject and GTK log at warning level and above while it lives, so a test
// can prove that a piece of code runs without a critical or a warning.
#pragma once

#include <glib.h>

#include <array>
#include <mutex>
#include <string>
#include <vector>

namespace veltrane::testing {

class LogRecorder {
 public:
  LogRecorder() {
    for (std::size_t i = 0; i < kDomains.size(); ++i) {
      handlers_[i] =
          g_log_set_handler(kDomains[i],
                            static_cast<GLogLevelFlags>(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING |
                                                        G_LOG_FLAG_FATAL | G_LOG_FLAG_RECURSION),
                            record, this);
    }
  }
  LogRecorder(const LogRecorder&) = delete;
  LogRecorder& operator=(const LogRecorder&) = delete;
  ~LogRecorder() {
    for (std::size_t i = 0; i < kDomains.size(); ++i)
      g_log_remove_handler(kDomains[i], handlers_[i]);
  }

  // "<domain>: <message>" for each recorded line, in order.
  std::vector<std::string> lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }

 private:
  static constexpr std::array<const char*, 5> kDomains = {"GLib", "GLib-GObject", "GLib-GIO", "Gtk",
                                                          "Gdk"};

  static void record(const char* domain, GLogLevelFlags, const char* message, gpointer self) {
    auto* recorder = static_cast<LogRecorder*>(self);
    std::lock_guard lock(recorder->mutex_);
    recorder->lines_.push_back(std::string(domain != nullptr ? domain : "") + ": " +
                               (message != nullptr ? message : ""));
  }

  std::array<guint, kDomains.size()> handlers_{};
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

}  // namespace veltrane::testing
