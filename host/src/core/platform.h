// What the core needs from the desktop platform. The shell implements these with GTK and
// GIO; tests fake them. The core never calls a platform function by any other road.
#pragma once

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace veltrane {

struct FileFilter {
  std::string name;                     // display name, e.g. "XML"
  std::vector<std::string> extensions;  // without the dot, e.g. "xml"
};

struct SaveDialogOptions {
  std::optional<std::string> default_path;  // a bare name, a path, or an existing folder
  std::vector<FileFilter> filters;
};

// The native save dialog, modal on the main window. `done` runs once on the main thread with
// the chosen absolute path, or nothing when the user cancelled.
class SaveDialog {
 public:
  virtual ~SaveDialog() = default;
  virtual void choose_save_path(SaveDialogOptions options,
                                std::function<void(std::optional<std::string> path)> done) = 0;
};

// A native message box. Returns at once; the box stays up on its own.
class MessageBox {
 public:
  virtual ~MessageBox() = default;
  virtual void show_message(std::string text) = 0;
};

// Writes `text` (UTF-8, no byte-order mark) to `path`, creating or replacing the file, off the
// main thread. `done` runs once with nothing or with the exact error text:
// "failed to open file at path: <path> with error: <system error>" or
// "failed to write bytes to file at path: <path> with error: <system error>".
class TextFileWriter {
 public:
  virtual ~TextFileWriter() = default;
  virtual void write_text(std::string path, std::string text,
                          std::function<void(std::expected<void, std::string>)> done) = 0;
};

// Hands an already accepted URL to the system's default handler for its scheme.
class UrlLauncher {
 public:
  virtual ~UrlLauncher() = default;
  virtual void launch_default(std::string url) = 0;
};

// Tells a screen reader of a new status text of the page, in the words the page shows, once per
// call. Returns at once.
class StatusAnnouncer {
 public:
  virtual ~StatusAnnouncer() = default;
  virtual void announce(std::string text) = 0;
};

// Everything platform-side that the router reaches. The objects outlive the router.
struct PlatformServices {
  SaveDialog* save_dialog = nullptr;
  MessageBox* message_box = nullptr;
  TextFileWriter* text_file_writer = nullptr;
  UrlLauncher* url_launcher = nullptr;
  StatusAnnouncer* status_announcer = nullptr;
};

}  // namespace veltrane
