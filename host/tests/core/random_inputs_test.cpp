// A bounded, seeded stream of random request URLs and argument records: every answer must be
// a file of the set (or index.html), and every call must be answered exactly once.
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "router.h"
#include "save_options.h"
#include "serving.h"
#include "test_support.h"

namespace veltrane {
namespace {

using Json = nlohmann::json;

// Builds URLs from 0 to 11 pieces: percent escapes, dot segments, separators, raw high bytes,
// spaces, and query or fragment marks.
std::string random_url(std::mt19937& random) {
  static const std::string pieces[] = {"/",    "\\",    "%",    "%2F", "%5C",   "%2e",
                                       "..",   ".",     "?",    "#",   "index", ".html",
                                       "css",  "a.css", "%C3",  "%A9", "%FF",   "%00",
                                       "docs", "\xC3",  "\xFF", " ",   "//",    "veltrane:"};
  // Three times in four (random() % 4 is non-zero) the application origin is prefixed. Otherwise
  // the URL is relative or empty.
  std::string url = random() % 4 ? std::string(kApplicationOrigin) : std::string();
  const int count = static_cast<int>(random() % 12);
  for (int i = 0; i < count; ++i) url += pieces[random() % std::size(pieces)];
  return url;
}

// Produces random argument values. Case 4 always yields the one path the scope below admits, so
// some writes can succeed.
Json random_json(std::mt19937& random, int depth) {
  // Above depth 2 only the five scalar cases remain, so arrays and objects nest at most three
  // levels deep.
  switch (random() % (depth > 2 ? 5 : 7)) {
    case 0:
      return nullptr;
    case 1:
      return random() % 2 == 0;
    case 2:
      return static_cast<int>(random() % 1000) - 500;
    case 3:
      return std::string(random() % 5, static_cast<char>('a' + random() % 26));
    case 4:
      return "/tmp/x.xml";
    case 5: {
      Json list = Json::array();
      for (unsigned i = random() % 4; i > 0; --i) list.push_back(random_json(random, depth + 1));
      return list;
    }
    default: {
      static const char* keys[] = {"options", "defaultPath", "filters", "name",   "extensions",
                                   "path",    "text",        "url",     "message"};
      Json record = Json::object();
      for (unsigned i = random() % 5; i > 0; --i) {
        record[keys[random() % std::size(keys)]] = random_json(random, depth + 1);
      }
      return record;
    }
  }
}

// Across 5000 requests, no URL, however malformed, may yield a non-200 status, a body outside the
// set, or a different allowed origin. This includes ".." segments and percent escapes.
TEST(RandomInputs, EveryServedAnswerIsAFileOfTheSet) {
  const std::vector<std::pair<std::string, std::string>> files = {
      {"/index.html", "<html>index</html>"},
      {"/a.css", "a{}"},
      {"/docs/index.html", "<p>d</p>"},
      {"/css/a.css", "b{}"},
      {"/\xC3\xA9.html", "<p>e</p>"}};
  const EmbeddedFileSet set = testing::small_set(files);
  std::set<std::string> bodies;
  for (const auto& [path, body] : files) bodies.insert(body);

  // The fixed seed makes any failing URL reproducible, and ASSERT stops at the first one.
  std::mt19937 random(20260803);
  for (int i = 0; i < 5000; ++i) {
    const std::string url = random_url(random);
    const ServedResponse response = serve_request(set, url);
    ASSERT_EQ(response.status, 200) << url;
    ASSERT_TRUE(bodies.contains(response.body)) << url;
    ASSERT_EQ(response.allow_origin, kApplicationOrigin);
  }
}

// The router uses the main window's grants, with a write scope that admits only "/tmp/x.xml".
// Afterwards every recorded write must target that path, and every launched URL must start with
// "http".
TEST(RandomInputs, EveryCallIsAnsweredOnceAndOnlyValidCallsReachServices) {
  PermissionCatalogue catalogue = build_permission_catalogue();
  auto table = build_permission_table(catalogue, main_window_grants(), "main");
  const CommandAuthority authority(std::move(catalogue), std::move(*table));
  testing::FakePlatform platform;
  FileWriteScope scope(authority.global_scope("fs"));
  scope.allow_exact("/tmp/x.xml");
  Router router(authority, platform.services(), scope);

  const char* commands[] = {"plugin:dialog|save",
                            "plugin:dialog|message",
                            "plugin:fs|write_text_file",
                            "plugin:opener|open_url",
                            "greet",
                            "plugin:dialog|confirm",
                            "nothing"};
  std::mt19937 random(7);
  for (int i = 0; i < 3000; ++i) {
    const Json args = random_json(random, 0);
    (void)decode_save_options(args);  // must not throw for any shape
    testing::Answer answer;
    const std::string command = commands[random() % std::size(commands)];
    router.route(Invocation{command, args, "main", "main", OriginKind::kLocal},
                 testing::recording_reply(answer));
    // A well-formed save leaves its reply pending until the fake dialog answers. Cancelling
    // delivers the null answer, so the count check below holds.
    if (command == "plugin:dialog|save" && answer.count == 0) {
      platform.dialog.pending(std::nullopt);  // the dialog was opened: cancel it
    }
    ASSERT_EQ(answer.count, 1) << command << " " << args.dump();
  }
  for (const auto& [path, text] : platform.writer.writes) EXPECT_EQ(path, "/tmp/x.xml");
  // rfind("http", 0) == 0 is a prefix test.
  for (const std::string& url : platform.launcher.urls) EXPECT_EQ(url.rfind("http", 0), 0u);
}

}  // namespace
}  // namespace veltrane
