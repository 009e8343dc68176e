// The page scripts that the host's services install beside the bridge scripts: the external
// link interception and the replaced window.alert and window.confirm.
#pragma once

#include <string_view>

namespace veltrane {

// Hands a click on an outside link that opens a new window (or is Ctrl/Shift-clicked) to the
// link opener instead of the web view.
extern const std::string_view kLinkInterceptionScript;

// window.alert shows a native message box and returns at once; window.confirm sends a request
// that the permission table does not grant and answers false.
extern const std::string_view kReplacedDialogsScript;

}  // namespace veltrane
