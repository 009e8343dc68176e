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
// running destructors or exit handlers.
[[noreturn]] void fatal_failure(std::string_view message,
                                std::source_location where = std::source_location::current());

// The same report with a fixed location label such as kContextBuildLocation.
[[noreturn]] void fatal_failure_at(std::string_view location_label, std::string_view message);

}  // namespace veltrane
