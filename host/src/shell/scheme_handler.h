// The "veltrane" URI scheme: every request to the application origin is answered from the
// embedded file set, off the main thread.
#pragma once

#include <webkit2/webkit2.h>

#include "core/embedded_files.h"

namespace veltrane {

// Registers the scheme of the application origin on `context` as secure and CORS-enabled and
// answers its requests from `files`, which must outlive the context.
void register_application_scheme(WebKitWebContext* context, const EmbeddedFileSet& files);

}  // namespace veltrane
