// Loaded into the program with LD_PRELOAD by the desktop tests: makes fsync and fdatasync of the
// writer's new files (unnamed, or named ".veltrane-save-*", where the new text waits before it
// takes the file's place) take as long as on a slow USB stick, so that a test can end or kill
// the program while a save is under way. VELTRANE_SLOW_FSYNC_MS sets the delay (3000 ms by
// default); when VELTRANE_SLOW_FSYNC_MARK names a file, it is created as each slowed sync
// starts, so that a test sees the save under way. Every other file syncs at its normal speed.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>

namespace {

using SyncFunction = int (*)(int);

int delay_ms = 3000;
const char* mark = nullptr;

// Only this process is slowed: the processes it starts (the web view's) get no shim.
__attribute__((constructor)) void take_settings() {
  if (const char* value = std::getenv("VELTRANE_SLOW_FSYNC_MS")) delay_ms = std::atoi(value);
  if (const char* value = std::getenv("VELTRANE_SLOW_FSYNC_MARK")) mark = strdup(value);
  unsetenv("LD_PRELOAD");
}

bool is_new_file_of_a_save(int fd) {
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char target[4096];
  const ssize_t length = readlink(link, target, sizeof target - 1);
  if (length <= 0) return false;
  target[length] = '\0';
  if (std::strstr(target, "/.veltrane-save-") != nullptr) return true;
  // An unnamed file reads as "<folder>/#<inode> (deleted)".
  const char* name = std::strrchr(target, '/');
  const std::string_view rest = name != nullptr ? name : "";
  return rest.starts_with("/#") && rest.ends_with(" (deleted)");
}

void wait_when_slowed(int fd) {
  if (!is_new_file_of_a_save(fd)) return;
  if (mark != nullptr) close(open(mark, O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
  timespec rest{delay_ms / 1000, (delay_ms % 1000) * 1000000L};
  while (nanosleep(&rest, &rest) != 0) {
  }
}

SyncFunction next(const char* name) {
  return reinterpret_cast<SyncFunction>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int fsync(int fd) {
  static const SyncFunction real = next("fsync");
  wait_when_slowed(fd);
  return real(fd);
}

extern "C" int fdatasync(int fd) {
  static const SyncFunction real = next("fdatasync");
  wait_when_slowed(fd);
  return real(fd);
}
