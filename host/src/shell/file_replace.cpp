#include "shell/file_replace.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <utility>

namespace veltrane {
namespace {

// Links followed before the path counts as a loop, as the kernel counts them.
constexpr int kMostLinks = 40;
// The text goes to the disk in parts of this size; a test may stop the save between two.
constexpr std::size_t kPartBytes = 1024 * 1024;

class FileDescriptor {
 public:
  FileDescriptor() = default;
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  ~FileDescriptor() { reset(); }
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  void reset() {
    if (fd_ >= 0) close(std::exchange(fd_, -1));
  }

 private:
  int fd_ = -1;
};

ReplaceFailure failure(ReplaceFailure::Stage stage, int error) {
  return {stage, g_strerror(error)};
}
ReplaceFailure open_failure(int error) { return failure(ReplaceFailure::Stage::kOpen, error); }
ReplaceFailure write_failure(int error) { return failure(ReplaceFailure::Stage::kWrite, error); }

void step(const ReplaceOptions& options, ReplaceStep reached) {
  if (options.on_step) options.on_step(reached);
}

std::string folder_of(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string name_of(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file that `path` names once every link is followed: the file a link's writer writes.
std::expected<std::string, int> final_target(std::string path) {
  for (int links = 0; links <= kMostLinks; ++links) {
    struct stat status {};
    if (lstat(path.c_str(), &status) != 0) {
      // Not there yet: the file to create. A folder on the way that is missing fails later.
      if (errno == ENOENT) return path;
      return std::unexpected(errno);
    }
    if (!S_ISLNK(status.st_mode)) return path;
    std::string link(static_cast<std::size_t>(std::max<off_t>(status.st_size, 0)) + 256, '\0');
    const ssize_t length = readlink(path.c_str(), link.data(), link.size());
    if (length < 0) return std::unexpected(errno);
    link.resize(static_cast<std::size_t>(length));
    path = link.starts_with('/') ? link : folder_of(path) + "/" + link;
  }
  return std::unexpected(ELOOP);
}

std::string temporary_name() {
  unsigned char bytes[6] = {};
  std::size_t filled = 0;
  while (filled < sizeof bytes) {
    const ssize_t got = getrandom(bytes + filled, sizeof bytes - filled, 0);
    if (got <= 0) {
      // No random bytes: the time and the process make the name; a clash only means another try.
      const auto fallback = static_cast<unsigned long>(g_get_monotonic_time()) ^
                            (static_cast<unsigned long>(getpid()) << 24);
      for (std::size_t i = 0; i < sizeof bytes; ++i) bytes[i] = (fallback >> (8 * i)) & 0xff;
      break;
    }
    filled += static_cast<std::size_t>(got);
  }
  std::string name(kTemporaryNamePrefix);
  for (unsigned char byte : bytes) {
    char pair[3];
    std::snprintf(pair, sizeof pair, "%02x", byte);
    name += pair;
  }
  return name;
}

// Gives a temporary name to a new file: `make` tries one name and returns 0 or an errno.
template <typename Make>
std::expected<std::string, int> under_temporary_name(Make make) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = temporary_name();
    const int error = make(name);
    if (error == 0) return name;
    if (error != EEXIST) return std::unexpected(error);
  }
  return std::unexpected(EEXIST);
}

int write_all(int fd, std::string_view text, off_t at, const ReplaceOptions& options) {
  std::size_t done = 0;
  while (done < text.size()) {
    const std::size_t part = std::min(kPartBytes, text.size() - done);
    const ssize_t wrote = pwrite(fd, text.data() + done, part, at + static_cast<off_t>(done));
    if (wrote < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (wrote == 0) return EIO;
    done += static_cast<std::size_t>(wrote);
    step(options, ReplaceStep::kWrote);
  }
  return 0;
}

int sync_file(int fd) {
  while (fsync(fd) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

// The folder's entries are on the disk too, so that the new name outlasts a power cut. A file
// system that cannot sync a folder has nothing to sync there.
void sync_folder(int folder) { sync_file(folder); }

struct Target {
  FileDescriptor folder;
  std::string name;
  std::optional<struct stat> existing;  // the old file, when there is one
  FileDescriptor existing_fd;           // open for writing: proves the file may be written
};

std::expected<Target, ReplaceFailure> open_target(const std::string& path) {
  auto final_path = final_target(path);
  if (!final_path) return std::unexpected(open_failure(final_path.error()));
  Target target;
  target.name = name_of(*final_path);
  target.folder =
      FileDescriptor(open(folder_of(*final_path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!target.folder) return std::unexpected(open_failure(errno));
  if (target.name.empty()) return std::unexpected(open_failure(EISDIR));
  struct stat status {};
  if (fstatat(target.folder.get(), target.name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno != ENOENT) return std::unexpected(open_failure(errno));
    return target;
  }
  if (S_ISDIR(status.st_mode)) return std::unexpected(open_failure(EISDIR));
  if (!S_ISREG(status.st_mode)) return std::unexpected(open_failure(EINVAL));
  target.existing_fd = FileDescriptor(
      openat(target.folder.get(), target.name.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!target.existing_fd) return std::unexpected(open_failure(errno));
  if (fstat(target.existing_fd.get(), &status) != 0) return std::unexpected(open_failure(errno));
  target.existing = status;
  return target;
}

// The new file in the target's folder: unnamed where the file system offers that, else under a
// temporary name (then given in `temporary`). Nothing when the folder takes no new file.
struct NewFile {
  FileDescriptor fd;
  std::optional<std::string> temporary;
};

std::expected<NewFile, int> make_new_file(const Target& target, const ReplaceOptions& options) {
  // An existing file's bits are set once its owner is, as changing the owner may clear some.
  const mode_t mode = target.existing ? 0600 : 0666;
  // An unnamed file gets its name through /proc; without /proc it could not get one.
  if (options.unnamed_temporary && access("/proc/self/fd", F_OK) == 0) {
    FileDescriptor fd(openat(target.folder.get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
    if (fd) return NewFile{std::move(fd), std::nullopt};
    // Without unnamed files the kernel or the file system says one of these.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return std::unexpected(errno);
  }
  NewFile made;
  auto name = under_temporary_name([&](const std::string& candidate) {
    made.fd = FileDescriptor(openat(target.folder.get(), candidate.c_str(),
                                    O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    return made.fd ? 0 : errno;
  });
  if (!name) return std::unexpected(name.error());
  made.temporary = std::move(*name);
  return made;
}

// Gives the new file the old one's owner and permission bits; false when it cannot have them.
bool take_owner_and_mode(int fd, const struct stat& old) {
  struct stat now {};
  if (fchown(fd, old.st_uid, old.st_gid) != 0 &&
      (fstat(fd, &now) != 0 || now.st_uid != old.st_uid || now.st_gid != old.st_gid)) {
    return false;
  }
  return fchmod(fd, old.st_mode & 07777) == 0;
}

// Writes over the old file itself: its owner, its bits and every hard link stay.
std::expected<void, ReplaceFailure> write_in_place(const Target& target, std::string_view text,
                                                   const ReplaceOptions& options) {
  const int fd = target.existing_fd.get();
  // With the space reserved first, a full disk leaves the old text whole.
  if (!text.empty() &&
      fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(text.size())) != 0 &&
      errno != EOPNOTSUPP && errno != ENOSYS) {
    return std::unexpected(write_failure(errno));
  }
  if (int error = write_all(fd, text, 0, options); error != 0) {
    return std::unexpected(write_failure(error));
  }
  if (ftruncate(fd, static_cast<off_t>(text.size())) != 0) {
    return std::unexpected(write_failure(errno));
  }
  if (int error = sync_file(fd); error != 0) return std::unexpected(write_failure(error));
  step(options, ReplaceStep::kSynced);
  step(options, ReplaceStep::kReplaced);
  return {};
}

// Links an unnamed file into the folder as `name`; fails with EEXIST when the name is taken.
int link_unnamed(int fd, int folder, const std::string& name) {
  char proc_path[64];
  std::snprintf(proc_path, sizeof proc_path, "/proc/self/fd/%d", fd);
  if (linkat(AT_FDCWD, proc_path, folder, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
  if (errno != ENOENT) return errno;
  // /proc went since the file was made; the kernel allows this form to privileged processes.
  if (linkat(fd, "", folder, name.c_str(), AT_EMPTY_PATH) == 0) return 0;
  return errno;
}

// Puts the written and synced new file in the target's place.
int put_in_place(const Target& target, const NewFile& file, const ReplaceOptions& options) {
  const int folder = target.folder.get();
  if (file.temporary) {
    if (renameat(folder, file.temporary->c_str(), folder, target.name.c_str()) != 0) return errno;
    return 0;
  }
  if (!target.existing) {
    // A new file appears whole under its name in one step.
    const int error = link_unnamed(file.fd.get(), folder, target.name);
    if (error != EEXIST) return error;
    // Someone made the file meanwhile: it is replaced like any existing one.
  }
  // A link cannot take an existing name, and a rename needs a name to start from: the file is
  // named for the moment between the two calls.
  auto temporary = under_temporary_name(
      [&](const std::string& name) { return link_unnamed(file.fd.get(), folder, name); });
  if (!temporary) return temporary.error();
  step(options, ReplaceStep::kTemporaryNamed);
  if (renameat(folder, temporary->c_str(), folder, target.name.c_str()) != 0) {
    const int error = errno;
    unlinkat(folder, temporary->c_str(), 0);
    return error;
  }
  return 0;
}

}  // namespace

std::expected<void, ReplaceFailure> replace_file(const std::string& path, std::string_view text,
                                                 const ReplaceOptions& options) {
  auto target = open_target(path);
  if (!target) return std::unexpected(target.error());
  const bool hard_linked = target->existing && target->existing->st_nlink > 1;
  if (hard_linked) return write_in_place(*target, text, options);

  auto file = make_new_file(*target, options);
  if (!file) {
    // A folder that takes no new file still lets a writable old file be written.
    if (target->existing && (file.error() == EACCES || file.error() == EPERM)) {
      return write_in_place(*target, text, options);
    }
    return std::unexpected(open_failure(file.error()));
  }
  // A temporary name goes again on every failure; an unnamed file goes with its descriptor.
  auto drop = [&] {
    if (file->temporary) unlinkat(target->folder.get(), file->temporary->c_str(), 0);
  };
  if (target->existing && !take_owner_and_mode(file->fd.get(), *target->existing)) {
    drop();
    return write_in_place(*target, text, options);
  }
  step(options, ReplaceStep::kTemporaryOpened);
  int error = write_all(file->fd.get(), text, 0, options);
  if (error == 0) error = sync_file(file->fd.get());
  if (error != 0) {
    drop();
    return std::unexpected(write_failure(error));
  }
  step(options, ReplaceStep::kSynced);
  if (error = put_in_place(*target, *file, options); error != 0) {
    drop();
    return std::unexpected(write_failure(error));
  }
  step(options, ReplaceStep::kReplaced);
  sync_folder(target->folder.get());
  return {};
}

}  // namespace veltrane
