// One call from the page to the host: a command name, its arguments and the reply channel.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>

namespace veltrane {

// Where the calling document came from. Only the application origin counts as local.
enum class OriginKind { kLocal, kRemote };

// The reply channel of one call. Exactly one answer reaches the page: the first call of
// resolve() or reject() wins, later ones are ignored. Safe to answer from any thread; the
// callbacks decide on which thread the page's promise is settled.
class Reply {
 public:
  using Resolve = std::function<void(nlohmann::json value)>;
  using Reject = std::function<void(std::string error)>;

  Reply(Resolve resolve, Reject reject);
  void resolve(nlohmann::json value);
  void reject(std::string error);
  bool answered() const;

 private:
  mutable std::mutex mutex_;
  bool answered_ = false;
  Resolve resolve_;
  Reject reject_;
};

using ReplyPtr = std::shared_ptr<Reply>;

struct Invocation {
  std::string command;        // e.g. "plugin:fs|write_text_file" or "greet"
  nlohmann::json args;        // the arguments record as the page sent it
  std::string window_label;   // the calling window: "main"
  std::string webview_label;  // the calling web view: "main"
  OriginKind origin = OriginKind::kRemote;
};

}  // namespace veltrane
