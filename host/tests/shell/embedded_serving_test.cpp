// The program's own embedded files through the real web view and the application scheme, and
// the engine's platform cases inside that web view.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "shell_harness.h"

namespace veltrane {
namespace {

using nlohmann::json;
using testing::PageHarness;

// Gives the content type the scheme should send for a path's extension: ".md" is expected as
// text/html, and any extension not listed falls back to text/html.
std::string expected_type(std::string_view path) {
  const std::vector<std::pair<std::string_view, std::string_view>> by_extension = {
      {".html", "text/html"}, {".css", "text/css"},          {".js", "text/javascript"},
      {".png", "image/png"},  {".svg", "image/svg+xml"},     {".xml", "text/xml"},
      {".md", "text/html"},   {".json", "application/json"}, {".txt", "text/plain"},
  };
  for (const auto& [extension, type] : by_extension) {
    if (path.ends_with(extension)) return std::string(type);
  }
  return "text/html";
}

// What a page fetch of `url` gets: status, headers that matter, body length and text.
std::string fetch_body(const std::string& url) {
  // json(url).dump() turns the URL into a quoted, escaped script string. The body is read as
  // bytes, so size counts bytes rather than characters, and the text is decoded as UTF-8.
  return "const r = await fetch(" + json(url).dump() +
         "); const bytes = new Uint8Array(await r.arrayBuffer());"
         " return {status: r.status, type: r.headers.get('content-type'),"
         " allow: r.headers.get('access-control-allow-origin'),"
         " policy: r.headers.get('content-security-policy'), size: bytes.length,"
         " text: new TextDecoder().decode(bytes)};";
}

// One PageHarness serves the whole suite: it is made and loaded once in SetUpTestSuite and deleted
// in TearDownTestSuite, so every test fetches through the same loaded page.
class EmbeddedPage : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    page_ = new PageHarness(assemble_embedded_file_set());
    ASSERT_TRUE(page_->load_page());
  }
  static void TearDownTestSuite() {
    delete page_;
    page_ = nullptr;
  }
  // On a failed call this returns an empty object, so the caller's checks fail on missing fields
  // instead of value() throwing.
  static json fetched(const std::string& url) {
    auto result = page_->call(fetch_body(url));
    EXPECT_TRUE(result.has_value()) << url << ": " << result.error();
    return result.value_or(json::object());
  }
  static PageHarness* page_;
};

PageHarness* EmbeddedPage::page_ = nullptr;

TEST_F(EmbeddedPage, ServesEveryEmbeddedFileWithItsTypeAndNoPolicy) {
  const EmbeddedFileSet& files = page_->context().files();
  ASSERT_FALSE(files.paths().empty());
  for (std::string_view path : files.paths()) {
    SCOPED_TRACE(std::string(path));
    json response = fetched(std::string(path));
    auto stored = files.lookup(path);
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(response["status"], 200);
    EXPECT_EQ(response["type"], expected_type(path));
    // The response must name the application origin as the allowed origin and must carry no
    // content-security-policy header.
    EXPECT_EQ(response["allow"], "veltrane://localhost");
    EXPECT_TRUE(response["policy"].is_null());
    EXPECT_EQ(response["size"], stored->size());
  }
}

TEST_F(EmbeddedPage, DropsTheQueryAndAnswersAMissingFileWithTheStartPage) {
  const EmbeddedFileSet& files = page_->context().files();
  std::string index = files.lookup("/index.html").value_or("");
  ASSERT_FALSE(index.empty());
  std::string style = files.lookup("/css/information.css").value_or("");
  ASSERT_FALSE(style.empty());

  // The query string is ignored: the plain file comes back with its type and its exact text.
  json with_query = fetched("/css/information.css?v=20260803-1");
  EXPECT_EQ(with_query["type"], "text/css");
  EXPECT_EQ(with_query["text"], style);

  // The root and any unknown path are answered with status 200 and the text of /index.html, not
  // with a not-found status.
  for (const char* missing : {"/", "/no/such/file.txt", "/prompts/missing.xml"}) {
    SCOPED_TRACE(missing);
    json response = fetched(missing);
    EXPECT_EQ(response["status"], 200);
    EXPECT_EQ(response["type"], "text/html");
    EXPECT_EQ(response["text"], index);
  }
}

// Reads the file relative to the repository folder in binary mode; a file that is missing yields
// an empty string, which the test checks for.
std::string source_file(const std::string& relative) {
  std::ifstream in(std::string(VELTRANE_REPOSITORY_DIR) + "/" + relative, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(EngineCasesInTheProgramsWebView, EveryCasePasses) {
  std::string cases = source_file("tests/support/engine-cases.js");
  ASSERT_FALSE(cases.empty()) << "tests/support/engine-cases.js is missing";
  EmbeddedFileSet real = assemble_embedded_file_set();
  // A minimal start page that loads only the two scripts copied from the real embedded set, so the
  // engine cases run against the shipped scripts without the program's own page.
  std::vector<std::pair<std::string, std::string>> plain = {
      {"/index.html",
       "<!doctype html><meta charset=\"utf-8\"><script src=\"js/veltrane-core.bundle.js\">"
       "</script><script src=\"js/response-extractor.js\"></script>"},
  };
  for (const char* script : {"/js/veltrane-core.bundle.js", "/js/response-extractor.js"}) {
    auto text = real.lookup(script);
    ASSERT_TRUE(text.has_value()) << script;
    plain.emplace_back(script, *text);
  }
  PageHarness page(testing::file_set_from(plain));
  ASSERT_TRUE(page.load_page());
  auto results = page.evaluate(cases);
  ASSERT_TRUE(results.has_value()) << results.error();
  ASSERT_TRUE(results->is_array());
  ASSERT_FALSE(results->empty());
  for (const json& result : *results) {
    std::string name = result.value("name", "");
    // Each result needs a name, ok and an optional detail; a result without ok counts as a
    // failure, since value defaults it to false.
    EXPECT_TRUE(result.value("ok", false)) << name << ": " << result.value("detail", "");
    std::cout << "[ engine case ] " << (result.value("ok", false) ? "ok   " : "FAIL ") << name
              << "\n";
  }
}

}  // namespace
}  // namespace veltrane
