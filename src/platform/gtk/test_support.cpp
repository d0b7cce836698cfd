// Test builds only: WebDriver automation and the start-up probe. A release build compiles none of it.
#include "gtk_backend.hpp"

#if KESTRIN_TEST_BUILD

#include <charconv>
#include <cstdio>
#include <exception>
#include <string>

#include "first_paint.hpp"

namespace kestrin::platform::gtk {
namespace {

// Allocated once by enable_automation and deleted when the "automation-started" handler is
// disconnected. Version parts that are missing from the identity stay 0.
struct AutomationTarget {
  WebKitWebView* view;
  std::string name;
  int version[3] = {0, 0, 0};
};

// The driver's session drives the one existing view, which was created for automation.
WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer data) {
  // Returns the existing view instead of creating one, so every session drives the same window.
  return static_cast<AutomationTarget*>(data)->view;
}

// Gives the session the application's name and version. The unref drops only this function's own
// reference to the info.
void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  const auto* target = static_cast<AutomationTarget*>(data);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, target->name.c_str());
  webkit_application_info_set_version(info, target->version[0], target->version[1], target->version[2]);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  // The same target is shared as data, and this handler does not own it.
  g_signal_connect(session, "create-web-view", G_CALLBACK(guard<on_create_web_view>), data);
}

// The message itself (a WebKitJavascriptResult in this API version) carries nothing of use.
void on_first_paint(WebKitUserContentManager* content, gpointer, gpointer data) {
  const auto* switches = static_cast<const TestSwitches*>(data);
  try {
    // The elapsed time is computed from the start stamp in the switches. If that computation
    // throws, a line is still printed, so a test reading stdout does not wait in vain.
    std::printf("first-paint-ms: %.1f\n", elapsed_ms_since_start(switches->start_stamp_ns));
  } catch (const std::exception& e) {
    std::printf("first-paint-ms: unknown (%s)\n", e.what());
  }
  std::fflush(stdout);
  // Once per process: later loads are not start-up.
  g_signal_handlers_disconnect_by_func(content, reinterpret_cast<gpointer>(guard<on_first_paint>), data);
}

}  // namespace

void enable_automation(WebKitWebContext* context, WebKitWebView* view, const AppIdentity& identity) {
  auto* target = new AutomationTarget{view, std::string(identity.product_name)};
  // "2.1.10" -> 2, 1, 10
  const char* cursor = identity.version.data();
  const char* end = cursor + identity.version.size();
  for (int& part : target->version) {
    cursor = std::from_chars(cursor, end, part).ptr;
    if (cursor < end && *cursor == '.') ++cursor;
  }
  // A driver cannot start a session on the context until automation is allowed.
  webkit_web_context_set_automation_allowed(context, TRUE);
  // g_signal_connect_data is used so that target is deleted when this handler goes away.
  g_signal_connect_data(context, "automation-started", G_CALLBACK(guard<on_automation_started>), target,
                        guard<destroy_closure_data<AutomationTarget, GClosure>>,
                        static_cast<GConnectFlags>(0));
}

void install_first_paint_report(WebKitUserContentManager* content, const TestSwitches* switches) {
  // The probe runs in the top frame only, at document start. g_autoptr drops only the local
  // reference once the script has been added.
  g_autoptr(WebKitUserScript) probe =
      webkit_user_script_new(std::string(first_paint_probe_script()).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, probe);
  // The detailed signal name and the registered handler name are built from the same string, so
  // the messages reach on_first_paint.
  const std::string handler(kFirstPaintHandler);
  g_signal_connect(content, ("script-message-received::" + handler).c_str(), G_CALLBACK(guard<on_first_paint>),
                   const_cast<TestSwitches*>(switches));
  webkit_user_content_manager_register_script_message_handler(content, handler.c_str());
}

}  // namespace kestrin::platform::gtk

#endif  // KESTRIN_TEST_BUILD
