#include "shell/web_view.h"

#include <memory>

#include "shell/application_origin.h"
#include "shell/bridge_handler.h"
#include "shell/glib_ptr.h"
#include "shell/navigation_policy.h"
#include "shell/rendering.h"
#include "shell/scheme_handler.h"
#include "shell/toolkit_ptr.h"

namespace veltrane {
namespace {

inline constexpr const char* kStartUrlKey = "veltrane-start-url";
inline constexpr const char* kTabRoundKey = "veltrane-tab-round";

GRefPtr<WebKitUserContentManager> page_scripts(const std::vector<std::string_view>& scripts) {
  auto manager = GRefPtr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
  for (std::string_view source : scripts) {
    std::string text(source);
    auto script = GRefPtr<WebKitUserScript>::adopt(
        webkit_user_script_new(text.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
    webkit_user_content_manager_add_script(manager.get(), script.get());
  }
  return manager;
}

GRefPtr<WebKitSettings> view_settings(const WindowDefinition& window,
                                      const RenderingChoice& rendering) {
  auto settings = GRefPtr<WebKitSettings>::adopt(webkit_settings_new());
  webkit_settings_set_enable_javascript(settings.get(), !window.scripts_disabled);
  webkit_settings_set_enable_developer_extras(settings.get(), window.devtools.value_or(false));
  if (window.user_agent) webkit_settings_set_user_agent(settings.get(), window.user_agent->c_str());
  apply_painting_policy(settings.get(), rendering);
  return settings;
}

void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason, gpointer) {
  // The page is the whole program; bring it back rather than leave an empty window. What the
  // page held is gone with the process, and the query tells the new page so, to tell the user.
  const char* start = static_cast<const char*>(g_object_get_data(G_OBJECT(view), kStartUrlKey));
  if (start != nullptr) webkit_web_view_load_uri(view, restarted_page_url(start).c_str());
}

// The Tab round. Tab past the page's last control (or Shift+Tab before its first) makes WebKit
// hand the focus to the window, with no element of the page focused any more, and pass the key
// itself on to the window as well. The window holds no other control, so it would give the focus
// straight back to the web view itself: a Tab stop of its own, which a screen reader announces as
// the bare view. Instead the view keeps the focus and the page gets the key once more: with
// nothing focused, the page's own order goes on at its first control (or, backwards, at its last),
// as a browser's tab goes round its page.
// Answers: WebKitGTK's GTK 3 view, which hands the focus out at either end of its page, and GTK
// 3.24's window, which hands it straight back to the view; seen with WebKitGTK 2.50 (Debian 12)
// and 2.54 (Debian 13). Can go once WebKitGTK keeps Tab inside a page that holds the window's
// only controls: the Tab walks of the keyboard test (page_keyboard_test.cpp) and of the
// accessibility test (tests/desktop/program-accessibility.test.js) then pass without it.
struct TabRound {
  guint32 last_key_time = 0;  // of the user's last key press in the view
  bool sent = false;          // a key went to the page again for that press
};

TabRound& tab_round_of(GtkWidget* view) {
  auto* round = static_cast<TabRound*>(g_object_get_data(G_OBJECT(view), kTabRoundKey));
  if (round == nullptr) {
    round = new TabRound;
    g_object_set_data_full(G_OBJECT(view), kTabRoundKey, round,
                           [](gpointer data) { delete static_cast<TabRound*>(data); });
  }
  return *round;
}

void send_tab(GtkWidget* view, bool backward) {
  GdkWindow* window = gtk_widget_get_window(view);
  if (window == nullptr) return;
  GdkDisplay* display = gdk_window_get_display(window);
  GUniquePtr<GdkKeymapKey> keys;
  gint count = 0;
  guint16 keycode = 0;
  if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), GDK_KEY_Tab,
                                        keys.out(), &count) &&
      count > 0) {
    keycode = static_cast<guint16>(keys.get()[0].keycode);
  }
  for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
    GUniquePtr<GdkEvent> event(gdk_event_new(type));
    // The event's own reference, which it drops when it is freed.
    event->key.window = GDK_WINDOW(g_object_ref(window));
    event->key.send_event = TRUE;
    event->key.time = GDK_CURRENT_TIME;
    event->key.state = backward ? GDK_SHIFT_MASK : 0;
    event->key.keyval = backward ? GDK_KEY_ISO_Left_Tab : GDK_KEY_Tab;
    event->key.hardware_keycode = keycode;
    gdk_event_set_device(event.get(), gdk_seat_get_keyboard(gdk_display_get_default_seat(display)));
    gtk_widget_event(view, event.get());
  }
}

// A key to send once the view's own handling is over, unless the view is gone by then.
struct TabSend {
  TabSend(GtkWidget* widget, bool backward_key) : backward(backward_key) {
    g_weak_ref_init(&view, widget);
  }
  TabSend(const TabSend&) = delete;
  TabSend& operator=(const TabSend&) = delete;
  ~TabSend() { g_weak_ref_clear(&view); }
  GWeakRef view;
  bool backward;
};

gboolean send_tab_later(gpointer data) {
  std::unique_ptr<TabSend> send(static_cast<TabSend*>(data));
  if (auto view = GRefPtr<GtkWidget>::adopt(static_cast<GtkWidget*>(g_weak_ref_get(&send->view)))) {
    send_tab(view.get(), send->backward);
  }
  return G_SOURCE_REMOVE;
}

gboolean on_window_focus(GtkWidget* window, GtkDirectionType direction, gpointer data) {
  auto* view = static_cast<GtkWidget*>(data);
  if (direction != GTK_DIR_TAB_FORWARD && direction != GTK_DIR_TAB_BACKWARD) return FALSE;
  if (gtk_window_get_focus(GTK_WINDOW(window)) != view) return FALSE;
  // One key comes round once: WebKit reports the same press twice (handing the focus on, then
  // passing the key on), and a page without a single control hands the focus back at once after
  // the key sent for it; the view then keeps the focus until the user's next key.
  TabRound& round = tab_round_of(view);
  if (!round.sent) {
    round.sent = true;
    g_idle_add(send_tab_later, new TabSend(view, direction == GTK_DIR_TAB_BACKWARD));
  }
  return TRUE;
}

gboolean on_key_press(GtkWidget* view, GdkEventKey* event, gpointer) {
  // WebKit passes a key the page left alone on as a copy of the press, with the same time.
  TabRound& round = tab_round_of(view);
  if (!event->send_event && event->time != round.last_key_time) {
    round.last_key_time = event->time;
    round.sent = false;
  }
  return FALSE;
}

void stop_tab_round(GtkWidget* window, GtkWidget* view) {
  g_signal_handlers_disconnect_by_func(window, reinterpret_cast<gpointer>(on_window_focus), view);
}

void on_hierarchy_changed(GtkWidget* view, GtkWidget* previous_toplevel, gpointer) {
  if (previous_toplevel != nullptr && GTK_IS_WINDOW(previous_toplevel)) {
    stop_tab_round(previous_toplevel, view);
  }
  GtkWidget* toplevel = gtk_widget_get_toplevel(view);
  if (toplevel != view && GTK_IS_WINDOW(toplevel)) {
    stop_tab_round(toplevel, view);  // the view is told more than once of the same window
    g_signal_connect_object(toplevel, "focus", G_CALLBACK(on_window_focus), view,
                            static_cast<GConnectFlags>(0));
  }
}

// The view's own accessible object stands for the page where the focus rests on the view rather
// than on an element in it (as when the window becomes active): it carries the page's title.
// Answers: WebKitGTK's GTK 3 view, whose accessible object (a filler) does not carry the page's
// title, so a screen reader cannot say which page the focus is on when the window becomes active;
// seen with WebKitGTK 2.50 and 2.54 on GTK 3.24. Can go once WebKitGTK names that object after
// the page: the accessibility test's "filler: <title>" on activation then holds without it.
void on_title_changed(WebKitWebView* view, GParamSpec*, gpointer) {
  const char* title = webkit_web_view_get_title(view);
  if (title == nullptr || *title == '\0') return;
  if (AtkObject* accessible = gtk_widget_get_accessible(GTK_WIDGET(view))) {
    atk_object_set_name(accessible, title);
  }
}

}  // namespace

DataFolders web_view_data_folders(std::string_view identifier) {
  std::string name(identifier);
  GCharPtr data(g_build_filename(g_get_user_data_dir(), name.c_str(), nullptr));
  GCharPtr cache(g_build_filename(g_get_user_cache_dir(), name.c_str(), nullptr));
  return DataFolders{data.get(), cache.get()};
}

std::string restarted_page_url(std::string_view start_url) {
  std::string url(start_url.substr(0, start_url.find_first_of("?#")));
  return url + "?" + std::string(kRestartedPageQuery);
}

WebKitWebView* create_web_view(const WebViewSetup& setup) {
  auto data = GRefPtr<WebKitWebsiteDataManager>::adopt(webkit_website_data_manager_new(
      "base-data-directory", setup.folders.data.c_str(), "base-cache-directory",
      setup.folders.cache.c_str(), nullptr));
  auto context = GRefPtr<WebKitWebContext>::adopt(
      webkit_web_context_new_with_website_data_manager(data.get()));
  // The page runs in WebKit's sandbox: its process sees the system's libraries and the data
  // folders above, never the user's files. The GTK 3 API leaves it off unless asked, and only
  // before the first web process starts.
  webkit_web_context_set_sandbox_enabled(context.get(), TRUE);
  register_application_scheme(context.get(), *setup.files);
  auto manager = page_scripts(setup.page_scripts);
  auto settings = view_settings(*setup.window, setup.rendering);

  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context.get(),
                                            "user-content-manager", manager.get(), "settings",
                                            settings.get(), nullptr));
  connect_bridge_handler(view, *setup.router, setup.window->label, setup.webview_label);
  connect_navigation_policy(view, setup.url_scope, setup.launcher);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), nullptr);
  g_signal_connect(view, "hierarchy-changed", G_CALLBACK(on_hierarchy_changed), nullptr);
  g_signal_connect(view, "key-press-event", G_CALLBACK(on_key_press), nullptr);
  g_signal_connect(view, "notify::title", G_CALLBACK(on_title_changed), nullptr);
  return view;
}

void load_start_page(WebKitWebView* view, std::string_view start_page) {
  std::string url = application_url(start_page);
  g_object_set_data_full(G_OBJECT(view), kStartUrlKey, g_strdup(url.c_str()), free_notify<char>);
  webkit_web_view_load_uri(view, url.c_str());
}

}  // namespace veltrane
