#include "shell/main_thread.h"

#include "shell/glib_ptr.h"

namespace veltrane {

void run_on_thread_of_main_loop(std::thread::id main, std::function<void()> work) {
  if (std::this_thread::get_id() == main) {
    work();
    return;
  }
  // Not g_main_context_invoke: from a thread whose main context is the default one, it runs the
  // work on the calling thread itself whenever the main thread is not iterating at that moment.
  auto source = GRefPtr<GSource>::adopt(g_idle_source_new());
  g_source_set_priority(source.get(), G_PRIORITY_DEFAULT);
  g_source_set_callback(
      source.get(),
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      new std::function<void()>(std::move(work)),
      [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  g_source_attach(source.get(), g_main_context_default());
}

ReplyPtr reply_on_main_thread(std::unique_ptr<ReplyTarget> target) {
  const std::thread::id main = std::this_thread::get_id();
  // Every callback and every posted answer holds the target; the last of them to go may be on
  // any thread, so the deleter carries the destruction to the main thread.
  std::shared_ptr<ReplyTarget> shared(target.release(), [main](ReplyTarget* released) {
    run_on_thread_of_main_loop(main, [released] { delete released; });
  });
  return std::make_shared<Reply>(
      [main, shared](nlohmann::json value) {
        run_on_thread_of_main_loop(main,
                                   [shared, value = std::move(value)] { shared->resolve(value); });
      },
      [main, shared](std::string error) {
        run_on_thread_of_main_loop(main,
                                   [shared, error = std::move(error)] { shared->reject(error); });
      });
}

}  // namespace veltrane
