// The link opener's last step: hands an accepted URL to the system's default handler.
#pragma once

#include "core/platform.h"

namespace veltrane {

class GioUrlLauncher final : public UrlLauncher {
 public:
  void launch_default(std::string url) override;
};

}  // namespace veltrane
