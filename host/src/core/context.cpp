#include "context.h"

#include "core_assets.h"
#include "fatal.h"

namespace veltrane {

ApplicationContext::ApplicationContext(Configuration configuration, PackageInfo package_info,
                                       WindowIcon icon, CommandAuthority authority,
                                       EmbeddedFileSet files, BridgeScripts scripts)
    : configuration_(std::move(configuration)),
      package_info_(std::move(package_info)),
      icon_(icon),
      authority_(std::move(authority)),
      files_(std::move(files)),
      scripts_(scripts) {}

ApplicationContext build_application_context(EmbeddedFileSet files) {
  return build_application_context(std::move(files), ContextSource{});
}

ApplicationContext build_application_context(EmbeddedFileSet files, const ContextSource& source) {
  // The identity: product name, version text and application identifier.
  Configuration configuration;
  configuration.identity = {"Veltrane Desktop", std::string(source.version_text),
                            kApplicationIdentifier};

  // The one window: label, start page and title; every other setting keeps its default.
  WindowDefinition& window = configuration.window;
  window.label = "main";
  window.start_page = "index.html";
  window.title = configuration.identity.product_name;

  // The rest of the configuration.
  configuration.security = SecurityPolicy{};
  configuration.global_bridge = true;
  configuration.interface_location = "../src";
  configuration.packaging_icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                                   "icons/icon.icns", "icons/icon.ico"};
  configuration.service_settings = nlohmann::json::object();

  // The package information, with the identity's version parsed.
  auto version = parse_semantic_version(configuration.identity.version);
  if (!version) fatal_failure_at(kContextBuildLocation, version.error());
  PackageInfo package_info{configuration.identity.product_name, std::move(*version), kPackageName};

  // The permission catalogue, the table of the main window's grants and the command authority
  // that checks calls against both.
  PermissionCatalogue catalogue = build_permission_catalogue();
  auto table = build_permission_table(catalogue, main_window_grants(), source.window_pattern);
  if (!table) fatal_failure_at(kContextBuildLocation, table.error());
  CommandAuthority authority(std::move(catalogue), std::move(*table));

  // The context: the configuration, the package information, the window icon and the bridge
  // scripts compiled into the core, the authority, and the caller's embedded file set moved in.
  using core_assets::text;
  const BridgeScripts scripts = {text(veltrane_core_asset_1, veltrane_core_asset_1_end),
                                 text(veltrane_core_asset_2, veltrane_core_asset_2_end),
                                 text(veltrane_core_asset_3, veltrane_core_asset_3_end),
                                 text(veltrane_core_asset_4, veltrane_core_asset_4_end)};
  return ApplicationContext(std::move(configuration), std::move(package_info),
                            WindowIcon{32, 32, core_assets::icon_rgba()}, std::move(authority),
                            std::move(files), scripts);
}

}  // namespace veltrane
