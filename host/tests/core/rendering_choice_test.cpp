#include "rendering_choice.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace veltrane {
namespace {

struct Case {
  const char* name;
  bool gpu;
  std::map<std::string, std::string> environment;
  RenderingChoice expected;
};

const EnvironmentSetting kCairo{"GSK_RENDERER", "cairo"};
const EnvironmentSetting kNoToolkitGl{"GDK_DEBUG", "gl-disable"};
const EnvironmentSetting kNoGpuBuffers{"WEBKIT_DISABLE_DMABUF_RENDERER", "1"};

RenderingChoice software(std::vector<EnvironmentSetting> environment, bool without_compositing,
                         bool keep_frame_memory = true) {
  RenderingChoice choice;
  choice.environment = std::move(environment);
  choice.paint_without_compositing = without_compositing;
  choice.keep_frame_memory = keep_frame_memory;
  return choice;
}

TEST(RenderingChoice, PlatformDefaultsWithAGpuSoftwarePathWithoutOneAndTheUsersSettingsWin) {
  const Case cases[] = {
      {"a GPU keeps every default", true, {}, RenderingChoice{}},
      {"a GPU keeps the user's renderer too, and with cairo its frame memory",
       true,
       {{"GSK_RENDERER", "cairo"}},
       software({}, false)},
      {"no GPU: cairo without GL, CPU painting without GPU buffers",
       false,
       {},
       software({kCairo, kNoToolkitGl, kNoGpuBuffers}, true)},
      {"no GPU, the user's renderer stays and GL with it",
       false,
       {{"GSK_RENDERER", "gl"}},
       software({kNoGpuBuffers}, true, false)},
      {"no GPU, the user's own cairo keeps frame memory",
       false,
       {{"GSK_RENDERER", "cairo"}},
       software({kNoGpuBuffers}, true)},
      {"no GPU, an empty renderer names none",
       false,
       {{"GSK_RENDERER", ""}},
       software({kCairo, kNoToolkitGl, kNoGpuBuffers}, true)},
      {"no GPU, the user's own toolkit switches stay",
       false,
       {{"GDK_DEBUG", "interactive"}},
       software({kCairo, kNoGpuBuffers}, true)},
      {"no GPU, compositing forced by the user keeps GPU buffers",
       false,
       {{"WEBKIT_FORCE_COMPOSITING_MODE", "1"}},
       software({kCairo, kNoToolkitGl}, false)},
      {"no GPU, the user's own GPU buffer switch stays",
       false,
       {{"WEBKIT_DISABLE_DMABUF_RENDERER", "0"}},
       software({kCairo, kNoToolkitGl}, true)},
      {"no GPU, an unrelated variable changes nothing",
       false,
       {{"GDK_BACKEND", "x11"}},
       software({kCairo, kNoToolkitGl, kNoGpuBuffers}, true)},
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
    EXPECT_EQ(choice.keep_frame_memory, c.expected.keep_frame_memory);
  }
}

}  // namespace
}  // namespace veltrane
