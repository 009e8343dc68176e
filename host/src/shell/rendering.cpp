/*
 * Decides how the web view paints on this machine and applies the decision. A readable and
 * writable render node under /dev/dri, together with the current environment, goes to
 * choose_rendering. The chosen variables are then set, each name recorded once for
 * rendering_variables_set, and WebKit's hardware acceleration is turned off where the choice asks.
 */
#include "shell/rendering.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>

namespace veltrane {
namespace {

// Created on first use. Each name appears once, in the order it was first set.
std::vector<std::string>& variables_set() {
  static std::vector<std::string> names;
  return names;
}

}  // namespace

bool gpu_render_node_available() {
  std::error_code error;
  // With the error_code overload, a missing or unreadable /dev/dri yields no entries instead of
  // throwing, so the answer is false.
  for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", error)) {
    const std::string path = entry.path().string();
    if (entry.path().filename().string().starts_with("renderD") &&
        access(path.c_str(), R_OK | W_OK) == 0) {
      return true;
    }
  }
  return false;
}

RenderingChoice rendering_for_this_machine() {
  return choose_rendering(gpu_render_node_available(),
                          [](std::string_view name) -> std::optional<std::string> {
                            // g_getenv needs a null-ended string, which a string_view need not be.
                            const char* value = g_getenv(std::string(name).c_str());
                            if (value == nullptr) return std::nullopt;
                            return std::string(value);
                          });
}

void apply_rendering_environment(const RenderingChoice& choice) {
  // The choice holds only variables the user left unset or empty, so an empty one is replaced.
  for (const EnvironmentSetting& setting : choice.environment) {
    g_setenv(setting.name.c_str(), setting.value.c_str(), /*overwrite=*/TRUE);
    std::vector<std::string>& names = variables_set();
    // A name set again is not added a second time.
    if (std::find(names.begin(), names.end(), setting.name) == names.end()) {
      names.push_back(setting.name);
    }
  }
}

const std::vector<std::string>& rendering_variables_set() { return variables_set(); }

void apply_painting_policy(WebKitSettings* settings, const RenderingChoice& choice) {
  // Only ever turns acceleration off; otherwise the setting is left as it was.
  if (choice.paint_without_compositing) {
    webkit_settings_set_hardware_acceleration_policy(settings,
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
}

}  // namespace veltrane
