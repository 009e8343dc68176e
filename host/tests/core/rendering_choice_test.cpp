#include "rendering_choice.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

namespace veltrane {
namespace {

struct Case {
  const char* name;
  bool gpu;
  std::map<std::string, std::string> environment;
  RenderingChoice expected;
};

RenderingChoice software(std::optional<std::string> renderer, bool without_compositing,
                         bool keep_frame_memory = true) {
  RenderingChoice choice;
  choice.toolkit_renderer = std::move(renderer);
  choice.paint_without_compositing = without_compositing;
  choice.keep_frame_memory = keep_frame_memory;
  return choice;
}

TEST(RenderingChoice, PlatformDefaultsWithAGpuSoftwarePathWithoutOneAndTheUsersSettingsWin) {
  const Case cases[] = {
      {"a GPU keeps every default", true, {}, RenderingChoice{}},
      {"a GPU keeps the user's renderer too", true, {{"GSK_RENDERER", "cairo"}}, {}},
      {"no GPU: cairo, CPU painting", false, {}, software("cairo", true)},
      {"no GPU, the user's renderer stays",
       false,
       {{"GSK_RENDERER", "gl"}},
       software(std::nullopt, true, false)},
      {"no GPU, the user's own cairo keeps frame memory",
       false,
       {{"GSK_RENDERER", "cairo"}},
       software(std::nullopt, true)},
      {"no GPU, an empty renderer names none",
       false,
       {{"GSK_RENDERER", ""}},
       software("cairo", true)},
      {"no GPU, compositing forced by the user",
       false,
       {{"WEBKIT_FORCE_COMPOSITING_MODE", "1"}},
       software("cairo", false)},
      {"no GPU, an unrelated variable changes nothing",
       false,
       {{"GDK_BACKEND", "x11"}},
       software("cairo", true)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RenderingChoice choice =
        choose_rendering(c.gpu, [&](std::string_view name) -> std::optional<std::string> {
          auto found = c.environment.find(std::string(name));
          if (found == c.environment.end()) return std::nullopt;
          return found->second;
        });
    EXPECT_EQ(choice.toolkit_renderer, c.expected.toolkit_renderer);
    EXPECT_EQ(choice.paint_without_compositing, c.expected.paint_without_compositing);
    EXPECT_EQ(choice.keep_frame_memory, c.expected.keep_frame_memory);
  }
}

}  // namespace
}  // namespace veltrane
