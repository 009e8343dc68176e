// The file write scope: the paths the text-file writer may write in this process.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "permission_table.h"

namespace veltrane {

class FileWriteScope {
 public:
  // `fs_scope` is the permission table's global "fs" scope (nullptr: none); it must outlive
  // this object. Its "path" entries are glob patterns over absolute paths.
  explicit FileWriteScope(const ScopeLists* fs_scope = nullptr);

  // Admits exactly the one file `path`.
  void allow_exact(std::string_view path);
  // Admits exactly `path`, a path the save dialog returned, whatever its bytes, and gives the
  // text the page gets for it: `path` itself when it is UTF-8, else `path` with each invalid
  // sequence replaced by U+FFFD. A write to that text goes to `path` (see file_for); of two
  // chosen paths with the same text, the later one.
  std::string allow_chosen(std::string_view path);
  // The file that a write to `path` (as the page sends it) names: the chosen file that the page
  // knows by the text `path`, else `path` itself.
  std::string file_for(std::string_view path) const;

  // Refuses exactly the one file `path`, whatever allows it.
  void deny_exact(std::string_view path);

  // True when neither list denies `path` and one of them allows it. Paths are compared with
  // empty and "." parts dropped, so "/a/./b" and "/a//b" are both "/a/b"; ".." is kept.
  bool is_allowed(std::string_view path) const;

 private:
  const ScopeLists* fs_scope_;
  mutable std::mutex mutex_;
  std::vector<std::string> allowed_;
  std::vector<std::string> denied_;
  std::map<std::string, std::string> chosen_by_text_;  // page text -> chosen bytes, not UTF-8
};

}  // namespace veltrane
