// Serving of request URLs from a small embedded set: path forming, fallbacks, headers, types.
#include "serving.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace veltrane {
namespace {

// This body is also the answer for every URL that resolves to no file.
const std::string kIndex = "<!DOCTYPE html>\n<html><body>start</body></html>\n";
const std::string kPng = std::string("\x89PNG\r\n\x1a\n", 8) + "rest-of-image";

// Plain bodies keyed by request path. The list covers a name with a space, a non-ASCII name, HTML
// stored under a .css name, invalid UTF-8 in HTML, and an unknown extension. A function-local
// static gives one list shared by set() and body_of.
const std::vector<std::pair<std::string, std::string>>& files() {
  static const std::vector<std::pair<std::string, std::string>> list = {
      {"/index.html", kIndex},
      {"/css/information.css", ".information { color: red; }"},
      {"/js/app.js", "'use strict';"},
      {"/assets/logo/logo.png", kPng},
      {"/assets/icons/information.svg", "<?xml version=\"1.0\"?><svg></svg>"},
      {"/assets/icons/bare.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"></svg>"},
      {"/prompts/rehydration-prh-v1.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<r/>"},
      {"/contracts/candidate-v1.md", "# Candidate\n"},
      {"/data/config.json", "{\"a\": 1}"},
      {"/notes/read me.txt", "plain"},
      {"/\xC3\x9C"
       "ber.txt",
       "umlaut"},
      {"/about.html", "<html><p>about</p></html>"},
      {"/docs/index.html", "<html><p>docs</p></html>"},
      {"/looks-like-html.css", "<html> not css"},
      {"/broken.html", "<p>caf\xE9</p>"},
      {"/odd.xyz", "no signature"},
      {"/commented.js", "<!--hidden-->"},
  };
  return list;
}

// Built once on first use, compressing every fixture, and then reused by every test in this file.
const EmbeddedFileSet& set() {
  static const EmbeddedFileSet built = testing::small_set(files());
  return built;
}

// Finds the plain body a row expects. It throws on an unknown path, so a typo in a row fails
// instead of matching some other body.
std::string body_of(const std::string& path) {
  for (const auto& [name, bytes] : files()) {
    if (name == path) return bytes;
  }
  throw std::runtime_error("no fixture " + path);
}

// Every URL answers 200 with the origin header. The query and fragment are cut, the path is
// percent-decoded, "\" acts as "/", and empty and "." parts drop. A bare name is served from
// name.html or name/index.html. "..", other origins and an empty URL all get index.html.
TEST(Serving, FormsThePathAndFallsBack) {
  struct Row {
    std::string url;
    std::string served;  // fixture path whose body is answered
  };
  const std::string o(kApplicationOrigin);
  const Row rows[] = {
      {o + "/css/information.css?v=20260803-1", "/css/information.css"},
      {o + "/css/information.css#top", "/css/information.css"},
      {o + "/css/information.css?a#b?c", "/css/information.css"},
      {o + "/", "/index.html"},
      {o, "/index.html"},
      {o + "/index.html", "/index.html"},
      {o + "/no/such/file.css", "/index.html"},
      {o + "/CSS/information.css", "/index.html"},            // letter case counts
      {o + "/css/information.css/", "/css/information.css"},  // one trailing "/" goes
      {o + "/css\\information.css", "/css/information.css"},  // "\" separates parts
      {o + "//css//information.css", "/css/information.css"},
      {o + "/css/./information.css", "/css/information.css"},
      {o + "/css%2Finformation.css", "/css/information.css"},
      {o + "/notes/read%20me.txt", "/notes/read me.txt"},
      {o + "/%C3%9Cber.txt",
       "/\xC3\x9C"
       "ber.txt"},
      {o + "/about", "/about.html"},
      {o + "/docs", "/docs/index.html"},
      {o + "/docs/", "/docs/index.html"},
      {o + "/../../etc/passwd", "/index.html"},
      {o + "/%2e%2e/%2e%2e/etc/passwd", "/index.html"},
      {"https://elsewhere.example/css/information.css", "/index.html"},
      {"", "/index.html"},
  };
  for (const Row& row : rows) {
    const ServedResponse response = serve_request(set(), row.url);
    EXPECT_EQ(response.status, 200) << row.url;
    EXPECT_EQ(response.body, body_of(row.served)) << row.url;
    EXPECT_EQ(response.allow_origin, "veltrane://localhost") << row.url;
  }
}

// When the bytes give no hint, the extension decides. Markdown, an unknown extension and a script
// that starts with an HTML comment all come out as text/html. A missing file reports the type of
// the index.html it is answered with.
TEST(Serving, ChoosesTheContentType) {
  struct Row {
    std::string path, type;
  };
  const Row rows[] = {
      {"/index.html", "text/html"},
      {"/css/information.css", "text/css"},
      {"/js/app.js", "text/javascript"},
      {"/assets/logo/logo.png", "image/png"},
      {"/assets/icons/information.svg", "image/svg+xml"},  // SVG goes by extension
      {"/assets/icons/bare.svg", "image/svg+xml"},
      {"/prompts/rehydration-prh-v1.xml", "text/xml"},
      {"/contracts/candidate-v1.md", "text/html"},
      {"/data/config.json", "application/json"},
      {"/notes/read%20me.txt", "text/plain"},
      {"/looks-like-html.css", "text/html"},  // the bytes' signature beats the extension
      {"/odd.xyz", "text/html"},
      {"/commented.js", "text/html"},
      {"/missing.css", "text/html"},  // answered with index.html
      {"/missing.png", "text/html"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(serve_request(set(), std::string(kApplicationOrigin) + row.path).content_type,
              row.type)
        << row.path;
  }
}

// The invalid byte is replaced by the UTF-8 replacement character, so badly encoded HTML still
// reaches the page as valid UTF-8.
TEST(Serving, HtmlIsPassedThroughUtf8Repair) {
  EXPECT_EQ(serve_request(set(), "veltrane://localhost/broken.html").body,
            "<p>caf\xEF\xBF\xBD</p>");
}

// With no index.html to fall back on, any path not in the set answers 500 as plain text with a
// non-empty message. A file that is present is still served normally.
TEST(Serving, WithoutIndexHtmlTheAnswerIs500) {
  const EmbeddedFileSet bare = testing::small_set({{"/css/a.css", "a{}"}});
  for (const char* url : {"veltrane://localhost/", "veltrane://localhost/css/b.css"}) {
    const ServedResponse response = serve_request(bare, url);
    EXPECT_EQ(response.status, 500) << url;
    EXPECT_EQ(response.content_type, "text/plain");
    EXPECT_EQ(response.allow_origin, "veltrane://localhost");
    EXPECT_FALSE(response.body.empty());
  }
  EXPECT_EQ(serve_request(bare, "veltrane://localhost/css/a.css").status, 200);
}

// This set is built straight from the given entries without compressing them, so "/css/a.css"
// holds bytes that cannot be decompressed. It is answered like a missing file. An index that
// cannot be decompressed gives 500.
TEST(Serving, ACorruptEntryFallsBackLikeAMissingOne) {
  std::vector<std::pair<std::string, std::string>> entries = {
      {"/index.html", testing::brotli(kIndex)}, {"/css/a.css", "not brotli at all"}};
  const EmbeddedFileSet damaged(std::move(entries));
  EXPECT_EQ(serve_request(damaged, "veltrane://localhost/css/a.css").body, kIndex);

  const EmbeddedFileSet no_index(
      std::vector<std::pair<std::string, std::string>>{{"/index.html", "\xff\xff\xff"}});
  EXPECT_EQ(serve_request(no_index, "veltrane://localhost/").status, 500);
}

// request_path gives the lookup key: the query is cut, "/" maps to "/index.html", an encoded
// backslash becomes "/", and an invalid byte decodes to the replacement character.
TEST(RequestPath, IsTheLookupKeyBeforeFallbacks) {
  EXPECT_EQ(request_path("veltrane://localhost/css/main.css?x"), "/css/main.css");
  EXPECT_EQ(request_path("veltrane://localhost/"), "/index.html");
  EXPECT_EQ(request_path("veltrane://localhost/a%5Cb"), "/a/b");
  EXPECT_EQ(request_path("veltrane://localhost/%FF"), "/\xEF\xBF\xBD");
}

}  // namespace
}  // namespace veltrane
