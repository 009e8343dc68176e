// The start-up of the desktop host: from the entry point to the open main window and back.
#pragma once

#include <expected>
#include <optional>
#include <string>

#include "core/context.h"
#include "core/embedded_files.h"
#include "core/platform.h"
#include "shell/desktop_shell.h"

namespace veltrane {

// Stack size of the context builder thread.
inline constexpr std::size_t kContextThreadStackBytes = 8u * 1024u * 1024u;
// Name of the context builder thread, as fatal-error reports show it (at most 15 bytes).
inline constexpr const char* kContextThreadName = "context-builder";

// What the context builder thread gets and gives back.
struct ContextThreadData {
  std::optional<EmbeddedFileSet> files;
  ContextSource source;
  std::optional<ApplicationContext> context;
};

// The body of the context builder thread: takes `data` (a ContextThreadData), moves the file
// set into build_application_context and leaves the context there for the joining thread.
void* context_thread_main(void* data);

// Starts the context builder thread with its 8 MiB stack and name, moving `files` in, and
// joins it at once. Fails with "unable to create thread with 8MiB stack: <system error>".
// When the build fails, the builder's report is followed by one line of the start-up's own
// and the process ends with exit code 101. `source` is replaced only by tests.
std::expected<ApplicationContext, std::string> build_context_on_builder_thread(
    EmbeddedFileSet files, ContextSource source = {});

// The shell's builder with its defaults and the three services in their order: the file
// system, the dialogs, the link opener with the opening of links on click. A service given in
// `replaced` is used instead of the shell's own (tests give fakes); the rest are the shell's.
ShellBuilder start_up_builder(PlatformServices replaced = {});

// Lets a write over the file-size limit (RLIMIT_FSIZE) fail with EFBIG, so the text-file
// writer reports it like any failed write, instead of SIGXFSZ ending the process. The signal
// gets a handler that does nothing rather than being ignored, so that the processes the
// program starts (the web view's, the system's URL handler) keep the default. run() calls it
// first.
void handle_file_size_signal();

// Starts the services, builds the context, opens the main window and runs the main loop until
// the window is closed. Every failure on the way ends the process with exit code 101.
void run();

}  // namespace veltrane
