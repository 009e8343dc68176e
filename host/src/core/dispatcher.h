// The application's own commands (names without "plugin:").
#pragma once

#include "invocation.h"

namespace veltrane {

// Handles `call` when it names an own command, answering through `reply`, and returns true;
// returns false (without answering) for any other name.
bool dispatch_own_command(const Invocation& call, const ReplyPtr& reply);

}  // namespace veltrane
