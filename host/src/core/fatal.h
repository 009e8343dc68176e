// The one way the host gives up: a report on standard error and exit code 101.
#pragma once

#include <source_location>
#include <string_view>

namespace veltrane {

// Exit code of every fatal failure.
inline constexpr int kFatalExitCode = 101;

// Location label of a failure while the application context is built. It names the start-up
// call that runs the builder, so the report reads the same however the builder is arranged.
inline constexpr std::string_view kContextBuildLocation = "src/lib:22:14";

// Writes "thread '<name>' failed at <file>:<line>:<column>:\n<message>\n" to standard error,
// <name> being the calling thread's name, and ends the process with kFatalExitCode without
// running destructors or exit handlers; on a thread marked with end_thread_on_fatal_failure()
// it ends only that thread, and the thread that joins it decides how the process ends.
[[noreturn]] void fatal_failure(std::string_view message,
                                std::source_location where = std::source_location::current());

// The same report with a fixed location label such as kContextBuildLocation.
[[noreturn]] void fatal_failure_at(std::string_view location_label, std::string_view message);

// Marks the calling thread so that its fatal failures end the thread after the report instead
// of the process. The context builder thread uses it: the start-up joins it and adds its own line.
void end_thread_on_fatal_failure();

// Writes one line to standard error and ends the process with kFatalExitCode at once, without
// a report of its own (the failing thread has written that already).
[[noreturn]] void exit_after_failed_thread(std::string_view line);

}  // namespace veltrane
