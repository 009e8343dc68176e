// The program's own page, served from its embedded files in its real web view, carried through
// the workflow: a pasted answer through the staged texts to the ready text and the saved resume
// document, the saved extraction request, and a refused answer that leaves nothing to save.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell_harness.h"

namespace veltrane {
namespace {

using nlohmann::json;
using testing::PageHarness;
using testing::TempFolder;

// Joins the path to the repository folder given at build time; each test asserts the result is not
// empty before using it, so that an empty read fails at once instead of comparing against nothing.
std::string repository_file(const std::string& relative) {
  return testing::read_file(std::string(VELTRANE_REPOSITORY_DIR) + "/" + relative);
}

// Pastes `answer` into the text area as a paste event carrying it, records every text the status
// line shows, and resolves once the status line has held one text for `settle_ms` after the
// result button was enabled or an error was shown.
std::string paste_and_watch(const std::string& answer, int settle_ms) {
  // The answer goes in through json dump, so its quotes and newlines become one valid JavaScript
  // string literal. The observer plus the two extra record() calls catch texts set at once on
  // paste and just before disconnect, and a text equal to the previous one is not recorded twice.
  // The loop polls every 50 ms: endedAt is fixed on the first poll that sees the result button
  // enabled or an error kind, and the loop stops settle_ms later. If neither happens, endedAt
  // stays null and the loop runs the full 15 s.
  return "const status = document.getElementById('processing-status');"
         "const result = document.getElementById('download-result');"
         "const area = document.getElementById('extraction-text');"
         "const seen = [];"
         "const record = () => { const text = status.textContent;"
         "  if (text && seen[seen.length - 1] !== text) seen.push(text); };"
         "const observer = new MutationObserver(record);"
         "observer.observe(status, {childList: true, characterData: true, subtree: true});"
         "const data = new DataTransfer(); data.setData('text/plain', " +
         json(answer).dump() +
         ");"
         "const started = performance.now();"
         "area.dispatchEvent(new ClipboardEvent('paste',"
         "  {clipboardData: data, bubbles: true, cancelable: true}));"
         "record();"
         "let endedAt = null;"
         "while (performance.now() - started < 15000) {"
         "  await new Promise((resolve) => setTimeout(resolve, 50));"
         "  const ended = !result.disabled || status.dataset.kind === 'error';"
         "  if (ended && endedAt === null) endedAt = performance.now() - started;"
         "  if (endedAt !== null && performance.now() - started - endedAt > " +
         std::to_string(settle_ms) +
         ") break;"
         "}"
         "observer.disconnect(); record();"
         "return {seen, endedAt, kind: status.dataset.kind || '',"
         "  key: status.getAttribute('data-i18n-dynamic') || '', enabled: !result.disabled,"
         "  value: area.value, fileLine: "
         "document.getElementById('selected-file-name').textContent};";
}

// Clicks `id` and waits, running the main loop, until the file `target` holds `expected`.
bool click_and_wait_for_file(PageHarness& page, const std::string& id, const std::string& target,
                             const std::string& expected) {
  // The id is quoted with json dump, like the answer above, so any id stays a string literal.
  auto clicked = page.call("document.getElementById(" + json(id).dump() + ").click(); return 1;");
  if (!clicked.has_value()) return false;
  // The whole file must equal `expected`, so a path that is missing or only partly written keeps
  // the main loop turning until the 10 s limit, and then the call returns false.
  return testing::spin_until([&] { return testing::read_file(target) == expected; }, 10000);
}

// Each test gets a fresh page with the embedded files and its own temporary folder for saved
// output.
class ProgramPage : public ::testing::Test {
 protected:
  void SetUp() override {
    page_ = std::make_unique<PageHarness>(assemble_embedded_file_set());
    // The script waits up to 200 times 25 ms, 5 s, for window.Veltrane2I18n to exist before
    // closing the dialog.
    ASSERT_TRUE(page_->load_page());
    // The first start shows the information dialog; the user closes it with "Understood".
    auto closed = page_->call(
        "for (let i = 0; i < 200 && !window.Veltrane2I18n; i++)"
        "  await new Promise((resolve) => setTimeout(resolve, 25));"
        "const dialog = document.getElementById('information-dialog');"
        "const wasOpen = dialog.open;"
        "document.getElementById('information-start-button').click();"
        "return {wasOpen, open: dialog.open, language: document.documentElement.lang};");
    ASSERT_TRUE(closed.has_value()) << closed.error();
    // The checks below compare English status texts, so the page must be in English; the dialog
    // must have been open and must now be closed.
    ASSERT_EQ(*closed, (json{{"wasOpen", true}, {"open", false}, {"language", "en"}}));
  }

  std::unique_ptr<PageHarness> page_;
  TempFolder output_;
};

TEST_F(ProgramPage, APastedAnswerRunsTheStagedTextsAndIsSavedByteForByte) {
  std::string answer = repository_file("tests/fixtures/page/answer.txt");
  ASSERT_FALSE(answer.empty());
  // The 300 ms settle lets a text that comes after the button is enabled still be recorded.
  auto watched = page_->call(paste_and_watch(answer, 300));
  ASSERT_TRUE(watched.has_value()) << watched.error();
  // Exactly these four texts, in this order, with consecutive repeats already folded by record().
  EXPECT_EQ((*watched)["seen"],
            (json{"Reading veltrane state...", "Comparing and consolidating context...",
                  "Preparing veltrane file...", "Veltrane file ready."}));
  // The ready state may not come before 4.5 s from the paste, so the staged texts cannot have been
  // skipped or run together.
  EXPECT_GE((*watched)["endedAt"].get<double>(), 4500.0);
  EXPECT_EQ((*watched)["kind"], "success");
  EXPECT_EQ((*watched)["enabled"], true);
  // The pasted text lands in the area whole and unchanged.
  EXPECT_EQ((*watched)["value"], answer);
  EXPECT_EQ((*watched)["fileLine"], "Pasted extraction result");
  std::string target = output_.file("ready.xml");
  std::string expected = repository_file("tests/fixtures/page/expected-resume.xml");
  ASSERT_FALSE(expected.empty());
  // The harness's save dialog returns this path when the page asks for one, so it must be set
  // before the click.
  page_->save_dialog.answer = target;
  EXPECT_TRUE(click_and_wait_for_file(*page_, "download-result", target, expected))
      << "saved: " << testing::read_file(target).size() << " bytes";
  // One click asks for one path, with the name the page proposes.
  ASSERT_EQ(page_->save_dialog.calls.size(), 1u);
  EXPECT_EQ(page_->save_dialog.calls[0].default_path, "veltrane-ready.xml");
}

TEST_F(ProgramPage, TheExtractionRequestIsSavedUnchanged) {
  std::string target = output_.file("request.xml");
  // The saved request must equal the contract file in the repository, byte for byte.
  std::string expected = repository_file("src/contracts/extraction-v4.2.xml");
  ASSERT_FALSE(expected.empty());
  page_->save_dialog.answer = target;
  EXPECT_TRUE(click_and_wait_for_file(*page_, "download-contract", target, expected))
      << "saved: " << testing::read_file(target).size() << " bytes";
  ASSERT_EQ(page_->save_dialog.calls.size(), 1u);
  EXPECT_EQ(page_->save_dialog.calls[0].default_path, "veltrane-extraction.xml");
  // Exactly one filter, named XML, offering only the xml extension.
  ASSERT_EQ(page_->save_dialog.calls[0].filters.size(), 1u);
  EXPECT_EQ(page_->save_dialog.calls[0].filters[0].name, "XML");
  EXPECT_EQ(page_->save_dialog.calls[0].filters[0].extensions, std::vector<std::string>{"xml"});
}

TEST_F(ProgramPage, AnAnswerWithABrokenDocumentIsRefusedAndLeavesNothingToSave) {
  std::string answer = repository_file("tests/fixtures/program/unclosed-element-answer.txt");
  ASSERT_FALSE(answer.empty());
  // Watched for longer than the staged texts take, so that a late staged text would show.
  auto watched = page_->call(paste_and_watch(answer, 5000));
  ASSERT_TRUE(watched.has_value()) << watched.error();
  // The refusal is identified by its translation key as well as by its English text below.
  EXPECT_EQ((*watched)["key"], "status.invalid");
  EXPECT_EQ((*watched)["kind"], "error");
  EXPECT_EQ((*watched)["enabled"], false);
  // Checked first so that back() below always has an element to read.
  ASSERT_FALSE((*watched)["seen"].empty());
  EXPECT_EQ((*watched)["seen"].back(),
            "This extraction result is not valid. Load or paste the complete result from your AI "
            "and try again.");
  // Neither the second staged text nor the ready text may appear at any point, not only at the
  // end.
  for (const json& text : (*watched)["seen"]) {
    EXPECT_NE(text, "Comparing and consolidating context...");
    EXPECT_NE(text, "Veltrane file ready.");
  }
  // The save dialog was never opened, since the result button stayed disabled.
  EXPECT_TRUE(page_->save_dialog.calls.empty());
}

// A paste of the text that `build_expression` makes in the page, then the status line once it shows
// an error, and what landed in the text area.
std::string paste_built_answer(const std::string& build_expression) {
  // The text is built inside the page from `build_expression`, so the large pastes below never
  // cross the bridge as a literal. The loop waits up to 600 times 50 ms, 30 s, for an error kind
  // and has no exit on success, so an answer that is not refused uses up the whole wait.
  return "const status = document.getElementById('processing-status');"
         "const area = document.getElementById('extraction-text');"
         "const data = new DataTransfer(); data.setData('text/plain', " +
         build_expression +
         ");"
         "area.dispatchEvent(new ClipboardEvent('paste',"
         "  {clipboardData: data, bubbles: true, cancelable: true}));"
         "for (let i = 0; i < 600 && status.dataset.kind !== 'error'; i++)"
         "  await new Promise((resolve) => setTimeout(resolve, 50));"
         "return {key: status.getAttribute('data-i18n-dynamic') || '',"
         "  kind: status.dataset.kind || '', length: area.value.length,"
         "  enabled: !document.getElementById('download-result').disabled};";
}

TEST_F(ProgramPage, AnswersFarBeyondAnyRealOneAreRefusedBeforeTheyLandOrParse) {
  struct Case {
    const char* name;
    std::string build;  // page script that makes the pasted text
    const char* key;
  };
  // Puts the same inner text between the A markers and again between the B markers, one part per
  // line, so the marked sections hold the content each case makes too large or too complex.
  const std::string marked_state = R"JS(((inner) => ['[[[VELTRANE2_RESULT_A_BEGIN_4_2]]]', inner,
      '[[[VELTRANE2_RESULT_A_END_4_2]]]', '[[[VELTRANE2_RESULT_B_BEGIN_4_2]]]', inner,
      '[[[VELTRANE2_RESULT_B_END_4_2]]]'].join('\n')))JS";
  const Case cases[] = {
      {"more than 16 MiB of text", "'x'.repeat(16 * 1024 * 1024 + 1)", "status.tooLarge"},
      {"one element with 100,000 attributes",
       marked_state + R"JS(('<veltrane_state><work_identity ' + Array.from({length: 100000},
           (_, i) => 'a' + i + '="1"').join(' ') + '/></veltrane_state>'))JS",
       "status.tooComplex"},
      {"30,000 namespace declarations",
       marked_state + R"JS(('<veltrane_state>' + Array.from({length: 30000},
           (_, i) => '<n xmlns:p' + i + '="urn:' + i + '"/>').join('') + '</veltrane_state>'))JS",
       "status.tooComplex"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The 60 s limit on the call is longer than the 30 s the script itself may poll.
    auto refused = page_->call(paste_built_answer(c.build), 60000);
    ASSERT_TRUE(refused.has_value()) << refused.error();
    EXPECT_EQ((*refused)["key"], c.key);
    EXPECT_EQ((*refused)["kind"], "error");
    EXPECT_EQ((*refused)["enabled"], false);
    // An oversized paste never lands in the text area.
    if (std::string(c.key) == "status.tooLarge") {
      EXPECT_EQ((*refused)["length"], 0);
    }
  }
}

TEST_F(ProgramPage, AfterTheWebProcessEndedTheNewPageTellsOnceWhatWasLost) {
  // Loads index.html directly before text is put in the area, so that a reload of the page can
  // follow.
  load_start_page(page_->view(), "index.html");
  ASSERT_TRUE(page_->wait_for_load());
  auto pasted = page_->call(
      "const area = document.getElementById('extraction-text');"
      "area.value = 'an answer being worked on'; return area.value;");
  ASSERT_EQ(pasted.value_or(json()), json("an answer being worked on"));
  // Ending the web process makes the view load the page again; wait_for_load waits for that new
  // page.
  webkit_web_view_terminate_web_process(page_->view());
  ASSERT_TRUE(page_->wait_for_load());
  auto told = page_->call(
      "const status = document.getElementById('processing-status');"
      "for (let i = 0; i < 200 && !status.textContent; i++)"
      "  await new Promise((resolve) => setTimeout(resolve, 25));"
      "return {text: status.textContent, kind: status.dataset.kind, search: location.search,"
      "  area: document.getElementById('extraction-text').value};");
  ASSERT_TRUE(told.has_value()) << told.error();
  // After the reload the address has no query, the area is empty, and the status line reports the
  // loss as an error.
  EXPECT_EQ(*told, (json{{"text",
                          "The page had to be restarted, and the pasted extraction result and any "
                          "prepared Veltrane file were lost. Load or paste the result again."},
                         {"kind", "error"},
                         {"search", ""},
                         {"area", ""}}));
  // A later load of the page as the address now stands says nothing of it.
  ASSERT_TRUE(page_->load_url(page_->uri()));
  // After 300 ms the status line must still carry no kind: the loss is reported on the first
  // reload only.
  auto later = page_->call(
      "await new Promise((resolve) => setTimeout(resolve, 300));"
      "return document.getElementById('processing-status').dataset.kind || '';");
  EXPECT_EQ(later.value_or(json()), json(""));
}

}  // namespace
}  // namespace veltrane
