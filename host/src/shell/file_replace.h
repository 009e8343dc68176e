// Putting a whole new text into a file so that no failure leaves a part of it behind.
#pragma once

#include <expected>
#include <functional>
#include <string>
#include <string_view>

namespace veltrane {

// The point a replace has reached; each is passed to ReplaceOptions::on_step as it is reached.
enum class ReplaceStep {
  kTemporaryOpened,  // the new file exists (unnamed, or under its temporary name)
  kWrote,            // one more part of the text is written (once per part)
  kSynced,           // every byte is on the disk
  kTemporaryNamed,   // an unnamed new file got its temporary name, the old file still in place
  kReplaced,         // the new file is in the target's place
};

struct ReplaceOptions {
  // Off: the new file is made under a temporary name, as where the file system offers no
  // unnamed temporary files.
  bool unnamed_temporary = true;
  // Called on the writing thread at each step; for tests that stop a save part-way.
  std::function<void(ReplaceStep)> on_step;
};

struct ReplaceFailure {
  enum class Stage { kOpen, kWrite } stage;
  std::string system_error;  // the system's text for what failed, in UTF-8
};

// Prefix of the temporary names that a replace may give a new file in the target's folder.
inline constexpr std::string_view kTemporaryNamePrefix = ".veltrane-save-";

// Writes `text` to the file at `path`, creating it when it does not exist. A link is followed
// and its final target written; the link stays. The new text goes to a new file in the target's
// folder, synced to the disk and only then put in the target's place in one step, so that the
// target holds its old content (or is absent) until then and the whole new text after it; a
// failure leaves no other file. A new file for an existing one takes its owner and permission
// bits. Where the new file can neither have the old one's owner nor be made in its folder, or
// where the old file has further hard links, the old file is written in place, as only that
// keeps its owner and links; the space for the text is reserved first where the file system
// can. Blocking: for a worker thread.
std::expected<void, ReplaceFailure> replace_file(const std::string& path, std::string_view text,
                                                 const ReplaceOptions& options = {});

}  // namespace veltrane
