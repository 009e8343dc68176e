/*
 * Runs choose_rendering over a table of cases. Each case supplies whether a GPU is present and a
 * lookup into the user's environment; the result is the environment settings to add and whether to
 * paint without compositing. With a GPU the result is always the default. Without one, a setting
 * is added only when the user has not set it to a non-empty value. A user's compositing switch or
 * GPU buffer switch suppresses both additions, while a user's device setting suppresses only the
 * device addition.
 */
#include "rendering_choice.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace veltrane {
namespace {

// One table row: a label, GPU presence, the user's environment and the expected choice.
struct Case {
  const char* name;
  bool gpu;
  std::map<std::string, std::string> environment;
  RenderingChoice expected;
};

// The two settings a software path may add, in this order. Vector comparison below is
// order-sensitive.
const EnvironmentSetting kNoGpuBuffers{"WEBKIT_DISABLE_DMABUF_RENDERER", "1"};
const EnvironmentSetting kNoGpuDevice{"WEBKIT_WEB_RENDER_DEVICE_FILE", "/dev/null"};

// Builds the expected result for a no-GPU row.
RenderingChoice software(std::vector<EnvironmentSetting> environment, bool without_compositing) {
  RenderingChoice choice;
  choice.environment = std::move(environment);
  choice.paint_without_compositing = without_compositing;
  return choice;
}

TEST(RenderingChoice, PlatformDefaultsWithAGpuSoftwarePathWithoutOneAndTheUsersSettingsWin) {
  const Case cases[] = {
      {"a GPU keeps every default", true, {}, RenderingChoice{}},
      {"a GPU keeps the defaults whatever the user set",
       true,
       {{"WEBKIT_DISABLE_DMABUF_RENDERER", "1"}},
       RenderingChoice{}},
      {"no GPU: CPU painting without GPU buffers or a GPU device",
       false,
       {},
       software({kNoGpuBuffers, kNoGpuDevice}, true)},
      {"no GPU, compositing forced by the user keeps GPU buffers",
       false,
       {{"WEBKIT_FORCE_COMPOSITING_MODE", "1"}},
       software({}, false)},
      {"no GPU, an empty compositing switch names none",
       false,
       {{"WEBKIT_FORCE_COMPOSITING_MODE", ""}},
       software({kNoGpuBuffers, kNoGpuDevice}, true)},
      {"no GPU, the user's own GPU buffer switch stays",
       false,
       {{"WEBKIT_DISABLE_DMABUF_RENDERER", "0"}},
       software({}, true)},
      {"no GPU, an empty GPU buffer switch is replaced",
       false,
       {{"WEBKIT_DISABLE_DMABUF_RENDERER", ""}},
       software({kNoGpuBuffers, kNoGpuDevice}, true)},
      {"no GPU, the user's own GPU device stays",
       false,
       {{"WEBKIT_WEB_RENDER_DEVICE_FILE", "/dev/dri/renderD129"}},
       software({kNoGpuBuffers}, true)},
      {"no GPU, an empty GPU device is replaced",
       false,
       {{"WEBKIT_WEB_RENDER_DEVICE_FILE", ""}},
       software({kNoGpuBuffers, kNoGpuDevice}, true)},
      {"no GPU, the user's GPU buffers keep the device lookup",
       false,
       {{"WEBKIT_DISABLE_DMABUF_RENDERER", "0"}, {"WEBKIT_WEB_RENDER_DEVICE_FILE", ""}},
       software({}, true)},
      {"no GPU, an unrelated variable changes nothing",
       false,
       {{"GDK_BACKEND", "x11"}},
       software({kNoGpuBuffers, kNoGpuDevice}, true)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RenderingChoice choice =
        choose_rendering(c.gpu, [&](std::string_view name) -> std::optional<std::string> {
          auto found = c.environment.find(std::string(name));
          if (found == c.environment.end()) return std::nullopt;
          return found->second;
        });
    EXPECT_EQ(choice.environment, c.expected.environment);
    EXPECT_EQ(choice.paint_without_compositing, c.expected.paint_without_compositing);
  }
}

}  // namespace
}  // namespace veltrane
