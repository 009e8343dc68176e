// The main window's settings. Every member starts at the shell's default value.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace veltrane {

struct LogicalSize {
  double width = 0;
  double height = 0;
  friend bool operator==(const LogicalSize&, const LogicalSize&) = default;
};

// The defaulted == compares x and y exactly, as LogicalSize does; both start at 0.
struct LogicalPosition {
  double x = 0;
  double y = 0;
  friend bool operator==(const LogicalPosition&, const LogicalPosition&) = default;
};

// One byte per channel, so each is 0 to 255, and all four are 0 by default; unlike the two structs
// above it has no ==.
struct Rgba {
  std::uint8_t r = 0, g = 0, b = 0, a = 0;
};

// With std::optional in WindowDefinition::theme, these two values plus the empty state give three
// choices.
enum class ColorTheme { kLight, kDark };
enum class TitleBarStyle { kVisible, kTransparent, kOverlay };
enum class ScrollBarStyle { kDefault, kFluentOverlay };

// An aggregate: a default-constructed one holds exactly the initialisers written here, and every
// std::optional member starts empty, meaning the setting was not given.
struct WindowDefinition {
  std::string label;
  bool create_at_start = true;
  std::string start_page;  // relative to the application origin
  std::optional<std::string> user_agent;
  bool file_drop_handling = true;
  bool center = false;
  std::optional<LogicalPosition> position;
  // Width 800 and height 600, in that order, since LogicalSize lists width first.
  LogicalSize inner_size{800, 600};
  std::optional<LogicalSize> min_inner_size;
  std::optional<LogicalSize> max_inner_size;
  std::optional<LogicalSize> keep_inside_monitor;  // margin; none: not enforced
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  std::string title;
  bool fullscreen = false;
  bool focus_when_created = true;
  bool focusable = true;
  bool transparent = false;
  bool maximized = false;
  bool visible = true;
  bool decorations = true;
  bool always_below = false;
  bool always_above = false;
  bool visible_on_all_workspaces = false;
  bool content_protected = false;
  bool hidden_from_taskbar = false;
  std::optional<std::string> window_class_name;
  std::optional<ColorTheme> theme;  // none: the system's
  TitleBarStyle title_bar_style = TitleBarStyle::kVisible;
  std::optional<LogicalPosition> window_buttons_position;
  bool hidden_title = false;
  bool accept_first_mouse = false;
  std::optional<std::string> tabbing_identifier;
  std::optional<std::string> browser_arguments;
  bool shadow = true;
  std::optional<std::vector<std::string>> window_effects;
  bool private_browsing = false;
  std::optional<std::string> parent;
  std::optional<std::string> proxy_url;
  bool zoom_hotkeys = false;
  bool browser_extensions = false;
  bool secure_origin_scheme = false;
  // Three states, unlike the plain bools: unset, true or false, so an unset value can be told
  // apart from an explicit false.
  std::optional<bool> devtools;
  std::optional<Rgba> background_color;
  std::optional<bool> background_throttling;
  bool scripts_disabled = false;
  bool link_previews = true;
  bool no_input_accessory_view = false;
  std::optional<std::string> data_folder;
  // When present, always exactly 16 bytes, fixed by std::array.
  std::optional<std::array<std::uint8_t, 16>> data_store_identifier;
  ScrollBarStyle scroll_bar_style = ScrollBarStyle::kDefault;
  std::optional<std::string> activity_name;
  std::optional<std::string> created_by_activity_name;
  std::optional<std::string> requested_by_scene_identifier;
  bool form_autofill = true;
};

}  // namespace veltrane
