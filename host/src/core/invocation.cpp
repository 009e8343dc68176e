#include "invocation.h"

namespace veltrane {

Reply::Reply(Resolve resolve, Reject reject)
    : resolve_(std::move(resolve)), reject_(std::move(reject)) {}

// Takes the one answer's callback out under the lock; the callback then runs outside it, so
// it may itself ask answered() or post elsewhere.
template <typename Callback>
Callback take_first(std::mutex& mutex, bool& answered, Callback& chosen, auto& other) {
  std::lock_guard lock(mutex);
  if (answered) return nullptr;
  answered = true;
  other = nullptr;
  return std::move(chosen);
}

void Reply::resolve(nlohmann::json value) {
  if (auto callback = take_first(mutex_, answered_, resolve_, reject_)) callback(std::move(value));
}

void Reply::reject(std::string error) {
  if (auto callback = take_first(mutex_, answered_, reject_, resolve_)) callback(std::move(error));
}

bool Reply::answered() const {
  std::lock_guard lock(mutex_);
  return answered_;
}

}  // namespace veltrane
