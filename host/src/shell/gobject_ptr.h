// Owns one reference to a GObject and drops it when it goes out of scope.
#pragma once

#include <glib-object.h>

#include <utility>

namespace veltrane {

template <typename T>
class GObjectPtr {
 public:
  GObjectPtr() = default;
  GObjectPtr(const GObjectPtr&) = delete;
  GObjectPtr& operator=(const GObjectPtr&) = delete;
  GObjectPtr(GObjectPtr&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  GObjectPtr& operator=(GObjectPtr&& other) noexcept {
    if (this != &other) reset(std::exchange(other.object_, nullptr));
    return *this;
  }
  ~GObjectPtr() { reset(); }

  // Takes over a full reference, such as the one a *_new() function returns for a
  // non-floating object.
  static GObjectPtr adopt(T* object) { return GObjectPtr(object); }

  // Takes a reference of its own: sinks a floating reference, adds one otherwise.
  static GObjectPtr sink(T* object) {
    if (object != nullptr) g_object_ref_sink(object);
    return GObjectPtr(object);
  }

  T* get() const { return object_; }
  T* operator->() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }

  void reset(T* object = nullptr) {
    T* old = std::exchange(object_, object);
    if (old != nullptr) g_object_unref(old);
  }

 private:
  explicit GObjectPtr(T* object) : object_(object) {}
  T* object_ = nullptr;
};

}  // namespace veltrane
