// A reply answered or dropped on a worker thread reaches its target on the main thread and
// releases it there, also while the main thread is not iterating its loop.
#include "shell/main_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "shell_harness.h"

namespace veltrane {
namespace {

// The counters and flags are atomics because worker threads and the main thread may both touch
// them; value and error are written by the target and read only after the main thread has seen
// `released`.
struct Seen {
  std::atomic<int> answers{0};
  std::atomic<bool> answered_off_main{false};
  std::atomic<bool> released{false};
  std::atomic<bool> released_off_main{false};
  nlohmann::json value;
  std::string error;
};

class RecordingTarget final : public ReplyTarget {
 public:
  // `main` is the id of the thread that builds the target, so note() and the destructor can tell
  // whether they run elsewhere.
  RecordingTarget(Seen& seen, std::thread::id main) : seen_(seen), main_(main) {}
  // `released` is stored last, so a thread that sees it set also sees released_off_main.
  ~RecordingTarget() override {
    seen_.released_off_main = std::this_thread::get_id() != main_;
    seen_.released = true;
  }
  void resolve(const nlohmann::json& value) override {
    note();
    seen_.value = value;
  }
  void reject(const std::string& error) override {
    note();
    seen_.error = error;
  }

 private:
  // answered_off_main stays set once any answer arrives off the main thread; answers counts every
  // delivery, so a second answer that got through would show as 2.
  void note() {
    if (std::this_thread::get_id() != main_) seen_.answered_off_main = true;
    ++seen_.answers;
  }
  Seen& seen_;
  std::thread::id main_;
};

enum class Ending { kResolve, kReject, kDropUnanswered };

TEST(ReplyOnMainThread, AWorkersAnswerAndItsLastReferenceReachTheMainThreadOnly) {
  struct Row {
    const char* name;
    Ending ending;
  };
  const Row rows[] = {{"resolved on a worker", Ending::kResolve},
                      {"rejected on a worker", Ending::kReject},
                      {"dropped unanswered on a worker", Ending::kDropUnanswered}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Seen seen;
    ReplyPtr reply =
        reply_on_main_thread(std::make_unique<RecordingTarget>(seen, std::this_thread::get_id()));
    // The worker holds the only reference. The main thread does not iterate until the worker
    // has ended, which is when an answer that is not carried over would run on the worker.
    std::thread worker([reply = std::move(reply), ending = row.ending]() mutable {
      if (ending == Ending::kResolve) reply->resolve(nlohmann::json{{"ok", true}});
      if (ending == Ending::kReject) reply->reject("refused");
      // A second answer is ignored.
      if (ending != Ending::kDropUnanswered) reply->resolve("second");
      // This drops the only reference, on the worker, so the target's release must be carried to
      // the main thread too.
      reply.reset();
    });
    worker.join();
    // After the join nothing has reached the target yet, because the main thread has not iterated
    // since the worker started.
    EXPECT_EQ(seen.answers, 0);
    EXPECT_FALSE(seen.released);
    // spin_until runs the main loop until the target is released or the limit of 5000 passes; the
    // answer and the release must both arrive there.
    ASSERT_TRUE(testing::spin_until([&] { return seen.released.load(); }, 5000));
    EXPECT_FALSE(seen.answered_off_main);
    EXPECT_FALSE(seen.released_off_main);
    // A reply dropped unanswered releases its target with no answer at all.
    EXPECT_EQ(seen.answers, row.ending == Ending::kDropUnanswered ? 0 : 1);
    if (row.ending == Ending::kResolve) {
      EXPECT_EQ(seen.value, (nlohmann::json{{"ok", true}}));
    }
    if (row.ending == Ending::kReject) {
      EXPECT_EQ(seen.error, "refused");
    }
  }
}

TEST(ReplyOnMainThread, AnAnswerOnTheMainThreadArrivesAtOnce) {
  Seen seen;
  {
    ReplyPtr reply =
        reply_on_main_thread(std::make_unique<RecordingTarget>(seen, std::this_thread::get_id()));
    // On the main thread the answer reaches the target at once, with no loop iteration, and the
    // reply's end at the close of the block releases it there.
    reply->resolve(7);
    EXPECT_EQ(seen.answers, 1);
    EXPECT_EQ(seen.value, 7);
  }
  EXPECT_TRUE(seen.released);
  EXPECT_FALSE(seen.released_off_main);
}

TEST(ReplyOnMainThread, ManyWorkersAnsweringWhileTheMainLoopRunsEachReachTheMainThreadOnce) {
  constexpr int kReplies = 400;
  std::vector<std::unique_ptr<Seen>> seen;
  std::vector<ReplyPtr> replies;
  for (int i = 0; i < kReplies; ++i) {
    seen.push_back(std::make_unique<Seen>());
    replies.push_back(reply_on_main_thread(
        std::make_unique<RecordingTarget>(*seen.back(), std::this_thread::get_id())));
  }
  std::vector<std::thread> workers;
  for (int w = 0; w < 4; ++w) {
    std::vector<ReplyPtr> share;
    // Worker w gets replies w, w+4, w+8 and so on, 100 each; copying a ReplyPtr adds a reference,
    // so after the clear below the workers hold the last ones.
    for (int i = w; i < kReplies; i += 4) share.push_back(replies[i]);
    workers.emplace_back([share = std::move(share)]() mutable {
      for (ReplyPtr& reply : share) {
        reply->resolve(1);
        reply.reset();
      }
    });
  }
  replies.clear();  // the workers hold the last references
  auto all_released = [&] {
    for (const auto& s : seen)
      if (!s->released) return false;
    return true;
  };
  // The main loop dispatches the answers and releases while the workers are still answering.
  ASSERT_TRUE(testing::spin_until(all_released, 20000));
  // Every target is released, but a worker may not yet have returned, so each is joined before the
  // counts are read.
  for (auto& worker : workers) worker.join();
  for (const auto& s : seen) {
    EXPECT_EQ(s->answers, 1);
    EXPECT_FALSE(s->answered_off_main);
    EXPECT_FALSE(s->released_off_main);
  }
}

}  // namespace
}  // namespace veltrane
