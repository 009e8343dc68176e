// Only the top document of the application origin is heard by the bridge: a frame of the page,
// sandboxed to no origin or not, gets no answer and reaches nothing.
#include <gtest/gtest.h>

#include <optional>

#include "shell_harness.h"

namespace veltrane {
namespace {

using nlohmann::json;

EmbeddedFileSet frame_files() {
  return testing::file_set_from({
      {"/index.html",
       "<!doctype html><html><head><meta charset=\"utf-8\"></head><body></body></html>"},
      // Runs the script that the frame's address carries after its "#".
      {"/framed.html",
       "<!doctype html><script>document.write(decodeURIComponent(location.hash.slice(1)))"
       "</script>"},
  });
}

// Puts a frame into the page whose script posts straight to the message handler, once a
// greeting and once a message box, and hands back what it saw and how each call settled.
std::string frame_report_script(const std::string& frame_attributes) {
  return R"JS(
    const frameScript = `<script>
      const handler = window.webkit && window.webkit.messageHandlers &&
                      window.webkit.messageHandlers.veltrane;
      const settle = (sent) => Promise.resolve(sent).then(
          (value) => ({ value: value === undefined ? 'undefined' : value }),
          (error) => ({ error: String(error && error.message || error) }));
      (async () => {
        const report = { origin: String(window.origin), handler: typeof (handler && handler.postMessage) };
        if (handler) {
          report.greet = await settle(handler.postMessage({ cmd: 'greet', args: { name: 'frame' } }));
          report.message = await settle(handler.postMessage(
              { cmd: 'plugin:dialog|message', args: { message: 'from the frame' } }));
          report.wrapped = await settle(handler.postMessage(
              { key: 'guess', message: { cmd: 'greet', args: { name: 'frame' } } }));
        }
        parent.postMessage(JSON.stringify(report), '*');
      })();
    <\/script>`;
    const report = new Promise((resolve) => {
      window.addEventListener('message', (event) => resolve(JSON.parse(event.data)), { once: true });
    });
    const frame = document.createElement('iframe');
    )JS" +
         frame_attributes + R"JS(
    document.body.append(frame);
    // A frame that never reports fails the test here rather than hanging it.
    const late = new Promise((resolve) => setTimeout(() => resolve({ late: true }), 15000));
    return await Promise.race([report, late]);)JS";
}

// Blocks the view's navigation policy while it lives, so frames that the policy would keep out
// load and show that the bridge alone does not hear them.
class PolicyOff {
 public:
  explicit PolicyOff(WebKitWebView* view)
      : view_(view),
        handler_(g_signal_handler_find(view, G_SIGNAL_MATCH_ID,
                                       g_signal_lookup("decide-policy", WEBKIT_TYPE_WEB_VIEW), 0,
                                       nullptr, nullptr, nullptr)) {
    if (handler_ != 0) g_signal_handler_block(view_, handler_);
  }
  ~PolicyOff() {
    if (handler_ != 0) g_signal_handler_unblock(view_, handler_);
  }
  bool blocked() const { return handler_ != 0; }

 private:
  WebKitWebView* view_;
  gulong handler_;
};

TEST(BridgeFrames, AFrameThatPostsToTheHandlerGetsNoAnswerAndReachesNothing) {
  struct Row {
    const char* name;
    std::string attributes;
    bool policy_off;  // srcdoc frames load only without the navigation policy
    const char* origin;
  };
  const std::string sandboxed = "frame.setAttribute('sandbox', 'allow-scripts');";
  const Row rows[] = {
      {"sandboxed srcdoc frame", sandboxed + "frame.srcdoc = frameScript;", true, "null"},
      {"srcdoc frame of the page's own origin", "frame.srcdoc = frameScript;", true,
       "veltrane://localhost"},
      {"sandboxed frame of an embedded page",
       sandboxed + "frame.src = 'framed.html#' + encodeURIComponent(frameScript);", false, "null"},
  };
  testing::PageHarness page(frame_files());
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_TRUE(page.load_page());
    std::optional<PolicyOff> off;
    if (row.policy_off) {
      off.emplace(page.view());
      ASSERT_TRUE(off->blocked());
    }
    auto report = page.call(frame_report_script(row.attributes));
    off.reset();
    ASSERT_TRUE(report.has_value()) << report.error();
    // The frame did reach the handler, so each call below was really made.
    EXPECT_EQ((*report)["origin"], row.origin) << report->dump();
    EXPECT_EQ((*report)["handler"], "function");
    for (const char* call : {"greet", "message", "wrapped"}) {
      EXPECT_EQ((*report)[call], (json{{"value", "undefined"}})) << call << ": " << report->dump();
    }
    EXPECT_TRUE(page.message_box.messages.empty());
  }
  // The top document is still heard.
  auto greet = page.call("return await hostBridge.invokeCommand('greet', {name: 'top'});");
  ASSERT_TRUE(greet.has_value()) << greet.error();
  EXPECT_TRUE(greet->get<std::string>().starts_with("Hello, top!")) << greet->dump();
  auto shown = page.call(
      "return await hostBridge.invokeCommand('plugin:dialog|message', {message: 'from the top'});");
  ASSERT_TRUE(shown.has_value()) << shown.error();
  EXPECT_EQ(page.message_box.messages, std::vector<std::string>{"from the top"});
}

}  // namespace
}  // namespace veltrane
