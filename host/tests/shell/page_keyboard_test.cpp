// The program's own page in its real web view at the window's size, as a keyboard user meets it:
// the first-start dialog reads from its top, Tab visits every control in page order with its focus
// showing and comes round again (either way, with no stop outside the page), Tab goes on at once
// after a dialog is closed by keyboard, and the load control opens the file choice with Enter and
// Space.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "shell_harness.h"
#include "x_keyboard.h"

namespace veltrane {
namespace {

using nlohmann::json;
using testing::PageHarness;
using testing::XKeyboard;

// Lets the keys just sent reach the page and its frames settle before it is looked at.
const std::string kSettle =
    "for (let i = 0; i < 200 && !window.Veltrane2I18n; i++)"
    "  await new Promise((resolve) => setTimeout(resolve, 25));"
    "for (let i = 0; i < 3; i++)"
    "  await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 60)));";

// Names the focused control: its id, or its tag and text; "(outside the page)" when the page
// holds no focus.
const std::string kFocused =
    "const focused = () => {"
    "  const e = document.activeElement;"
    "  if (!document.hasFocus() || !e || e === document.body) return '(outside the page)';"
    "  if (e.id) return '#' + e.id;"
    "  return e.tagName.toLowerCase() + ' ' + e.textContent.trim().replace(/\\s+/g, ' ');"
    "};";

std::string repository_path(const std::string& relative) {
  return std::string(VELTRANE_REPOSITORY_DIR) + "/" + relative;
}

class KeyboardPage : public ::testing::Test {
 protected:
  void SetUp() override {
    page_ = std::make_unique<PageHarness>(assemble_embedded_file_set());
    ASSERT_TRUE(page_->load_page());
    keyboard_ = std::make_unique<XKeyboard>(page_->view());
  }

  // Presses `keys` and gives the focused control once the page has taken them.
  std::string press(const std::vector<std::string>& keys) {
    EXPECT_TRUE(keyboard_->press(keys));
    auto seen = page_->call(kSettle + kFocused + "return focused();");
    EXPECT_TRUE(seen.has_value()) << seen.error();
    return seen.value_or(json("")).get<std::string>();
  }

  json look(const std::string& body) {
    auto seen = page_->call(kSettle + kFocused + body);
    EXPECT_TRUE(seen.has_value()) << seen.error();
    return seen.value_or(json());
  }

  std::unique_ptr<PageHarness> page_;
  std::unique_ptr<XKeyboard> keyboard_;
};

TEST_F(KeyboardPage, TheFirstStartDialogShowsItsTitleAndIntroductionOnceTheFocusHasSettled) {
  json seen = look(
      "const dialog = document.getElementById('information-dialog');"
      "const box = dialog.getBoundingClientRect();"
      "const inside = (selector) => { const r = dialog.querySelector(selector)"
      "  .getBoundingClientRect(); return r.top >= box.top && r.bottom <= box.bottom; };"
      "return {open: dialog.open, focused: focused(), scrollTop: dialog.scrollTop,"
      "  overflows: dialog.scrollHeight > dialog.clientHeight,"
      "  title: inside('#information-title'), introduction: inside('.information-heading p'),"
      "  size: [innerWidth, innerHeight]};");
  const LogicalSize& size = page_->context().window().inner_size;
  EXPECT_EQ(seen["size"], json::array({size.width, size.height}));
  EXPECT_EQ(seen["open"], true);
  // The dialog is taller than the window and holds the focus itself, not its last control
  // "Understood", which lies out of sight below.
  EXPECT_EQ(seen["overflows"], true);
  EXPECT_EQ(seen["focused"], "#information-dialog");
  EXPECT_EQ(seen["scrollTop"], 0);
  EXPECT_EQ(seen["title"], true);
  EXPECT_EQ(seen["introduction"], true);
}

TEST_F(KeyboardPage, OnceThePageHasSettledTheDialogScrollsWithoutAKeyOrPointerOfThePage) {
  // A screen reader moving its caret scrolls the dialog without any key reaching the page. Past
  // the hold the scroll stays, and the engine's late reveal has not scrolled it meanwhile.
  json seen = look(
      "await new Promise((resolve) => setTimeout(resolve, 2500));"
      "const dialog = document.getElementById('information-dialog');"
      "const settled = dialog.scrollTop;"
      "dialog.scrollTop = 150;"
      "for (let i = 0; i < 3; i++)"
      "  await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 30)));"
      "return {settled, scrolled: dialog.scrollTop};");
  EXPECT_EQ(seen["settled"], 0);
  EXPECT_EQ(seen["scrolled"], 150);
}

TEST_F(KeyboardPage, TabVisitsEveryControlInPageOrderWithItsFocusShowingAndComesRound) {
  // Tab from the first-start dialog reaches "Understood", which closes it; the focus lands on the
  // button that opens it.
  ASSERT_EQ(press({"Tab"}), "#information-start-button");
  ASSERT_EQ(press({"Return"}), "#information-button");
  const std::vector<std::string> expected{
      "#support-button",
      "button ES",
      "button EN",
      "a ＋ Start veltrane",
      "#download-contract",
      "#select-file-button",
      "summary No downloadable file? Use the compatibility option",
      "#extraction-text",
      "#paste-clipboard",
      "summary What Veltrane is and how it works",
      "summary What is Veltrane?",
      "summary How does it work?",
      "summary Does it store my conversations?",
      "summary What if my AI cannot create a downloadable file?",
      "a Discover →",
      "a Skip to main content",
      "a Veltrane",
      "#information-button",
  };
  std::vector<std::string> met;
  for (std::size_t step = 0; step < expected.size() + 4; ++step) {
    std::string control = press({"Tab"});
    met.push_back(control);
    if (control == "#information-button") break;
    // The paste box and its button lie inside the compatibility option, which the keyboard opens.
    if (control.starts_with("summary No downloadable")) {
      EXPECT_EQ(press({"Return"}), control);
    }
    json shown = look(
        "const e = document.activeElement; const style = getComputedStyle(e);"
        "const r = e.getBoundingClientRect();"
        "return {ring: (style.outlineStyle !== 'none' && parseFloat(style.outlineWidth) > 0)"
        "    || (e.tagName === 'TEXTAREA' && style.boxShadow.includes('inset')),"
        "  keyboard: e.matches(':focus-visible'),"
        "  inView: r.bottom > 0 && r.top < innerHeight && r.right > 0 && r.left < innerWidth};");
    EXPECT_EQ(shown, (json{{"ring", true}, {"keyboard", true}, {"inView", true}})) << control;
  }
  EXPECT_EQ(met, expected);
  // Shift+Tab goes back round the same way, from the first control straight to the last.
  EXPECT_EQ(press({"shift+Tab", "shift+Tab", "shift+Tab"}), "a Discover →");
}

// Each case starts the page afresh, so the information dialog is open at its first start.
TEST(KeyboardDialogs, TabGoesOnAtOnceAfterEitherDialogIsClosedByKeyboard) {
  struct Case {
    const char* what;
    std::vector<std::string> keys;  // from the first start with its dialog open
    const char* dialog;
    const char* focused_after_close;
    const char* focused_after_tab;
  };
  const std::vector<Case> cases{
      {"information: Return on Understood",
       {"Tab", "Return"},
       "information-dialog",
       "#information-button",
       "#support-button"},
      {"information: Escape",
       {"Escape"},
       "information-dialog",
       "#information-button",
       "#support-button"},
      // Tab from the information button reaches the support button; the support dialog opens
      // with the focus on itself, and Tab goes on to its e-mail link, then to its closing button.
      {"support: Escape",
       {"Tab", "Return", "Tab", "Return", "Escape"},
       "support-dialog",
       "#support-button",
       "button ES"},
      {"support: Return on Close",
       {"Tab", "Return", "Tab", "Return", "Tab", "Tab", "Return"},
       "support-dialog",
       "#support-button",
       "button ES"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PageHarness page(assemble_embedded_file_set());
    ASSERT_TRUE(page.load_page());
    XKeyboard keyboard(page.view());
    auto settled = page.call(kSettle + "return 1;");
    ASSERT_TRUE(settled.has_value()) << settled.error();
    ASSERT_TRUE(keyboard.press(c.keys));
    auto closed = page.call(kSettle + kFocused + "return {open: document.getElementById(" +
                            json(c.dialog).dump() + ").open, focused: focused()};");
    ASSERT_TRUE(closed.has_value()) << closed.error();
    EXPECT_EQ(*closed, (json{{"open", false}, {"focused", c.focused_after_close}}));
    ASSERT_TRUE(keyboard.press({"Tab"}));
    auto next = page.call(kSettle + kFocused + "return focused();");
    EXPECT_EQ(next.value_or(json("")), json(c.focused_after_tab));
  }
}

// What the web view asks of the program when the page opens the file choice; the test's "user"
// cancels it or picks `file`.
struct FileChoice {
  int asked = 0;
  std::string file;
};

gboolean answer_file_choice(WebKitWebView*, WebKitFileChooserRequest* request, gpointer data) {
  auto* choice = static_cast<FileChoice*>(data);
  ++choice->asked;
  if (choice->file.empty()) {
    webkit_file_chooser_request_cancel(request);
  } else {
    const char* files[] = {choice->file.c_str(), nullptr};
    webkit_file_chooser_request_select_files(request, files);
  }
  return TRUE;
}

TEST_F(KeyboardPage, TheLoadControlOpensTheFileChoiceWithSpaceAndEnter) {
  FileChoice choice;
  g_signal_connect(page_->view(), "run-file-chooser", G_CALLBACK(answer_file_choice), &choice);
  ASSERT_EQ(press({"Tab", "Return"}), "#information-button");
  ASSERT_EQ(press({"Tab", "Tab", "Tab", "Tab", "Tab", "Tab"}), "#select-file-button");
  press({"space"});
  EXPECT_EQ(choice.asked, 1);
  choice.file = repository_path("tests/fixtures/page/answer.txt");
  press({"Return"});
  EXPECT_EQ(choice.asked, 2);
  // The chosen file goes the way a pointer's choice goes: its name shows and processing starts.
  json seen = look(
      "return {name: document.getElementById('selected-file-name').textContent,"
      "  kind: document.getElementById('processing-status').dataset.kind || '',"
      "  focused: focused()};");
  EXPECT_EQ(
      seen,
      (json{{"name", "answer.txt"}, {"kind", "working"}, {"focused", "#select-file-button"}}));
  g_signal_handlers_disconnect_by_data(page_->view(), &choice);
}

TEST_F(KeyboardPage, EditingKeysStillWorkInThePasteBox) {
  ASSERT_EQ(press({"Tab", "Return"}), "#information-button");
  auto opened = page_->call(
      "document.querySelector('.compatibility-option').open = true;"
      "document.getElementById('extraction-text').focus(); return 1;");
  ASSERT_TRUE(opened.has_value()) << opened.error();
  ASSERT_TRUE(keyboard_->type("abc"));
  ASSERT_TRUE(keyboard_->press({"Home"}));
  ASSERT_TRUE(keyboard_->type("x"));
  EXPECT_EQ(look("return document.getElementById('extraction-text').value;"), "xabc");
  ASSERT_TRUE(keyboard_->press({"ctrl+a"}));
  ASSERT_TRUE(keyboard_->type("z"));
  EXPECT_EQ(look("return document.getElementById('extraction-text').value;"), "z");
}

}  // namespace
}  // namespace veltrane
