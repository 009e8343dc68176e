// The check for the web view's runtime (WebKitGTK's helper processes) and the dialog shown
// when it is missing.
#pragma once

#include <string>

namespace veltrane {

// Where the user can get the runtime; shown and opened from the dialog.
inline constexpr const char* kRuntimeDownloadUrl = "https://webkitgtk.org/";

// Names a folder to look in instead of the library's own, so the missing runtime can be tried
// out (and tested) on a machine that has it.
inline constexpr const char* kHelperFolderVariable = "VELTRANE_WEBKIT_HELPER_DIR";

// The folder that holds WebKitWebProcess and WebKitNetworkProcess: the variable above when it
// is set, else "webkit2gtk-4.1" beside the loaded WebKitGTK library, else the folder found when
// the program was built.
std::string webview_helper_folder();

// True when both helper processes are executables in `folder`.
bool webview_runtime_available(const std::string& folder);

// The dialog's text: three paragraphs, an empty line between them, a line break at the end;
// `link` is the download address as Pango markup.
std::string missing_runtime_text(const std::string& link);

// Shows the modal error dialog and returns when the user has dismissed it (OK, Escape or the
// close box). A click on the link opens it in the system's handler; the dialog stays.
void show_missing_runtime_dialog();

}  // namespace veltrane
