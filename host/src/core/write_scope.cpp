#include "write_scope.h"

#include <algorithm>
#include <filesystem>

#include "scope_patterns.h"

namespace veltrane {
namespace {

std::string normal_form(std::string_view path) {
  return std::filesystem::path(path).lexically_normal().string();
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
