// The shell's wiring against the real web view: serving, bridge, services, navigation.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/serving.h"
#include "shell/bridge_handler.h"
#include "shell/glib_ptr.h"
#include "shell_harness.h"
#include "x_keyboard.h"

namespace veltrane {
namespace {

using nlohmann::json;
using testing::PageHarness;
using testing::read_file;
using testing::spin_until;
using testing::TempFolder;
using testing::write_file;

const char* const kTestPage = R"(<!doctype html>
<html><head><meta charset="utf-8"><title>test page</title>
<script>
  // The page's first script: what it finds of the bridge.
  window.seenAtFirstScript = {
    bridge: typeof window.hostBridge,
    invokeCommand: typeof (window.hostBridge && hostBridge.invokeCommand),
    requestSavePath: typeof (window.hostBridge && hostBridge.requestSavePath),
    writeTextToPath: typeof (window.hostBridge && hostBridge.writeTextToPath),
    openExternalUrl: typeof (window.hostBridge && hostBridge.openExternalUrl),
  };
</script></head>
<body>
  <a id="blank-https" href="https://example.com/sponsor" target="_blank">sponsor</a>
  <a id="plain-mailto" href="mailto:help@example.com">mail</a>
  <a id="plain-https" href="https://example.com/plain">plain</a>
  <a id="blank-local" href="other.html" target="_blank">local</a>
  <a id="blank-ftp" href="ftp://example.com/file" target="_blank">ftp</a>
  <a id="no-href" target="_blank"><span id="inside">no address</span></a>
</body></html>
)";

EmbeddedFileSet test_files() {
  return testing::file_set_from({
      {"/index.html", kTestPage},
      {"/other.html", "<!doctype html><p>other</p>"},
      {"/data/info.json", R"({"ok":true})"},
  });
}

class ShellPage : public ::testing::Test {
 protected:
  void SetUp() override {
    page_ = std::make_unique<PageHarness>(test_files());
    ASSERT_TRUE(page_->load_page());
  }
  // Runs `body` in the page and gives the settled value, or {"error": message} on rejection.
  json settle(const std::string& expression) {
    auto result = page_->call("try { return {value: await (" + expression +
                              ")}; } catch (e) { return {error: e.message}; }");
    EXPECT_TRUE(result.has_value()) << result.error();
    return result.value_or(json::object());
  }
  std::unique_ptr<PageHarness> page_;
};

TEST_F(ShellPage, LoadsFromTheApplicationOriginWithTheBridgeBeforeThePagesFirstScript) {
  EXPECT_EQ(page_->uri(), "veltrane://localhost/index.html");
  auto seen = page_->call("return window.seenAtFirstScript;");
  ASSERT_TRUE(seen.has_value()) << seen.error();
  EXPECT_EQ(*seen, (json{{"bridge", "object"},
                         {"invokeCommand", "function"},
                         {"requestSavePath", "function"},
                         {"writeTextToPath", "function"},
                         {"openExternalUrl", "function"}}));
  auto origin = page_->call("return location.origin + ' ' + window.isSecureContext;");
  EXPECT_EQ(origin.value_or(""), "veltrane://localhost true");
}

TEST_F(ShellPage, TheWindowIsTheProgramsMainWindowWithTheViewFillingIt) {
  GtkWindow* window = page_->window();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(GTK_IS_APPLICATION_WINDOW(window));
  EXPECT_STREQ(gtk_window_get_title(window), "Veltrane Desktop");
  int width = 0, height = 0;
  gtk_window_get_default_size(window, &width, &height);
  EXPECT_EQ(width, 800);
  EXPECT_EQ(height, 600);
  // The view is the main child of the window's one child, an overlay whose other children are
  // the status announcer's labels.
  GtkWidget* content = gtk_bin_get_child(GTK_BIN(window));
  ASSERT_TRUE(GTK_IS_OVERLAY(content));
  EXPECT_EQ(gtk_bin_get_child(GTK_BIN(content)), GTK_WIDGET(page_->view()));
  GUniquePtr<GList> children(gtk_container_get_children(GTK_CONTAINER(content)));
  EXPECT_EQ(g_list_length(children.get()), 1 + NotificationAnnouncer::kLabelCount);
  for (GtkLabel* label : page_->status_announcer().labels()) {
    EXPECT_NE(g_list_find(children.get(), label), nullptr);
  }
  EXPECT_TRUE(gtk_widget_has_focus(GTK_WIDGET(page_->view())));
}

// What a screen reader hears of a status: the announcer's labels, notifications, each shown with
// its text in turn; invisible, one pixel large, and never in the way of the keyboard or the
// pointer. A text keeps its label until the labels come round again, so that a screen reader
// that comes to a label's showing late still reads that label's own text.
TEST_F(ShellPage, AnnouncedStatusTextsShowOnTheWindowsNotificationLabels) {
  const NotificationAnnouncer& announcer = page_->status_announcer();
  EXPECT_EQ(announcer.latest(), nullptr);
  for (GtkLabel* label : announcer.labels()) {
    ASSERT_NE(label, nullptr);
    GtkWidget* widget = GTK_WIDGET(label);
    EXPECT_EQ(atk_object_get_role(gtk_widget_get_accessible(widget)), ATK_ROLE_NOTIFICATION);
    EXPECT_FALSE(gtk_widget_get_visible(widget));  // nothing to hear before the first status
  }
  const std::vector<std::string> texts = {"Reading veltrane state...",
                                          "This extraction result is not valid.",
                                          "Veltrane file ready.", "Archivo de veltranidad listo.",
                                          "Archivo de veltranidad listo."};
  std::vector<GtkLabel*> shown;
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    json answer =
        settle("hostBridge.invokeCommand('announce_status', {text: " + json(text).dump() + "})");
    EXPECT_EQ(answer, json({{"value", nullptr}}));
    GtkLabel* label = announcer.latest();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(gtk_label_get_text(label), text);
    EXPECT_TRUE(gtk_widget_get_mapped(GTK_WIDGET(label)));
    // The only notification that shows; the one before still holds its own text.
    for (GtkLabel* other : announcer.labels()) {
      if (other != label) {
        EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(other)));
      }
    }
    if (!shown.empty()) {
      EXPECT_NE(label, shown.back());
      EXPECT_EQ(gtk_label_get_text(shown.back()), texts[shown.size() - 1]);
    }
    shown.push_back(label);
  }
  // The labels take the texts in turn, round and round.
  EXPECT_EQ(shown[NotificationAnnouncer::kLabelCount], shown[0]);
  GtkWidget* widget = GTK_WIDGET(announcer.latest());
  EXPECT_EQ(gtk_widget_get_opacity(widget), 0.0);
  GtkAllocation allocation;
  gtk_widget_get_allocation(widget, &allocation);
  EXPECT_EQ(allocation.width, 1);
  EXPECT_EQ(allocation.height, 1);
  EXPECT_FALSE(gtk_widget_get_can_focus(widget));
  EXPECT_TRUE(
      gtk_overlay_get_overlay_pass_through(GTK_OVERLAY(gtk_widget_get_parent(widget)), widget));
  EXPECT_TRUE(gtk_widget_has_focus(GTK_WIDGET(page_->view())));

  json refused = settle("hostBridge.invokeCommand('announce_status', {text: ''})");
  EXPECT_EQ(refused.value("error", ""),
            "invalid arguments for command announce_status: argument text: an empty text");
  EXPECT_EQ(announcer.latest(), shown.back());
  EXPECT_STREQ(gtk_label_get_text(announcer.latest()), "Archivo de veltranidad listo.");
}

TEST_F(ShellPage, GreetRoundTripAndBadInputEachGetAnAnswerWhileTheHostGoesOn) {
  json greet = settle("hostBridge.invokeCommand('greet', {name: 'Ana'})");
  ASSERT_TRUE(greet.contains("value")) << greet.dump();
  EXPECT_TRUE(greet["value"].get<std::string>().starts_with("Hello, Ana!")) << greet.dump();

  const std::vector<std::pair<std::string, std::string>> refused = {
      {"window.webkit.messageHandlers.veltrane.postMessage('greet')",
       "malformed bridge message: expected an object {cmd, args}"},
      {"window.webkit.messageHandlers.veltrane.postMessage({args: {}})",
       "malformed bridge message: cmd must be a non-empty string"},
      {"window.webkit.messageHandlers.veltrane.postMessage({cmd: 'greet', args: [1]})",
       "malformed bridge message: args must be an object"},
      {"window.webkit.messageHandlers.veltrane.postMessage({cmd: 'greet', args: {name: "
       "'x'.repeat(64 * 1024 * 1024)}})",
       // {"cmd":"greet","args":{"name":"…"}} is 34 bytes around the name.
       "bridge message too large: " + std::to_string(64 * 1024 * 1024 + 34) +
           " bytes, the limit is 67108864"},
      {"hostBridge.invokeCommand('greeet', {name: 'Ana'})", "Command greeet not found"},
      {"hostBridge.invokeCommand('plugin:nothing|here', {})",
       "Command plugin:nothing|here not allowed by ACL"},
  };
  for (const auto& [expression, error] : refused) {
    SCOPED_TRACE(expression.substr(0, 90));
    EXPECT_EQ(settle(expression), (json{{"error", error}}));
  }
  EXPECT_EQ(
      settle("hostBridge.invokeCommand('greet', {name: ''})")["value"].get<std::string>().substr(0,
                                                                                                 7),
      "Hello, ");
  EXPECT_TRUE(page_->message_box.messages.empty());
  EXPECT_TRUE(page_->save_dialog.calls.empty());
}

TEST_F(ShellPage, ACommandTheTableRefusesNeverReachesItsService) {
  EXPECT_EQ(settle("hostBridge.invokeCommand('plugin:dialog|confirm', {message: 'sure?'})"),
            (json{{"error", "Command plugin:dialog|confirm not allowed by ACL"}}));
  auto confirmed = page_->call("return window.confirm('sure?');");
  EXPECT_EQ(confirmed.value_or(json()), json(false));
  // alert returns at once and the message box gets the text.
  auto alerted = page_->call("return window.alert('Saved ñ') === undefined;");
  EXPECT_EQ(alerted.value_or(json()), json(true));
  ASSERT_TRUE(spin_until([&] { return !page_->message_box.messages.empty(); }));
  EXPECT_EQ(page_->message_box.messages, std::vector<std::string>{"Saved ñ"});
}

TEST_F(ShellPage, SaveDialogThenWriteStoresExactlyTheTextInTheChosenFile) {
  TempFolder folder;
  std::string chosen = folder.file("veltrane-ready.xml");
  write_file(chosen, std::string(3000, 'o'));  // an earlier, longer document
  page_->save_dialog.answer = chosen;

  json path = settle(
      "hostBridge.requestSavePath({defaultPath: 'veltrane-ready.xml', filters: [{name: 'XML', "
      "extensions: ['xml']}]})");
  ASSERT_EQ(path, (json{{"value", chosen}}));
  ASSERT_EQ(page_->save_dialog.calls.size(), 1u);
  const SaveDialogOptions& options = page_->save_dialog.calls[0];
  EXPECT_EQ(options.default_path, "veltrane-ready.xml");
  ASSERT_EQ(options.filters.size(), 1u);
  EXPECT_EQ(options.filters[0].name, "XML");
  EXPECT_EQ(options.filters[0].extensions, std::vector<std::string>{"xml"});

  const std::vector<std::string> texts = {"<veltrane_resume>ñandú — 日本 🚀</veltrane_resume>\n",
                                          ""};
  for (const std::string& text : texts) {
    json written = settle("hostBridge.writeTextToPath(" + json(chosen).dump() + ", " +
                          json(text).dump() + ").then((v) => v === undefined ? 'nothing' : v)");
    EXPECT_EQ(written, (json{{"value", "nothing"}}));
    EXPECT_EQ(read_file(chosen), text);
  }

  // Never returned by the dialog in this process: refused, and nothing is created.
  std::string other = folder.file("other.xml");
  EXPECT_EQ(settle("hostBridge.writeTextToPath(" + json(other).dump() + ", 'x')"),
            (json{{"error", "forbidden path: " + other}}));
  EXPECT_FALSE(std::filesystem::exists(other));

  // Cancelled: null, and the scope gains nothing.
  page_->save_dialog.answer.reset();
  EXPECT_EQ(settle("hostBridge.requestSavePath({defaultPath: 'other.xml', filters: []})"),
            (json{{"value", nullptr}}));
  EXPECT_EQ(settle("hostBridge.writeTextToPath(" + json(other).dump() + ", 'x')"),
            (json{{"error", "forbidden path: " + other}}));
}

TEST_F(ShellPage, OnlyOutsideLinksThatOpenANewWindowGoToTheLinkOpener) {
  struct Click {
    const char* target;
    const char* init;  // MouseEvent options
    bool intercepted;
    const char* opened;  // URL the link opener gets, or nullptr
  };
  const std::vector<Click> clicks = {
      {"blank-https", "{button: 0}", true, "https://example.com/sponsor"},
      {"blank-https", "{button: 1}", false, nullptr},
      {"blank-https", "{button: 0, altKey: true}", false, nullptr},
      {"blank-https", "{button: 0, metaKey: true}", false, nullptr},
      {"plain-https", "{button: 0, ctrlKey: true}", true, "https://example.com/plain"},
      {"plain-https", "{button: 0, shiftKey: true}", true, "https://example.com/plain"},
      {"blank-ftp", "{button: 0}", false, nullptr},
      {"inside", "{button: 0}", false, nullptr},
  };
  for (const Click& click : clicks) {
    SCOPED_TRACE(std::string(click.target) + " " + click.init);
    page_->url_launcher.urls.clear();
    // The test's own listener runs after the host's and sees whether it cancelled the click;
    // it cancels every click itself so that nothing navigates.
    auto intercepted = page_->call(std::string(R"(
      let seen = null;
      const look = (event) => { seen = event.defaultPrevented; event.preventDefault(); };
      window.addEventListener('click', look);
      document.getElementById(')") +
                                   click.target + R"(').dispatchEvent(
          new MouseEvent('click', Object.assign({bubbles: true, cancelable: true, composed: true},
                                                )" +
                                   click.init + R"()));
      window.removeEventListener('click', look);
      await new Promise((resolve) => setTimeout(resolve, 50));
      return seen;)");
    ASSERT_TRUE(intercepted.has_value()) << intercepted.error();
    EXPECT_EQ(*intercepted, json(click.intercepted));
    if (click.opened != nullptr) {
      ASSERT_TRUE(spin_until([&] { return !page_->url_launcher.urls.empty(); }));
      EXPECT_EQ(page_->url_launcher.urls, std::vector<std::string>{click.opened});
    } else {
      spin_until([] { return false; }, 100);
      EXPECT_TRUE(page_->url_launcher.urls.empty());
    }
    EXPECT_EQ(page_->uri(), "veltrane://localhost/index.html");
  }
}

TEST_F(ShellPage, APlainMailtoClickIsLeftToTheWebViewAndThePageStays) {
  auto prevented = page_->call(R"(
      let seen = null;
      window.addEventListener('click', (event) => { seen = event.defaultPrevented; });
      document.getElementById('plain-mailto').click();
      await new Promise((resolve) => setTimeout(resolve, 100));
      return seen;)");
  EXPECT_EQ(prevented.value_or(json()), json(false));
  // The web view's own navigation to the outside address is refused; the user's link goes to
  // the system's handler instead.
  ASSERT_TRUE(spin_until([&] { return !page_->url_launcher.urls.empty(); }));
  EXPECT_EQ(page_->url_launcher.urls, std::vector<std::string>{"mailto:help@example.com"});
  EXPECT_EQ(page_->uri(), "veltrane://localhost/index.html");
}

TEST_F(ShellPage, NoOutsideDocumentEverLoadsAndAScriptRedirectOpensNothing) {
  auto moved = page_->call(R"(
      location.href = 'https://example.com/elsewhere';
      await new Promise((resolve) => setTimeout(resolve, 300));
      const frame = document.createElement('iframe');
      frame.src = 'https://example.com/framed';
      document.body.append(frame);
      await new Promise((resolve) => setTimeout(resolve, 300));
      let framed;
      try { framed = frame.contentWindow.location.href; } catch (e) { framed = 'foreign'; }
      return [location.href, framed];)");
  ASSERT_TRUE(moved.has_value()) << moved.error();
  EXPECT_EQ((*moved)[0], "veltrane://localhost/index.html");
  EXPECT_NE((*moved)[1], "foreign");
  EXPECT_NE((*moved)[1], "https://example.com/framed");
  EXPECT_TRUE(page_->url_launcher.urls.empty());
  EXPECT_EQ(page_->uri(), "veltrane://localhost/index.html");
}

TEST_F(ShellPage, ACallFromADocumentOutsideTheOriginIsRefusedBeforeTheRouter) {
  const std::string foreign = "<!doctype html><p>foreign</p>";
  // The navigation policy keeps such a document out of the window in the first place.
  EXPECT_FALSE(page_->load_html(foreign, "https://foreign.example/", 1500));
  EXPECT_EQ(page_->uri(), "veltrane://localhost/index.html");
  // With the policy switched off, the sender check alone still refuses its calls.
  gulong policy = g_signal_handler_find(page_->view(), G_SIGNAL_MATCH_ID,
                                        g_signal_lookup("decide-policy", WEBKIT_TYPE_WEB_VIEW), 0,
                                        nullptr, nullptr, nullptr);
  ASSERT_NE(policy, 0u);
  g_signal_handler_block(page_->view(), policy);
  bool loaded = page_->load_html(foreign, "https://foreign.example/");
  g_signal_handler_unblock(page_->view(), policy);
  ASSERT_TRUE(loaded);
  ASSERT_EQ(page_->uri(), "https://foreign.example/");
  EXPECT_EQ(settle("hostBridge.invokeCommand('plugin:dialog|message', {message: 'hi'})"),
            (json{{"error", foreign_sender_error("https://foreign.example/")}}));
  EXPECT_EQ(settle("hostBridge.invokeCommand('greet', {name: 'x'})"),
            (json{{"error", foreign_sender_error("https://foreign.example/")}}));
  spin_until([] { return false; }, 100);
  EXPECT_TRUE(page_->message_box.messages.empty());
}

// Puts `text` on the clipboard as another X client: an xclip of the test's own, which names its
// text only UTF8_STRING, as xterm and many of X's own programs do.
class XclipOwner {
 public:
  explicit XclipOwner(const std::string& text) {
    write_file(folder_.file("clip"), text);
    std::string file = folder_.file("clip");
    const char* argv[] = {"xclip",  "-selection", "clipboard", "-in",
                          "-quiet", file.c_str(), nullptr};
    GErrorPtr error;
    started_ = g_spawn_async(nullptr, const_cast<char**>(argv), nullptr,
                             GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD |
                                         G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL),
                             nullptr, nullptr, &pid_, error.out());
    if (error) ADD_FAILURE() << "xclip did not start: " << error.message();
  }
  ~XclipOwner() {
    if (!started_) return;
    kill(pid_, SIGTERM);  // xclip has ended by itself if it lost the clipboard; it is not reaped
    waitpid(pid_, nullptr, 0);
    g_spawn_close_pid(pid_);
  }
  XclipOwner(const XclipOwner&) = delete;
  XclipOwner& operator=(const XclipOwner&) = delete;

 private:
  TempFolder folder_;
  GPid pid_ = 0;
  bool started_ = false;
};

// The clipboard's text as another client asking for it gets it, or "" when there is none.
std::string clipboard_text() {
  return text_of(GCharPtr(gtk_clipboard_wait_for_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD))));
}

TEST_F(ShellPage, TheClipboardReadGetsTheTextOfEitherOwnerOnlyWhenTheUserAsksForIt) {
  const std::string kText = "answer from the clipboard";
  // Who holds the copied text: another X client naming it only UTF8_STRING, or this process
  // naming it text/plain too. Each is read once from a timer, with no action of the user's, and
  // once in answer to a real key press, as the page's clipboard button reads.
  const std::vector<std::pair<std::string, std::function<std::unique_ptr<XclipOwner>()>>> owners = {
      {"another X client", [&] { return std::make_unique<XclipOwner>(kText); }},
      {"this process",
       [&] {
         gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), kText.c_str(), -1);
         return std::unique_ptr<XclipOwner>();
       }},
  };
  testing::XKeyboard keyboard(page_->view());
  const std::string kRead =
      "navigator.clipboard.readText().then("
      "  (text) => { window.clipboardRead = {value: text}; },"
      "  (error) => { window.clipboardRead = {error: error.name}; })";
  auto settled_read = [&] {
    json read;
    spin_until([&] {
      read = page_->call("return window.clipboardRead;").value_or(json());
      return !read.is_null();
    });
    return read;
  };
  for (const auto& [owner, put] : owners) {
    SCOPED_TRACE(owner);
    gtk_clipboard_clear(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
    auto holder = put();
    ASSERT_TRUE(spin_until([&] { return clipboard_text() == kText; }, 5000));

    // The web view counts a script the host runs as the user's action, and a timer set within
    // one second of an action as part of it: this timer runs well after.
    auto unasked = page_->call("window.clipboardRead = null; setTimeout(() => " + kRead +
                               ", 1500); return true;");
    ASSERT_TRUE(unasked.has_value()) << unasked.error();
    EXPECT_EQ(settled_read(), (json{{"error", "NotAllowedError"}}));

    auto armed = page_->call(
        "window.clipboardRead = null;"
        "document.addEventListener('keydown', () => " +
        kRead +
        ", {once: true});"
        "return true;");
    ASSERT_TRUE(armed.has_value()) << armed.error();
    ASSERT_TRUE(keyboard.press({"x"}));
    EXPECT_EQ(settled_read(), (json{{"value", kText}}));
  }
}

TEST_F(ShellPage, TheHostReadsTheClipboardForThePageOnlyOnceTheWebViewLetsItRead) {
  XclipOwner holder("copied elsewhere");
  ASSERT_TRUE(spin_until([&] { return clipboard_text() == "copied elsewhere"; }, 5000));
  const std::string kAskHost =
      "return hostBridge.invokeCommand('read_clipboard_text', {})"
      "  .then((answer) => ({answer}), (error) => ({refused: error.message}));";
  const json kRefused = {{"refused", "the clipboard may be read only after the user's own action"}};
  // Asked straight, without the web view's check of the user's action: refused.
  EXPECT_EQ(page_->call(kAskHost).value_or(json()), kRefused);
  // A read after a key press lets the host answer that one read, and no other after it.
  testing::XKeyboard keyboard(page_->view());
  auto armed = page_->call(
      "window.clipboardRead = null;"
      "document.addEventListener('keydown', () => navigator.clipboard.readText().then("
      "  (text) => { window.clipboardRead = {value: text}; },"
      "  (error) => { window.clipboardRead = {error: error.name}; }), {once: true});"
      "return true;");
  ASSERT_TRUE(armed.has_value()) << armed.error();
  ASSERT_TRUE(keyboard.press({"x"}));
  json read;
  ASSERT_TRUE(spin_until([&] {
    read = page_->call("return window.clipboardRead;").value_or(json());
    return !read.is_null();
  }));
  EXPECT_EQ(read, (json{{"value", "copied elsewhere"}}));
  EXPECT_EQ(page_->call(kAskHost).value_or(json()), kRefused);
}

TEST_F(ShellPage, ACrashedWebProcessLoadsTheStartPageAgain) {
  auto mark = page_->call("window.mark = 'before'; return window.mark;");
  ASSERT_EQ(mark.value_or(json()), json("before"));
  // The harness loaded the page itself; give the view its start page as the shell does.
  load_start_page(page_->view(), "index.html");
  ASSERT_TRUE(page_->wait_for_load());
  webkit_web_view_terminate_web_process(page_->view());
  ASSERT_TRUE(page_->wait_for_load());
  // The query tells the new page that what the old one held is gone.
  EXPECT_EQ(page_->uri(), "veltrane://localhost/index.html?reload=web-process-ended");
  auto after = page_->call("return [typeof window.mark, typeof hostBridge.requestSavePath];");
  EXPECT_EQ(after.value_or(json()), (json{"undefined", "function"}));
}

TEST(ShellStorage, LocalStorageOutlivesTheWebViewWithTheSameDataFolder) {
  TempFolder folder;
  DataFolders folders{folder.file("data"), folder.file("cache")};
  {
    PageHarness first(test_files(), folders);
    ASSERT_TRUE(first.load_page());
    auto stored = first.call("localStorage.setItem('veltrane-language', 'es'); return 1;");
    ASSERT_TRUE(stored.has_value()) << stored.error();
  }
  // Give the network process time to let go of the folder.
  spin_until([] { return false; }, 1500);
  PageHarness second(test_files(), folders);
  ASSERT_TRUE(second.load_page());
  auto read = second.call("return localStorage.getItem('veltrane-language');");
  EXPECT_EQ(read.value_or(json()), json("es"));
}

}  // namespace
}  // namespace veltrane
