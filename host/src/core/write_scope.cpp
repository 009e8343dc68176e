#include "write_scope.h"

#include <algorithm>

#include "percent_decoding.h"
#include "scope_patterns.h"

namespace veltrane {
namespace {

// Drops empty and "." parts, which name the same file to the kernel. ".." stays: through a
// symbolic link "a/link/../b" need not be "a/b", so folding it could admit another file.
std::string normal_form(std::string_view path) {
  std::string normal = path.starts_with('/') ? "/" : "";
  std::size_t start = 0;
  while (start < path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(start, end - start);
    if (!part.empty() && part != ".") {
      if (!normal.empty() && normal.back() != '/') normal += '/';
      normal += part;
    }
    start = end + 1;
  }
  if (path.ends_with('/') && !normal.ends_with('/')) normal += '/';
  return normal;
}

bool contains(const std::vector<std::string>& list, const std::string& path) {
  return std::find(list.begin(), list.end(), path) != list.end();
}

}  // namespace

FileWriteScope::FileWriteScope(const ScopeLists* fs_scope) : fs_scope_(fs_scope) {}

void FileWriteScope::allow_exact(std::string_view path) {
  std::string normal = normal_form(path);
  std::lock_guard lock(mutex_);
  if (!contains(allowed_, normal)) allowed_.push_back(std::move(normal));
}

std::string FileWriteScope::allow_chosen(std::string_view path) {
  std::string text = repair_utf8(path);
  std::string normal = normal_form(path);
  std::lock_guard lock(mutex_);
  if (!contains(allowed_, normal)) allowed_.push_back(normal);
  // A UTF-8 path is its own text; it takes the text back from an earlier choice that shared it.
  if (text == path) {
    chosen_by_text_.erase(normal_form(text));
  } else {
    chosen_by_text_[normal_form(text)] = std::string(path);
  }
  return text;
}

std::string FileWriteScope::file_for(std::string_view path) const {
  std::lock_guard lock(mutex_);
  const auto chosen = chosen_by_text_.find(normal_form(path));
  return chosen != chosen_by_text_.end() ? chosen->second : std::string(path);
}

void FileWriteScope::deny_exact(std::string_view path) {
  std::string normal = normal_form(path);
  std::lock_guard lock(mutex_);
  if (!contains(denied_, normal)) denied_.push_back(std::move(normal));
}

bool FileWriteScope::is_allowed(std::string_view path) const {
  if (path.empty()) return false;
  const std::string normal = normal_form(path);
  if (fs_scope_ != nullptr && any_scope_pattern(fs_scope_->denied, "path", normal)) return false;
  std::lock_guard lock(mutex_);
  if (contains(denied_, normal)) return false;
  if (contains(allowed_, normal)) return true;
  return fs_scope_ != nullptr && any_scope_pattern(fs_scope_->allowed, "path", normal);
}

}  // namespace veltrane
