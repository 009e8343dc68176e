// The application context: everything the host knows before it opens a window.
#pragma once

#include <array>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "authority.h"
#include "embedded_files.h"
#include "semver.h"
#include "version.h"
#include "window_definition.h"

namespace veltrane {

struct ApplicationIdentity {
  std::string product_name;  // also the window title
  std::string version;
  std::string identifier;  // names the web view's data folder
};

struct SecurityPolicy {
  std::optional<std::string> content_security_policy;  // none: no page gets a policy
  bool isolation_layer = false;
  bool freeze_prototypes = false;
  std::vector<std::string> local_file_protocols;  // none: no file outside the set is reachable
};

struct Configuration {
  ApplicationIdentity identity;
  WindowDefinition window;  // the one window
  SecurityPolicy security;
  bool global_bridge = true;
  std::string interface_location;            // "../src", relative to host/
  std::vector<std::string> packaging_icons;  // only for installers
  nlohmann::json service_settings;           // an empty object
};

// The program's package and executable name.
inline constexpr const char* kPackageName = "veltrane-desktop";
// The application identifier: the desktop entry's and the icon's name, which GLib and GTK also
// know the program by.
inline constexpr const char* kApplicationIdentifier = "com.holvenworks.veltrane";

struct PackageInfo {
  std::string product_name;
  SemanticVersion version;
  std::string package_name;
};

// 32 x 32 pixels of 8-bit RGBA, rows from the top, referenced where the executable stores it.
struct WindowIcon {
  std::uint32_t width;
  std::uint32_t height;
  std::span<const std::uint8_t> rgba;  // width * height * 4 bytes
};

// The page scripts that publish hostBridge, in installation order: core, dialog, file system,
// link opener.
using BridgeScripts = std::array<std::string_view, 4>;

class ApplicationContext {
 public:
  ApplicationContext(Configuration configuration, PackageInfo package_info, WindowIcon icon,
                     CommandAuthority authority, EmbeddedFileSet files, BridgeScripts scripts);
  ApplicationContext(ApplicationContext&&) = default;
  ApplicationContext& operator=(ApplicationContext&&) = default;

  const Configuration& configuration() const { return configuration_; }
  const ApplicationIdentity& identity() const { return configuration_.identity; }
  const WindowDefinition& window() const { return configuration_.window; }
  const SecurityPolicy& security() const { return configuration_.security; }
  const PackageInfo& package_info() const { return package_info_; }
  const WindowIcon& default_icon() const { return icon_; }
  const CommandAuthority& authority() const { return authority_; }
  const EmbeddedFileSet& files() const { return files_; }
  const BridgeScripts& bridge_scripts() const { return scripts_; }

 private:
  Configuration configuration_;
  PackageInfo package_info_;
  WindowIcon icon_;
  CommandAuthority authority_;
  EmbeddedFileSet files_;
  BridgeScripts scripts_;
};

// The compiled-in texts that can fail to parse; tests replace them to prove the failures.
struct ContextSource {
  std::string_view version_text = kVersionText;
  std::string_view window_pattern = "main";
};

// Builds the context around `files`; a fatal failure (exit 101) when the version text does
// not parse or a window pattern does not compile.
ApplicationContext build_application_context(EmbeddedFileSet files);
ApplicationContext build_application_context(EmbeddedFileSet files, const ContextSource& source);

}  // namespace veltrane
