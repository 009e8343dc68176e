// Holders for what GLib hands over to its caller: strings to g_free and errors to
// g_error_free. GObjects have their own holder in gobject_ptr.h.
#pragma once

#include <glib.h>

#include <memory>
#include <string>
#include <utility>

namespace veltrane {

struct GFreeDeleter {
  void operator()(void* memory) const noexcept { g_free(memory); }
};

// A string that GLib allocated, such as the result of g_build_filename or g_file_get_path.
using GCharPtr = std::unique_ptr<char, GFreeDeleter>;

// The text of a GLib string, or `fallback` when it is null.
inline std::string text_of(const GCharPtr& text, std::string fallback = {}) {
  return text ? std::string(text.get()) : std::move(fallback);
}

// An error that a GLib call reports through its GError** argument:
//   GErrorPtr error;
//   if (!g_file_replace(..., error.out())) use(error.message());
class GErrorPtr {
 public:
  GErrorPtr() = default;
  GErrorPtr(const GErrorPtr&) = delete;
  GErrorPtr& operator=(const GErrorPtr&) = delete;
  GErrorPtr(GErrorPtr&& other) noexcept : error_(std::exchange(other.error_, nullptr)) {}
  GErrorPtr& operator=(GErrorPtr&& other) noexcept {
    if (this != &other) {
      reset();
      error_ = std::exchange(other.error_, nullptr);
    }
    return *this;
  }
  ~GErrorPtr() { reset(); }

  // The slot to pass to a GLib call; an error held from an earlier call is freed first, since
  // GLib must be given an empty slot.
  GError** out() {
    reset();
    return &error_;
  }

  GError* get() const { return error_; }
  explicit operator bool() const { return error_ != nullptr; }
  // The error's message; empty when no error is held.
  std::string message() const { return error_ != nullptr ? error_->message : ""; }

  void reset() { g_clear_error(&error_); }

 private:
  GError* error_ = nullptr;
};

}  // namespace veltrane
