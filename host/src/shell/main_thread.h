// Carrying work to the main thread, where every answer to WebKit and every last reference to
// a WebKit object belongs.
#pragma once

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "core/invocation.h"

namespace veltrane {

// Runs `work` on the thread `main`: at once when called there, else from the default main
// context, which that thread runs. Never on another thread, even while the main loop is idle.
void run_on_thread_of_main_loop(std::thread::id main, std::function<void()> work);

// Where a reply's answer goes. The reply calls it only on the thread that made the reply, and
// destroys it there.
class ReplyTarget {
 public:
  virtual ~ReplyTarget() = default;
  virtual void resolve(const nlohmann::json& value) = 0;
  virtual void reject(const std::string& error) = 0;
};

// A reply that may be answered, copied and dropped on any thread. Made on the main thread
// (the one running the default main context), it hands its answer to `target` there and
// destroys `target` there, whichever thread answers or drops the last reference.
ReplyPtr reply_on_main_thread(std::unique_ptr<ReplyTarget> target);

}  // namespace veltrane
