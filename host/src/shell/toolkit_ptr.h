// The kinds of GDK's, cairo's and WebKitGTK's own values that the holders of glib_ptr.h hold
// (their GObjects need no kind of their own).
#pragma once

#include <cairo.h>
#include <gdk/gdk.h>
#include <webkit2/webkit2.h>

#include "shell/glib_ptr.h"

namespace veltrane {

VELTRANE_GLIB_REF_KIND(WebKitUserScript, webkit_user_script_ref, webkit_user_script_unref);
VELTRANE_GLIB_REF_KIND(WebKitScriptMessageReply, webkit_script_message_reply_ref,
                       webkit_script_message_reply_unref);
VELTRANE_GLIB_REF_KIND(cairo_t, cairo_reference, cairo_destroy);
VELTRANE_GLIB_REF_KIND(cairo_surface_t, cairo_surface_reference, cairo_surface_destroy);

VELTRANE_GLIB_FREE_KIND(GdkEvent, gdk_event_free);
VELTRANE_GLIB_FREE_KIND(GdkKeymapKey, g_free);  // an array of keys GDK allocated

}  // namespace veltrane
