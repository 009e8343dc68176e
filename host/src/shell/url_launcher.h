// The link opener's last step: hands an accepted URL to the system's default handler.
#pragma once

#include <gio/gio.h>

#include "core/platform.h"
#include "shell/glib_ptr.h"

namespace veltrane {

// How the system's handlers are started: with the user's environment, without the variables this
// program set for its own drawing.
GRefPtr<GAppLaunchContext> handler_launch_context();

class GioUrlLauncher final : public UrlLauncher {
 public:
  void launch_default(std::string url) override;
};

}  // namespace veltrane
