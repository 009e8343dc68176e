// The application's own commands (names without "plugin:").
#pragma once

#include <cstddef>

#include "invocation.h"
#include "platform.h"

namespace veltrane {

// The longest status text, in bytes, that "announce_status" takes: the page's status texts are
// one or two sentences.
inline constexpr std::size_t kMaxAnnouncedStatusBytes = 1024;

// Handles `call` when it names an own command, answering through `reply`, and returns true;
// returns false (without answering) for any other name. The own commands:
// "greet" {name}: answers a greeting;
// "announce_status" {text}: hands a status text of the page, not empty and at most
// kMaxAnnouncedStatusBytes long, to the services' status announcer and answers null; without
// an announcer it is refused as not implemented by this host.
bool dispatch_own_command(const Invocation& call, const PlatformServices& services,
                          const ReplyPtr& reply);

}  // namespace veltrane
