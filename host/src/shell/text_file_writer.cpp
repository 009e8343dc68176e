/*
 * Writes text files off the main thread and reports back on it. GioTextFileWriter runs
 * replace_file on a GTask worker and hands the outcome to `done` in write_finished.
 * ApplicationHoldingWriter wraps another writer and takes an ApplicationHold for each write. The
 * wrapped callback shares that hold, so the application keeps running until that write's callback
 * has run.
 */
#include "shell/text_file_writer.h"

#include <gio/gio.h>

#include <memory>

#include "shell/file_replace.h"
#include "shell/glib_ptr.h"

namespace veltrane {
namespace {

// `result` is filled on the worker and read only by write_finished, after the worker has returned.
struct WriteJob {
  std::string path;
  std::string text;
  std::function<void(std::expected<void, std::string>)> done;
  std::expected<void, std::string> result;
};

// The message is built from the failure's stage. For example, an open failure on /tmp/a.txt with
// the system error "Permission denied" gives "failed to open file at path: /tmp/a.txt with error:
// Permission denied". Any stage other than kOpen reads as a write failure.
std::expected<void, std::string> write_file(const std::string& path, const std::string& text) {
  auto written = replace_file(path, text);
  if (written) return {};
  const char* start = written.error().stage == ReplaceFailure::Stage::kOpen
                          ? "failed to open file at path: "
                          : "failed to write bytes to file at path: ";
  return std::unexpected(start + path + " with error: " + written.error().system_error);
}

void run_write(GTask* task, gpointer, gpointer task_data, GCancellable*) {
  auto* job = static_cast<WriteJob*>(task_data);
  job->result = write_file(job->path, job->text);
  g_task_return_boolean(task, TRUE);
}

// One write's hold on the application, let go once the write has answered (or, should a writer
// drop a write without an answer, when the last copy of its answer goes).
class ApplicationHold {
 public:
  explicit ApplicationHold(GApplication* application)
      : application_(GRefPtr<GApplication>::sink(application)) {
    g_application_hold(application_.get());
  }
  ApplicationHold(const ApplicationHold&) = delete;
  ApplicationHold& operator=(const ApplicationHold&) = delete;
  ~ApplicationHold() { release(); }
  // Resetting after the release makes a second call do nothing, so the explicit release and the
  // destructor together release the application only once.
  void release() {
    if (application_) g_application_release(application_.get());
    application_.reset();
  }

 private:
  GRefPtr<GApplication> application_;
};

void write_finished(GObject*, GAsyncResult* result, gpointer) {
  auto* job = static_cast<WriteJob*>(g_task_get_task_data(G_TASK(result)));
  // Both are moved out of the job, so the callback owns them; the job itself is freed with the
  // task.
  auto done = std::move(job->done);
  auto outcome = std::move(job->result);
  done(std::move(outcome));
}

}  // namespace

void GioTextFileWriter::write_text(std::string path, std::string text,
                                   std::function<void(std::expected<void, std::string>)> done) {
  auto* job = new WriteJob{std::move(path), std::move(text), std::move(done), {}};
  // With no source object, write_finished runs in the main context that was the thread default at
  // this call.
  auto task = GRefPtr<GTask>::adopt(g_task_new(nullptr, nullptr, write_finished, nullptr));
  g_task_set_task_data(task.get(), job, [](gpointer data) { delete static_cast<WriteJob*>(data); });
  g_task_run_in_thread(task.get(), run_write);
}

ApplicationHoldingWriter::ApplicationHoldingWriter(TextFileWriter& writer,
                                                   GApplication* application)
    : writer_(writer), application_(GRefPtr<GApplication>::sink(application)) {}

void ApplicationHoldingWriter::write_text(
    std::string path, std::string text,
    std::function<void(std::expected<void, std::string>)> done) {
  // Shared because the wrapped callback may be copied; the hold ends at the explicit release or
  // when the last copy is destroyed.
  auto hold = std::make_shared<ApplicationHold>(application_.get());
  writer_.write_text(std::move(path), std::move(text),
                     [hold, done = std::move(done)](std::expected<void, std::string> result) {
                       done(std::move(result));
                       // The answer is on its way to the page; now the application may end.
                       hold->release();
                     });
}

}  // namespace veltrane
