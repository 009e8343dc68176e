// Loaded into the program with LD_PRELOAD by the desktop tests: makes fsync and fdatasync of
// GIO's temporary files (".goutputstream-*", where g_file_replace writes the new text of an
// existing file before it takes the file's place) take as long as on a slow USB stick, so that
// a test can end the program while a save is under way. VELTRANE_SLOW_FSYNC_MS sets the delay
// (3000 ms by default). Every other file syncs at its normal speed.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace {

using SyncFunction = int (*)(int);

int delay_ms = 3000;

// Only this process is slowed: the processes it starts (the web view's) get no shim.
__attribute__((constructor)) void take_settings() {
  if (const char* value = std::getenv("VELTRANE_SLOW_FSYNC_MS")) delay_ms = std::atoi(value);
  unsetenv("LD_PRELOAD");
}

bool is_gio_temporary_file(int fd) {
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char target[4096];
  const ssize_t length = readlink(link, target, sizeof target - 1);
  if (length <= 0) return false;
  target[length] = '\0';
  return std::strstr(target, "/.goutputstream-") != nullptr;
}

void wait_when_slowed(int fd) {
  if (!is_gio_temporary_file(fd)) return;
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
