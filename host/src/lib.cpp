#include "lib.h"

#include <pthread.h>
#include <signal.h>

#include <cstring>
#include <exception>

#include "core/fatal.h"

namespace veltrane {

void* context_thread_main(void* data) {
  // Named first, so that a fatal report from the builder already carries the name.
  pthread_setname_np(pthread_self(), kContextThreadName);
  // A failed build ends this thread after its report; the joining start-up ends the process.
  end_thread_on_fatal_failure();
  auto* exchange = static_cast<ContextThreadData*>(data);
  try {
    EmbeddedFileSet files = std::move(*exchange->files);
    exchange->files.reset();
    exchange->context.emplace(build_application_context(std::move(files), exchange->source));
  } catch (const std::exception& error) {
    // Nothing may unwind out of the thread's body; a failed build is fatal.
    fatal_failure_at(
        kContextBuildLocation,
        std::string("the application context failed during creation: ") + error.what());
  }
  return nullptr;
}

std::expected<ApplicationContext, std::string> build_context_on_builder_thread(
    EmbeddedFileSet files, ContextSource source) {
  ContextThreadData exchange;
  exchange.files.emplace(std::move(files));
  exchange.source = source;
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  int failure = pthread_attr_setstacksize(&attributes, kContextThreadStackBytes);
  pthread_t thread{};
  if (failure == 0) failure = pthread_create(&thread, &attributes, context_thread_main, &exchange);
  pthread_attr_destroy(&attributes);
  if (failure != 0) {
    return std::unexpected(
        "unable to create thread with 8MiB stack: " + std::string(std::strerror(failure)) +
        " (os error " + std::to_string(failure) + ")");
  }
  pthread_join(thread, nullptr);
  if (!exchange.context) {
    // The builder has written its report and ended; no clean-up after a failed start.
    exit_after_failed_thread("the application context failed during creation");
  }
  return std::move(*exchange.context);
}

ShellBuilder start_up_builder(PlatformServices replaced) {
  ShellBuilder builder;
  builder.register_file_system(replaced.text_file_writer)
      .register_dialogs(replaced.save_dialog, replaced.message_box)
      .register_link_opener(/*open_links_on_click=*/true, replaced.url_launcher);
  return builder;
}

void handle_file_size_signal() {
  struct sigaction action {};
  action.sa_handler = [](int) {};
  sigemptyset(&action.sa_mask);
  sigaction(SIGXFSZ, &action, nullptr);
}

void run() {
  handle_file_size_signal();
  // The shell's builder with the platform services in the order they start: file system,
  // dialogs, link opener. Its router, made by build(), hands every own command (a name without
  // "plugin:") to the core's command dispatcher.
  ShellBuilder builder = start_up_builder();

  // The context, built on a thread of its own from the embedded file set, which moves in.
  auto context = build_context_on_builder_thread(assemble_embedded_file_set());
  if (!context) fatal_failure(context.error());

  // The shell: GTK, the application and the services, initialised in registration order.
  auto shell = builder.build(std::move(*context));
  if (!shell) fatal_failure("error while running application: " + shell.error());

  // The main loop; the window opens at its first event and its close ends the loop.
  int status = (*shell)->run();
  if (status != 0) {
    fatal_failure("error while running application: the main loop ended with status " +
                  std::to_string(status));
  }
}

}  // namespace veltrane
