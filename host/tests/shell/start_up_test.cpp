// The context builder thread of the start-up.
#include <gtest/gtest.h>
#include <pthread.h>

#include "lib.h"
#include "shell_harness.h"

namespace veltrane {
namespace {

// The file set goes into the builder thread and the built context comes back out; its files hold
// exactly the one path given, with its text unchanged.
TEST(ContextBuilderThread, MovesTheFileSetInAndTheContextOut) {
  auto context = build_context_on_builder_thread(
      testing::file_set_from({{"/index.html", "<p>moved through the thread</p>"}}));
  ASSERT_TRUE(context.has_value()) << context.error();
  EXPECT_EQ(context->files().lookup("/index.html"), "<p>moved through the thread</p>");
  EXPECT_EQ(context->files().paths().size(), 1u);
  EXPECT_EQ(context->window().label, "main");
  EXPECT_EQ(context->window().title, "Veltrane Desktop");
}

TEST(ContextBuilderThread, NamesTheThreadItRunsOnAndHandsTheContextBack) {
  // The body names the thread it runs on, so that a fatal report names it; run it on a thread
  // of the test's own and look.
  struct Seen {
    // A Linux thread name is at most 15 bytes plus its terminator, so 16 bytes hold any name
    // pthread_getname_np can return.
    char name[16] = {};
  } seen;
  ContextThreadData exchange;
  exchange.files.emplace(testing::file_set_from({{"/index.html", "x"}}));
  // pthread_create passes one void*, so both pointers travel together in one struct that lives on
  // this stack until the join.
  struct Call {
    ContextThreadData* exchange;
    Seen* seen;
  } call{&exchange, &seen};
  pthread_t thread;
  ASSERT_EQ(pthread_create(
                &thread, nullptr,
                [](void* data) -> void* {
                  auto* call = static_cast<Call*>(data);
                  void* result = context_thread_main(call->exchange);
                  // The name is read on the same thread, after the body has returned, so it is the
                  // name the body set.
                  pthread_getname_np(pthread_self(), call->seen->name, sizeof call->seen->name);
                  return result;
                },
                &call),
            0);
  pthread_join(thread, nullptr);
  EXPECT_STREQ(seen.name, kContextThreadName);
  // The body takes the file set out of the exchange and leaves the context in its place.
  EXPECT_TRUE(exchange.context.has_value());
  EXPECT_FALSE(exchange.files.has_value());
}

// The version "1.0" makes the build fail; the process must exit with code 101 after the thread's
// report and then the start-up's line.
TEST(ContextBuilderThreadDeathTest, AFailedBuildIsReportedByTheThreadThenByTheStartUp) {
  EXPECT_EXIT(build_context_on_builder_thread(testing::file_set_from({{"/index.html", "x"}}),
                                              ContextSource{"1.0", "main"}),
              ::testing::ExitedWithCode(101),
              "^thread 'context-builder' failed at src/lib:22:14:\ninvalid semantic version "
              "\"1.0\"[^\n]*\nthe application context failed during creation\n$");
}

}  // namespace
}  // namespace veltrane
