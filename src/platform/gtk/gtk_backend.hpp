// The GTK 3 + WebKitGTK window backend: internal declarations shared by its source files.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "backend.hpp"
#include "guard.hpp"
#include "reply_bodies.hpp"

#ifndef KESTRIN_TEST_BUILD
#define KESTRIN_TEST_BUILD 0
#endif

namespace kestrin::platform::gtk {

struct GObjectUnref {
  void operator()(gpointer object) const {
    if (object != nullptr) g_object_unref(object);
  }
};
/// Owns one reference of a GObject.
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

/// State the bridge's signal handler reads; owned by the backend, outlives the web view.
struct BridgeState {
  WebKitWebView* view = nullptr;
  ShellOrigin origin;
  const InvocationHandler* on_invoke = nullptr;
  const std::function<void()>* on_page_gone = nullptr;
  /// Given only to the bridge script of the top frame; messages without it are refused.
  std::string frame_token;
  /// The page to load again after the web process ended (the start page).
  std::string start_url;
  /// Large reply bodies waiting for the page to read them through the shell's scheme.
  ReplyBodies bodies;
  /// The timer that drops bodies nobody read; 0 while none is running.
  guint expiry_source = 0;
};

/// Serves the shell's scheme on the context from `lookup` and, for reply bodies, `bridge`; both must
/// outlive the context's use.
void register_shell_scheme(WebKitWebContext* context, const ShellOrigin& origin, const AssetLookup* lookup,
                           BridgeState* bridge);

/// Runs `script` at document start in the top frame of the shell's own pages (and, in development builds,
/// of the dev server's).
void add_shell_page_script(WebKitUserContentManager* content, const ShellOrigin& origin, const std::string& script);

/// Injects the page-side bridge object and answers its messages through `state`.
void install_bridge(WebKitUserContentManager* content, BridgeState* state);

/// When `view` leaves its page (a load starts, or its web process ends): drops the reply bodies kept for it
/// and tells the shell (on_page_gone). When the web process ended, the view shows why, with a link that
/// loads the start page again, instead of staying blank.
void drop_bodies_with_page(WebKitWebView* view, BridgeState* state);

/// Keeps the view on the shell's pages and sends requests for new browsing contexts to the
/// system's browser (test builds print "open-external: <uri>" instead of launching it).
void install_navigation_policy(WebKitWebView* view, const ShellOrigin* origin);

/// Shows the save dialog, modal to `window`, offering `suggested_name`; `chosen` runs once with the path the
/// user accepted, or nullopt when they cancelled. Test builds answer it when `test` names a folder.
void show_save_dialog(GtkWindow* window, const std::string& suggested_name,
                      std::function<void(std::optional<std::string> path)> chosen, const TestSwitches& test);

/// The window's menu bar: File, Edit, View, Help.
GtkWidget* build_menu_bar(GtkWindow* window, WebKitWebView* view, const AppIdentity& identity);

#if KESTRIN_TEST_BUILD
/// Lets WebKitWebDriver drive `view` (created with is-controlled-by-automation).
void enable_automation(WebKitWebContext* context, WebKitWebView* view, const AppIdentity& identity);

/// Prints the milliseconds to the page's first painted frame of content once, on stdout.
void install_first_paint_report(WebKitUserContentManager* content, const TestSwitches* switches);
#endif

}  // namespace kestrin::platform::gtk
