// The window never leaves its embedded pages: navigations of any frame to another address are
// dropped, and links that ask for a new browsing context open in the system's browser.
#include <cstdio>

#include "gtk_backend.hpp"
#include "policy.hpp"

namespace kestrin::platform::gtk {
namespace {

void open_externally(WebKitWebView* view, const char* uri) {
#if KESTRIN_TEST_BUILD
  // Test builds record the hand-over instead of starting a browser.
  (void)view;
  std::printf("open-external: %s\n", uri);
  std::fflush(stdout);
#else
  GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(view));
  g_autoptr(GError) error = nullptr;
  if (!gtk_show_uri_on_window(GTK_IS_WINDOW(toplevel) ? GTK_WINDOW(toplevel) : nullptr, uri, GDK_CURRENT_TIME, &error)) {
    g_warning("could not open %s in the default browser: %s", uri, error->message);
  }
#endif
}

NavigationVerdict judge(WebKitNavigationAction* action, bool new_window, const ShellOrigin& origin, const char** uri) {
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  *uri = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
  if (*uri == nullptr) return NavigationVerdict::ignore;
  return decide_navigation({*uri, new_window, webkit_navigation_action_is_user_gesture(action) != FALSE}, origin);
}

gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;  // responses: WebKit's default
  }
  const auto* origin = static_cast<const ShellOrigin*>(data);
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = nullptr;
  const NavigationVerdict verdict =
      judge(action, type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION, *origin, &uri);
  if (verdict == NavigationVerdict::allow) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  webkit_policy_decision_ignore(decision);
  if (verdict == NavigationVerdict::open_externally) open_externally(view, uri);
  return TRUE;
}

// window.open() asks for a new view directly; the shell never creates one.
GtkWidget* on_create(WebKitWebView* view, WebKitNavigationAction* action, gpointer data) {
  const auto* origin = static_cast<const ShellOrigin*>(data);
  const char* uri = nullptr;
  if (judge(action, true, *origin, &uri) == NavigationVerdict::open_externally) open_externally(view, uri);
  return nullptr;
}

}  // namespace

void install_navigation_policy(WebKitWebView* view, const ShellOrigin* origin) {
  g_signal_connect(view, "decide-policy", G_CALLBACK(guard<on_decide_policy>), const_cast<ShellOrigin*>(origin));
  g_signal_connect(view, "create", G_CALLBACK(guard<on_create>), const_cast<ShellOrigin*>(origin));
}

}  // namespace kestrin::platform::gtk
