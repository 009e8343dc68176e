// Routing of the page's calls: the own-command dispatcher, refusals that never reach a
// platform service, and the four built-in service adapters.
#include "router.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "dispatcher.h"
#include "test_support.h"

namespace veltrane {
namespace {

using testing::Answer;
using ::testing::ElementsAre;
using testing::FakePlatform;
using ::testing::HasSubstr;
using testing::recording_reply;
using ::testing::StartsWith;
using Json = nlohmann::json;

// Built once from the full catalogue and the grants for the "main" window. It assumes
// build_permission_table succeeds for these grants.
const CommandAuthority& main_authority() {
  static const CommandAuthority built = [] {
    PermissionCatalogue catalogue = build_permission_catalogue();
    auto table = build_permission_table(catalogue, main_window_grants(), "main");
    return CommandAuthority(std::move(catalogue), std::move(*table));
  }();
  return built;
}

// Defaults to both labels "main" and a local origin, the combination the table grants.
Invocation call(std::string command, Json args, OriginKind origin = OriginKind::kLocal) {
  return Invocation{std::move(command), std::move(args), "main", "main", origin};
}

// Each test gets a fresh fake platform and a scope seeded from the authority's global "fs" scope.
// The router changes this same scope object, as the save tests check through scope.is_allowed.
class RouterTest : public ::testing::Test {
 protected:
  FakePlatform platform;
  FileWriteScope scope{main_authority().global_scope("fs")};
  Router router{main_authority(), platform.services(), scope};

  // Suits only calls answered before route returns. The save tests keep their own Answer so that
  // the later dialog result lands in it.
  Answer route(Invocation invocation) {
    Answer answer;
    router.route(std::move(invocation), recording_reply(answer));
    return answer;
  }
};

// Greet runs with no services. A reply starts "Hello, <name>!", followed by a space and a further
// sentence. Each error names the argument, the command, and either the wrong JSON type or
// "missing".
TEST(OwnCommands, GreetRepliesAndRejects) {
  struct Row {
    Json args;
    std::optional<std::string> reply_prefix;
    std::optional<std::string> error_part;
  };
  const Row rows[] = {
      {Json{{"name", "Ada"}}, "Hello, Ada!", std::nullopt},
      {Json{{"name", ""}}, "Hello, !", std::nullopt},
      {Json{{"name", "  é \"x\""}}, "Hello,   é \"x\"!", std::nullopt},
      {Json::object(), std::nullopt, "missing"},
      {Json{{"name", 7}}, std::nullopt, "number"},
      {Json{{"name", nullptr}}, std::nullopt, "null"},
      {Json::array(), std::nullopt, "array"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.args.dump());
    Answer answer;
    EXPECT_TRUE(dispatch_own_command(call("greet", row.args), {}, recording_reply(answer)));
    EXPECT_EQ(answer.count, 1);
    if (row.reply_prefix) {
      ASSERT_TRUE(answer.value.has_value());
      const std::string text = answer.value->get<std::string>();
      EXPECT_THAT(text, StartsWith(*row.reply_prefix));
      // Requires at least one character after the space that follows the greeting.
      EXPECT_GT(text.size(), row.reply_prefix->size() + 1);  // the closing sentence follows
      EXPECT_EQ(text[row.reply_prefix->size()], ' ');
    } else {
      ASSERT_TRUE(answer.error.has_value());
      EXPECT_THAT(*answer.error, HasSubstr("name"));
      EXPECT_THAT(*answer.error, HasSubstr("greet"));
      EXPECT_THAT(*answer.error, HasSubstr(*row.error_part));
    }
  }
}

TEST(OwnCommands, TheClosingSentenceIsTheSameForEveryName) {
  Answer first, second;
  dispatch_own_command(call("greet", {{"name", "a"}}), {}, recording_reply(first));
  dispatch_own_command(call("greet", {{"name", "bcd"}}), {}, recording_reply(second));
  // "Hello, a!" is 9 characters and "Hello, bcd!" is 11. Cutting at those offsets leaves only the
  // closing sentences, which must be equal.
  EXPECT_EQ(first.value->get<std::string>().substr(9), second.value->get<std::string>().substr(11));
}

TEST(OwnCommands, OnlyGreetAndAnnounceStatusAreHandled) {
  testing::FakePlatform platform;
  // Names match exactly. A different case, a trailing space, a prefix, a longer name or a
  // "plugin:" form each return false, give no answer and touch no service.
  for (const char* name :
       {"Greet", "greet ", "greeting", "gree", "", "plugin:greet", "announce", "announce_status ",
        "Announce_status", "announceStatus", "plugin:announce_status"}) {
    Answer answer;
    EXPECT_FALSE(dispatch_own_command(call(name, {{"name", "x"}, {"text", "x"}}),
                                      platform.services(), recording_reply(answer)));
    EXPECT_EQ(answer.count, 0) << name;
  }
  EXPECT_EQ(platform.total_calls(), 0u);
}

// Accepted texts reach the announcer once each, in order, and are answered with null. The limit is
// in bytes: wide is 512 two-byte letters, exactly 1024 bytes, and one more letter makes 1026
// bytes, which is refused.
TEST(OwnCommands, AnnounceStatusHandsEachAcceptedTextToTheAnnouncerOnce) {
  struct Row {
    Json args;
    std::optional<std::string> error_part;  // none: announced as given, answered with null
  };
  const std::string longest(kMaxAnnouncedStatusBytes, 'x');
  // Two-byte letters that fill the limit exactly; one more is over it in bytes, though far under
  // it in letters.
  std::string wide;
  while (wide.size() < kMaxAnnouncedStatusBytes) wide += "\xc3\xb1";
  const Row rows[] = {
      {Json{{"text", "Veltrane file ready."}}, std::nullopt},
      {Json{{"text", "Archivo de veltranidad listo."}}, std::nullopt},
      {Json{{"text", longest}}, std::nullopt},
      {Json{{"text", wide}}, std::nullopt},
      {Json{{"text", longest + "x"}}, "longer than 1024 bytes"},
      {Json{{"text", wide + "\xc3\xb1"}}, "longer than 1024 bytes"},
      {Json{{"text", ""}}, "an empty text"},
      {Json::object(), "missing"},
      {Json{{"text", 7}}, "number"},
      {Json{{"text", Json::array({"a"})}}, "array"},
      {Json::array(), "array"},
  };
  testing::FakePlatform platform;
  std::vector<std::string> expected;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.args.dump().substr(0, 60));
    Answer answer;
    EXPECT_TRUE(dispatch_own_command(call("announce_status", row.args), platform.services(),
                                     recording_reply(answer)));
    EXPECT_EQ(answer.count, 1);
    if (row.error_part) {
      ASSERT_TRUE(answer.error.has_value());
      EXPECT_THAT(*answer.error,
                  StartsWith("invalid arguments for command announce_status: argument text: "));
      EXPECT_THAT(*answer.error, HasSubstr(*row.error_part));
    } else {
      EXPECT_EQ(answer.value, Json(nullptr));
      expected.push_back(row.args["text"].get<std::string>());
    }
    // Checked after every row, so a refused row must add nothing to the announcer's texts.
    EXPECT_EQ(platform.announcer.texts, expected);
  }
  // The total equals the accepted count, so no refused row reached any service.
  EXPECT_EQ(platform.total_calls(), expected.size());
}

// With no services there is no announcer. The command is still claimed, returning true, but
// answered with a not-implemented error.
TEST(OwnCommands, AnnounceStatusWithoutAnAnnouncerIsNotImplemented) {
  Answer answer;
  EXPECT_TRUE(dispatch_own_command(call("announce_status", {{"text", "Veltrane file ready."}}), {},
                                   recording_reply(answer)));
  EXPECT_EQ(answer.error, "Command announce_status not implemented by this host");
}

// Through the router, greet and announce_status work from a local origin. Unknown names, including
// a case variant and "save", are answered "not found" rather than refused. From a remote origin
// both commands are refused by the ACL.
TEST_F(RouterTest, OwnCommandsGoToTheDispatcherWithoutTheTable) {
  EXPECT_THAT(route(call("greet", {{"name", "Ada"}})).value->get<std::string>(),
              StartsWith("Hello, Ada!"));
  for (const char* name : {"greets", "GREET", "save", "dialog|save"}) {
    EXPECT_EQ(route(call(name, Json::object())).error,
              "Command " + std::string(name) + " not found");
  }
  EXPECT_EQ(route(call("greet", {{"name", "x"}}, OriginKind::kRemote)).error,
            "Command greet not allowed by ACL");
  EXPECT_EQ(route(call("announce_status", {{"text", "Veltrane file ready."}})).value,
            Json(nullptr));
  EXPECT_EQ(route(call("announce_status", {{"text", "x"}}, OriginKind::kRemote)).error,
            "Command announce_status not allowed by ACL");
  EXPECT_EQ(platform.announcer.texts, std::vector<std::string>{"Veltrane file ready."});
}

TEST_F(RouterTest, RefusedCallsNeverReachAPlatformService) {
  // Calls refused for three reasons: commands the grants lack, a remote origin, and another
  // window's labels. Each gets the fixed ACL text, exactly once.
  const std::vector<Invocation> refused = {
      call("plugin:dialog|confirm", {{"message", "sure?"}}),
      call("plugin:dialog|ask", {{"message", "sure?"}}),
      call("plugin:fs|write_file", {{"path", "/tmp/x"}, {"data", "x"}}),
      call("plugin:fs|remove", {{"path", "/tmp/x"}}),
      call("plugin:opener|open_path", {{"path", "/etc"}}),
      call("plugin:window|set_title", {{"value", "x"}}),
      call("plugin:dialog|save", Json::object(), OriginKind::kRemote),
      Invocation{"plugin:dialog|save", Json::object(), "other", "other", OriginKind::kLocal},
      call("plugin:fs|write_text_file", {{"path", "/tmp/never-chosen"}, {"text", "x"}},
           OriginKind::kRemote),
  };
  for (const Invocation& invocation : refused) {
    const Answer answer = route(invocation);
    EXPECT_EQ(answer.error, "Command " + invocation.command + " not allowed by ACL");
    EXPECT_EQ(answer.count, 1);
  }
  EXPECT_EQ(platform.total_calls(), 0u);
}

TEST_F(RouterTest, GrantedCommandsWithoutAServiceHereAreNotImplemented) {
  // These commands are granted by the table but have no adapter here. Each is answered "not
  // implemented by this host" without touching the platform.
  for (const char* name :
       {"plugin:window|title", "plugin:fs|read_file", "plugin:app|version",
        "plugin:opener|reveal_item_in_dir", "plugin:fs|scope-app-index", "plugin:dialog|open"}) {
    EXPECT_EQ(route(call(name, Json::object())).error,
              "Command " + std::string(name) + " not implemented by this host");
  }
  EXPECT_EQ(platform.total_calls(), 0u);
}

TEST_F(RouterTest, SaveChoosesAPathAndAdmitsItBeforeAnswering) {
  Answer answer;
  // The dialog receives the default path and filters decoded from the nested "options" record.
  router.route(
      call("plugin:dialog|save", {{"options",
                                   {{"defaultPath", "veltrane-ready.xml"},
                                    {"filters", {{{"name", "XML"}, {"extensions", {"xml"}}}}}}}}),
      recording_reply(answer));
  ASSERT_EQ(platform.dialog.calls.size(), 1u);
  EXPECT_EQ(platform.dialog.calls[0].default_path, "veltrane-ready.xml");
  ASSERT_EQ(platform.dialog.calls[0].filters.size(), 1u);
  EXPECT_EQ(platform.dialog.calls[0].filters[0].name, "XML");
  EXPECT_THAT(platform.dialog.calls[0].filters[0].extensions, ElementsAre("xml"));
  EXPECT_EQ(answer.count, 0);  // pending while the dialog is open
  // While the dialog is open, the path it will return is not yet admitted to the scope.
  EXPECT_FALSE(scope.is_allowed("/home/u/veltrane-ready.xml"));

  // When the dialog returns a path, it is admitted to the scope and then the page is answered. A
  // write to that exact path then succeeds and reaches the writer.
  platform.dialog.pending("/home/u/veltrane-ready.xml");
  EXPECT_EQ(answer.value, Json("/home/u/veltrane-ready.xml"));
  EXPECT_TRUE(scope.is_allowed("/home/u/veltrane-ready.xml"));

  const Answer written = route(call("plugin:fs|write_text_file",
                                    {{"path", "/home/u/veltrane-ready.xml"}, {"text", "<a/>"}}));
  EXPECT_EQ(written.value, Json(nullptr));
  EXPECT_THAT(platform.writer.writes, ElementsAre(std::pair<std::string, std::string>(
                                          "/home/u/veltrane-ready.xml", "<a/>")));
}

TEST_F(RouterTest, CancellingTheSaveResolvesNullAndAdmitsNothing) {
  Answer answer;
  router.route(call("plugin:dialog|save", {{"options", Json::object()}}), recording_reply(answer));
  // Cancelling resolves null and admits nothing, so writing to the empty path is refused with that
  // empty path echoed after "forbidden path: ".
  platform.dialog.pending(std::nullopt);
  EXPECT_EQ(answer.value, Json(nullptr));
  EXPECT_EQ(answer.count, 1);
  EXPECT_EQ(route(call("plugin:fs|write_text_file", {{"path", ""}, {"text", "x"}})).error,
            "forbidden path: ");
}

TEST_F(RouterTest, WritingOutsideTheScopeIsForbidden) {
  scope.allow_exact("/home/u/chosen.xml");
  // Only the exact admitted path passes. A longer name, a different case, the parent folder and a
  // relative name are all refused, each echoing its own path.
  for (const char* path : {"/home/u/other.xml", "/home/u/chosen.xml.bak", "/home/u/CHOSEN.xml",
                           "/home/u", "chosen.xml"}) {
    EXPECT_EQ(route(call("plugin:fs|write_text_file", {{"path", path}, {"text", "x"}})).error,
              "forbidden path: " + std::string(path));
  }
  EXPECT_TRUE(platform.writer.writes.empty());
}

TEST_F(RouterTest, TheWritersErrorReachesThePage) {
  scope.allow_exact("/ro/file.xml");
  // The writer's error text reaches the page unchanged.
  platform.writer.outcome = std::unexpected(
      "failed to open file at path: /ro/file.xml with error: Read-only file system");
  EXPECT_EQ(
      route(call("plugin:fs|write_text_file", {{"path", "/ro/file.xml"}, {"text", "x"}})).error,
      "failed to open file at path: /ro/file.xml with error: Read-only file system");
}

TEST_F(RouterTest, BadArgumentsAreRejectedBeforeAnyService) {
  scope.allow_exact("/home/u/a.xml");
  // Missing or mistyped fields, options given as a string, a filter without extensions and
  // arguments that are not an object are all rejected first, even though the path is admitted.
  const std::vector<Invocation> bad = {
      call("plugin:fs|write_text_file", {{"path", "/home/u/a.xml"}}),
      call("plugin:fs|write_text_file", {{"path", "/home/u/a.xml"}, {"text", 5}}),
      call("plugin:fs|write_text_file", {{"text", "x"}}),
      call("plugin:dialog|save", {{"options", "veltrane.xml"}}),
      call("plugin:dialog|save", {{"options", {{"filters", {{{"name", "XML"}}}}}}}),
      call("plugin:dialog|message", Json::object()),
      call("plugin:opener|open_url", {{"url", Json::array()}}),
      call("plugin:opener|open_url", Json("https://example.com")),
  };
  for (const Invocation& invocation : bad) {
    const Answer answer = route(invocation);
    ASSERT_TRUE(answer.error.has_value()) << invocation.args.dump();
    EXPECT_THAT(*answer.error, StartsWith("invalid arguments for command "));
  }
  EXPECT_EQ(platform.total_calls(), 0u);
}

TEST_F(RouterTest, TheOpenerOpensOnlyUrlsInItsScope) {
  struct Row {
    std::string url;
    bool opens;
  };
  // Only lowercase http, https, mailto and tel URLs open. A leading space, upper case, a bare
  // "https:" and other schemes are refused. The launcher records exactly the accepted URLs, in
  // order.
  const Row rows[] = {{"https://example.com/a?b#c", true},
                      {"http://example.com", true},
                      {"mailto:someone@example.com", true},
                      {"tel:+123", true},
                      {"file:///etc/passwd", false},
                      {"javascript:alert(1)", false},
                      {"veltrane://localhost/index.html", false},
                      {"HTTPS://x", false},
                      {" https://example.com", false},
                      {"ftp://example.com", false},
                      {"https:", false}};
  for (const Row& row : rows) {
    const Answer answer = route(call("plugin:opener|open_url", {{"url", row.url}}));
    if (row.opens) {
      EXPECT_EQ(answer.value, Json(nullptr)) << row.url;
    } else {
      EXPECT_EQ(answer.error, "Not allowed to open url " + row.url);
    }
  }
  EXPECT_THAT(platform.launcher.urls, ElementsAre("https://example.com/a?b#c", "http://example.com",
                                                  "mailto:someone@example.com", "tel:+123"));
}

TEST_F(RouterTest, MessageShowsTheTextAndReturnsAtOnce) {
  // Resolves null as soon as the text is recorded by the fake message box.
  EXPECT_EQ(route(call("plugin:dialog|message", {{"message", "Saved."}})).value, Json(nullptr));
  EXPECT_THAT(platform.box.messages, ElementsAre("Saved."));
}

// Only the first answer counts. The later resolve and reject are dropped, and answered() turns
// true after the first call.
TEST(Reply, TheFirstAnswerWins) {
  Answer answer;
  const ReplyPtr reply = recording_reply(answer);
  EXPECT_FALSE(reply->answered());
  reply->reject("first");
  reply->resolve(1);
  reply->reject("second");
  EXPECT_TRUE(reply->answered());
  EXPECT_EQ(answer.count, 1);
  EXPECT_EQ(answer.error, "first");
  EXPECT_FALSE(answer.value.has_value());
}

// In each round four threads race on one reply, even ones rejecting and odd ones resolving. Fifty
// rounds must give exactly 50 deliveries, one per reply.
TEST(Reply, ConcurrentAnswersDeliverExactlyOne) {
  std::atomic<int> delivered = 0;
  for (int round = 0; round < 50; ++round) {
    auto reply =
        std::make_shared<Reply>([&](Json) { ++delivered; }, [&](std::string) { ++delivered; });
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
      threads.emplace_back([reply, i] { i % 2 ? reply->resolve(i) : reply->reject("x"); });
    }
    for (auto& thread : threads) thread.join();
  }
  EXPECT_EQ(delivered, 50);
}

TEST_F(RouterTest, AChosenPathThatIsNotUtf8IsWrittenWithItsExactBytes) {
  struct Row {
    const char* name;
    std::string chosen;  // the bytes the dialog returned
    std::string shown;   // what the page gets and sends back
  };
  // Invalid bytes are shown to the page as U+FFFD (EF BF BD). Latin-1 F1 becomes one replacement,
  // and the incomplete E2 82 becomes one replacement. Sending the shown text back writes the exact
  // bytes chosen; valid UTF-8 passes through unchanged.
  const Row rows[] = {
      {"Latin-1 folder", "/home/u/Se\xf1or/veltrane-ready.xml",
       "/home/u/Se\xef\xbf\xbdor/veltrane-ready.xml"},
      {"broken sequence in the name", "/home/u/a\xe2\x82.xml", "/home/u/a\xef\xbf\xbd.xml"},
      {"UTF-8", "/home/u/Se\xc3\xb1or.xml", "/home/u/Se\xc3\xb1or.xml"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Cleared so that ElementsAre sees only this row's write.
    platform.writer.writes.clear();
    Answer answer;
    router.route(call("plugin:dialog|save", {{"options", Json::object()}}),
                 recording_reply(answer));
    platform.dialog.pending(row.chosen);
    ASSERT_EQ(answer.value, Json(row.shown));
    const Answer written =
        route(call("plugin:fs|write_text_file", {{"path", row.shown}, {"text", "<a/>"}}));
    EXPECT_EQ(written.value, Json(nullptr)) << written.error.value_or("");
    EXPECT_THAT(platform.writer.writes,
                ElementsAre(std::pair<std::string, std::string>(row.chosen, "<a/>")));
  }
}

// Two different non-UTF-8 names display as the same text. That text maps to the most recent
// choice, so each write goes to whichever path was chosen last.
TEST_F(RouterTest, OfTwoChosenPathsThatThePageKnowsByOneTextTheLaterIsWritten) {
  const std::string latin = "/home/u/\xe9.xml";
  const std::string other = "/home/u/\xe8.xml";
  const std::string text = "/home/u/\xef\xbf\xbd.xml";  // both read as U+FFFD
  auto choose = [&](const std::string& path) {
    Answer answer;
    router.route(call("plugin:dialog|save", {{"options", Json::object()}}),
                 recording_reply(answer));
    platform.dialog.pending(path);
    return answer.value;
  };
  auto write = [&] {
    platform.writer.writes.clear();
    route(call("plugin:fs|write_text_file", {{"path", text}, {"text", "x"}}));
    return platform.writer.writes.empty() ? std::string() : platform.writer.writes[0].first;
  };
  EXPECT_EQ(choose(latin), Json(text));
  EXPECT_EQ(write(), latin);
  EXPECT_EQ(choose(other), Json(text));
  EXPECT_EQ(write(), other);
  // A real file of that very name, chosen last, is written as itself.
  EXPECT_EQ(choose(text), Json(text));
  EXPECT_EQ(write(), text);
  // A text that names no chosen file stays forbidden.
  EXPECT_EQ(
      route(call("plugin:fs|write_text_file", {{"path", "/home/u/x.xml"}, {"text", "x"}})).error,
      "forbidden path: /home/u/x.xml");
}

}  // namespace
}  // namespace veltrane
