/*
 * Reports fatal failures and ends the process or, on a marked thread, only that thread. The mark
 * is a thread_local flag, so each thread sets it for itself alone.
 */
#include "fatal.h"

#include <pthread.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace veltrane {
namespace {

thread_local bool ends_only_this_thread = false;

// One raw write: no stream buffers that _Exit would leave unflushed.
void write_to_standard_error(std::string_view text) {
  const char* data = text.data();
  std::size_t left = text.size();
  // Partial writes are continued; an error or a zero-byte write drops the rest of the text.
  while (left > 0) {
    const ssize_t done = ::write(STDERR_FILENO, data, left);
    if (done <= 0) break;
    data += done;
    left -= static_cast<std::size_t>(done);
  }
}

}  // namespace

void end_thread_on_fatal_failure() { ends_only_this_thread = true; }

[[noreturn]] void exit_after_failed_thread(std::string_view line) {
  write_to_standard_error(std::string(line) + "\n");
  std::_Exit(kFatalExitCode);
}

[[noreturn]] void fatal_failure_at(std::string_view location_label, std::string_view message) {
  char name[64] = {};
  // The buffer starts zeroed, so copying the nine characters of "<unnamed>" leaves it terminated.
  if (pthread_getname_np(pthread_self(), name, sizeof name) != 0 || name[0] == '\0') {
    std::string_view unnamed = "<unnamed>";
    unnamed.copy(name, unnamed.size());
  }
  std::string report = "thread '";
  report += name;
  report += "' failed at ";
  report += location_label;
  report += ":\n";
  report += message;
  report += "\n";
  write_to_standard_error(report);
  // The exit code is left to the thread that joins this one.
  if (ends_only_this_thread) pthread_exit(nullptr);
  std::_Exit(kFatalExitCode);
}

[[noreturn]] void fatal_failure(std::string_view message, std::source_location where) {
  // Turns the caller's source location into the file:line:column label that fatal_failure_at
  // prints.
  const std::string location = std::string(where.file_name()) + ":" + std::to_string(where.line()) +
                               ":" + std::to_string(where.column());
  fatal_failure_at(location, message);
}

}  // namespace veltrane
