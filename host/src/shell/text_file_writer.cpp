#include "shell/text_file_writer.h"

#include <gio/gio.h>

#include <memory>

#include "shell/glib_ptr.h"
#include "shell/gobject_ptr.h"

namespace veltrane {
namespace {

struct WriteJob {
  std::string path;
  std::string text;
  std::function<void(std::expected<void, std::string>)> done;
  std::expected<void, std::string> result;
};

std::string open_error(const std::string& path, const GErrorPtr& error) {
  return "failed to open file at path: " + path + " with error: " + error.message();
}

std::string write_error(const std::string& path, const GErrorPtr& error) {
  return "failed to write bytes to file at path: " + path + " with error: " + error.message();
}

std::expected<void, std::string> replace_file(const std::string& path, const std::string& text) {
  auto file = GObjectPtr<GFile>::adopt(g_file_new_for_path(path.c_str()));
  GErrorPtr error;
  auto stream = GObjectPtr<GFileOutputStream>::adopt(
      g_file_replace(file.get(), nullptr, FALSE, G_FILE_CREATE_NONE, nullptr, error.out()));
  if (!stream) return std::unexpected(open_error(path, error));
  auto* out = G_OUTPUT_STREAM(stream.get());
  gsize written = 0;
  if (!g_output_stream_write_all(out, text.data(), text.size(), &written, nullptr, error.out())) {
    std::string message = write_error(path, error);
    // Closing with a cancelled cancellable drops the new file and keeps the old one.
    auto abandon = GObjectPtr<GCancellable>::adopt(g_cancellable_new());
    g_cancellable_cancel(abandon.get());
    g_output_stream_close(out, abandon.get(), nullptr);
    return std::unexpected(message);
  }
  // The new file takes the target's place here; a failure leaves the target as it was.
  if (!g_output_stream_close(out, nullptr, error.out())) {
    return std::unexpected(write_error(path, error));
  }
  return {};
}

void run_write(GTask* task, gpointer, gpointer task_data, GCancellable*) {
  auto* job = static_cast<WriteJob*>(task_data);
  job->result = replace_file(job->path, job->text);
  g_task_return_boolean(task, TRUE);
}

// One write's hold on the application, let go once the write has answered (or, should a writer
// drop a write without an answer, when the last copy of its answer goes).
class ApplicationHold {
 public:
  explicit ApplicationHold(GApplication* application)
      : application_(GObjectPtr<GApplication>::sink(application)) {
    g_application_hold(application_.get());
  }
  ApplicationHold(const ApplicationHold&) = delete;
  ApplicationHold& operator=(const ApplicationHold&) = delete;
  ~ApplicationHold() { release(); }
  void release() {
    if (application_) g_application_release(application_.get());
    application_.reset();
  }

 private:
  GObjectPtr<GApplication> application_;
};

void write_finished(GObject*, GAsyncResult* result, gpointer) {
  auto* job = static_cast<WriteJob*>(g_task_get_task_data(G_TASK(result)));
  auto done = std::move(job->done);
  auto outcome = std::move(job->result);
  done(std::move(outcome));
}

}  // namespace

void GioTextFileWriter::write_text(std::string path, std::string text,
                                   std::function<void(std::expected<void, std::string>)> done) {
  auto* job = new WriteJob{std::move(path), std::move(text), std::move(done), {}};
  GTask* task = g_task_new(nullptr, nullptr, write_finished, nullptr);
  g_task_set_task_data(task, job, [](gpointer data) { delete static_cast<WriteJob*>(data); });
  g_task_run_in_thread(task, run_write);
  g_object_unref(task);
}

ApplicationHoldingWriter::ApplicationHoldingWriter(TextFileWriter& writer,
                                                   GApplication* application)
    : writer_(writer), application_(GObjectPtr<GApplication>::sink(application)) {}

void ApplicationHoldingWriter::write_text(
    std::string path, std::string text,
    std::function<void(std::expected<void, std::string>)> done) {
  auto hold = std::make_shared<ApplicationHold>(application_.get());
  writer_.write_text(std::move(path), std::move(text),
                     [hold, done = std::move(done)](std::expected<void, std::string> result) {
                       done(std::move(result));
                       // The answer is on its way to the page; now the application may end.
                       hold->release();
                     });
}

}  // namespace veltrane
