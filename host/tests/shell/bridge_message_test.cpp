/*
 * Checks decode_bridge_message, which turns a page's JSON text into a call holding a command and
 * an args object, or into an exact error text, and has_application_origin and application_url,
 * which recognise and build the program's own URLs. The table cases compare either the decoded
 * fields or the whole error string, so any change to an error's wording fails here. The size test
 * pins the limit at 67108864 bytes and checks messages just over it and exactly at it.
 */
#include "shell/bridge_message.h"

#include <gtest/gtest.h>

#include "shell/application_origin.h"

namespace veltrane {
namespace {

// Each accepted row must decode to the command "greet" with args as an object, including rows that
// send no args or null args.
struct MessageCase {
  const char* name;
  std::string json;
  std::string error;  // empty: accepted
};

TEST(BridgeMessage, AcceptsCommandsAndRejectsEverythingElseWithAClearText) {
  const std::vector<MessageCase> cases = {
      {"command with args", R"({"cmd":"greet","args":{"name":"Ana"}})", ""},
      {"command without args", R"({"cmd":"greet"})", ""},
      {"null args", R"({"cmd":"greet","args":null})", ""},
      {"not JSON", "", "malformed bridge message: not JSON"},
      {"a string", R"("greet")", "malformed bridge message: expected an object {cmd, args}"},
      {"an array", R"(["greet"])", "malformed bridge message: expected an object {cmd, args}"},
      {"no cmd", R"({"args":{}})", "malformed bridge message: cmd must be a non-empty string"},
      {"numeric cmd", R"({"cmd":7})", "malformed bridge message: cmd must be a non-empty string"},
      {"empty cmd", R"({"cmd":""})", "malformed bridge message: cmd must be a non-empty string"},
      {"array args", R"({"cmd":"greet","args":[1]})",
       "malformed bridge message: args must be an object"},
  };
  // An empty string counts as not JSON, and a non-object is rejected before cmd is looked at, so
  // each row hits exactly one error.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto call = decode_bridge_message(c.json);
    if (c.error.empty()) {
      // An ASSERT inside the loop ends the whole test, so the rows after a failing accepted row go
      // unchecked.
      ASSERT_TRUE(call.has_value()) << call.error();
      EXPECT_EQ(call->command, "greet");
      EXPECT_TRUE(call->args.is_object());
    } else {
      ASSERT_FALSE(call.has_value());
      EXPECT_EQ(call.error(), c.error);
    }
  }
}

TEST(BridgeMessage, KeepsTheArgumentsAsSent) {
  auto call = decode_bridge_message(
      R"({"cmd":"plugin:fs|write_text_file","args":{"path":"/t/a.xml","text":"ñ\u0000x"}})");
  ASSERT_TRUE(call.has_value());
  EXPECT_EQ(call->command, "plugin:fs|write_text_file");
  EXPECT_EQ(call->args.at("path"), "/t/a.xml");
  EXPECT_EQ(call->args.at("text").get<std::string>(), std::string("ñ\0x", 4));
}

TEST(BridgeMessage, RefusesAMessageOverTheLimitWithoutParsingIt) {
  std::string big = R"({"cmd":"greet","args":{"name":")";
  // The prefix plus kMaxBridgeMessageBytes filler bytes plus the closing characters puts the
  // message over the limit, and the error reports its real size.
  big.append(kMaxBridgeMessageBytes, 'a');
  big += R"("}})";
  auto call = decode_bridge_message(big);
  ASSERT_FALSE(call.has_value());
  EXPECT_EQ(call.error(), "bridge message too large: " + std::to_string(big.size()) +
                              " bytes, the limit is 67108864");
  std::string at_limit = R"({"cmd":"greet","args":{"name":")";
  // The prefix length plus the filler plus the three closing bytes `"}}` add up to exactly the
  // limit, and that message must decode, so the limit itself is allowed.
  at_limit.append(kMaxBridgeMessageBytes - at_limit.size() - 3, 'a');
  at_limit += R"("}})";
  ASSERT_EQ(at_limit.size(), kMaxBridgeMessageBytes);
  EXPECT_TRUE(decode_bridge_message(at_limit).has_value());
}

TEST(ApplicationOrigin, TellsTheOriginFromLookAlikes) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"veltrane://localhost", true},
      {"veltrane://localhost/", true},
      {"veltrane://localhost/index.html?x=1", true},
      {"veltrane://localhost#top", true},
      {"veltrane://localhost.example/", false},
      {"veltrane://localhost:8080/", false},
      {"veltrane://other/", false},
      {"https://localhost/", false},
      {"about:blank", false},
      {"", false},
  };
  // The look-alikes cover a host that only starts with localhost, an explicit port, another host,
  // another scheme and an empty string.
  for (const auto& [uri, expected] : cases) EXPECT_EQ(has_application_origin(uri), expected) << uri;
  // The result has exactly one slash before the path, whether or not the given path starts with
  // one.
  EXPECT_EQ(application_url("index.html"), "veltrane://localhost/index.html");
  EXPECT_EQ(application_url("/css/main.css"), "veltrane://localhost/css/main.css");
}

}  // namespace
}  // namespace veltrane
