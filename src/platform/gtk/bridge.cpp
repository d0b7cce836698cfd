// The command bridge: the page calls __KESTRIN_IPC__.invoke(command, args), which posts to the
// "kestrin" script message handler and returns the promise of its reply. Replies come from any
// thread and are carried to the main thread, where they answer the page with JSON data.
//
// A fetch result's body can be hundreds of megabytes. It is never written into JSON text: the worker
// thread serialises the small rest of the record, and the main thread reads only that as JSON. A small
// body is then set on the result as one script string made straight from the buffer the reply was read
// into; a large one stays in that buffer, and the result names the address under the shell's scheme
// where the page reads it once (result_value, scheme.cpp). So the window's thread parses no large JSON,
// and a large body reaches the page without a copy in this process.
#include <atomic>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "bridge_message.hpp"
#include "bridge_value.hpp"
#include "gtk_backend.hpp"
#include "stopped_page.hpp"

namespace kestrin::platform::gtk {
namespace {

constexpr const char* kNoAnswer = "The command ended without an answer";
/// How often kept reply bodies are checked for their lifetime.
constexpr guint kExpirySeconds = 10;

/// One unanswered message. Created and destroyed on the main thread only; it holds the page's
/// reply handle and the message (which keeps its script context alive for the answer).
struct PendingAnswer {
  WebKitScriptMessageReply* reply;
  JSCValue* message;
  BridgeState* state;
  bool ok = false;
  std::string text;  // the result's JSON text, or the rejection text
  /// The body, set on the result after reading `text` (which holds a placeholder for it), or, when large,
  /// kept for the page to read through the shell's scheme (result_value).
  std::optional<std::string> body;

  PendingAnswer(WebKitScriptMessageReply* r, JSCValue* m, BridgeState* s)
      : reply(webkit_script_message_reply_ref(r)), message(JSC_VALUE(g_object_ref(m))), state(s) {}
  ~PendingAnswer() {
    webkit_script_message_reply_unref(reply);
    g_object_unref(message);
  }
  PendingAnswer(const PendingAnswer&) = delete;
  PendingAnswer& operator=(const PendingAnswer&) = delete;
};

gboolean drop_expired_bodies(gpointer data) {
  auto* state = static_cast<BridgeState*>(data);
  state->bodies.drop_expired();
  if (!state->bodies.empty()) return G_SOURCE_CONTINUE;
  state->expiry_source = 0;
  return G_SOURCE_REMOVE;
}

void answer_page(PendingAnswer& pending) {
  if (!pending.ok) {
    webkit_script_message_reply_return_error_message(pending.reply, pending.text.c_str());
    return;
  }
  BridgeState& state = *pending.state;
  // Large bodies go through the shell's scheme to its own pages; a development server's page, of another
  // origin, gets them in the value.
  const char* page = state.view != nullptr ? webkit_web_view_get_uri(state.view) : nullptr;
  const BodyOutlet outlet{state.bodies, state.origin.prefix};
  const bool own_page = page != nullptr && std::string_view(page).starts_with(state.origin.prefix);
  g_autoptr(JSCValue) value = result_value(jsc_value_get_context(pending.message), pending.text,
                                           std::move(pending.body), own_page ? &outlet : nullptr);
  if (!state.bodies.empty() && state.expiry_source == 0) {
    state.expiry_source = g_timeout_add_seconds(kExpirySeconds, guard<drop_expired_bodies>, &state);
  }
  if (value == nullptr) {
    webkit_script_message_reply_return_error_message(pending.reply, "The command's result is not JSON");
    return;
  }
  webkit_script_message_reply_return_value(pending.reply, value);
}

gboolean deliver_answer(gpointer data) {
  std::unique_ptr<PendingAnswer> pending(static_cast<PendingAnswer*>(data));
  answer_page(*pending);
  return G_SOURCE_REMOVE;
}

/// The reply handle given to the command handler: the first answer wins, later ones are dropped,
/// and a handle released without an answer rejects the page's promise so that it never hangs.
class GtkReply final : public Reply {
 public:
  GtkReply(WebKitScriptMessageReply* reply, JSCValue* message, BridgeState* state)
      : pending_(new PendingAnswer(reply, message, state)) {}
  ~GtkReply() override { answer(false, [] { return std::string(kNoAnswer); }); }
  GtkReply(const GtkReply&) = delete;
  GtkReply& operator=(const GtkReply&) = delete;

  void resolve(nlohmann::ordered_json result) override {
    answer(true, [&] { return result_json(result); });
  }
  void reject(std::string message) override {
    answer(false, [&] { return std::move(message); });
  }
  void resolve_response(NativeHttpResponse response) override {
    std::string body = std::exchange(response.body, std::string());  // the JSON keeps "body": "" in its place
    answer(true, [&] { return result_json(to_json(response)); }, std::move(body));
  }

 private:
  template <typename MakeText>
  void answer(bool ok, MakeText make_text, std::optional<std::string> body = std::nullopt) noexcept {
    PendingAnswer* pending = pending_.exchange(nullptr);
    if (pending == nullptr) return;
    try {
      pending->text = make_text();
      pending->ok = ok;
      if (ok) pending->body = std::move(body);
    } catch (...) {
      pending->ok = false;
      pending->text = kNoAnswer;
    }
    // Replies are sent on the main thread, which owns the web view.
    g_idle_add_full(G_PRIORITY_DEFAULT, guard<deliver_answer>, pending, nullptr);
  }

  std::atomic<PendingAnswer*> pending_;
};

gboolean on_bridge_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                           gpointer data) {
  auto* state = static_cast<BridgeState*>(data);
  std::shared_ptr<GtkReply> handle;
  try {
    const char* uri = state->view != nullptr ? webkit_web_view_get_uri(state->view) : nullptr;
    if (uri == nullptr || !is_shell_page(uri, state->origin)) {
      webkit_script_message_reply_return_error_message(reply, std::string(kForeignPageRejection).c_str());
      return TRUE;
    }
    g_autofree char* json = jsc_value_to_json(message, 0);
    auto parsed = parse_bridge_message(json != nullptr ? json : "", state->frame_token);
    if (auto* rejection = std::get_if<std::string>(&parsed)) {
      webkit_script_message_reply_return_error_message(reply, rejection->c_str());
      return TRUE;
    }
    auto& invocation = std::get<BridgeMessage>(parsed);
    handle = std::make_shared<GtkReply>(reply, message, state);
    (*state->on_invoke)(Invocation{std::move(invocation.command), std::move(invocation.args), handle});
  } catch (const std::exception& e) {
    // The first answer wins: when the handler already answered, this one is dropped.
    if (handle) {
      handle->reject(e.what());
    } else {
      webkit_script_message_reply_return_error_message(reply, e.what());
    }
  }
  return TRUE;
}

/// Injects `script` at document start into the top frame of the pages under `allow` (a user-script URL pattern).
void add_page_script(WebKitUserContentManager* content, const std::string& script, const std::string& allow) {
  const char* const allow_list[] = {allow.c_str(), nullptr};
  g_autoptr(WebKitUserScript) user_script =
      webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr);
  webkit_user_content_manager_add_script(content, user_script);
}

void page_gone(BridgeState& state) {
  state.bodies.clear();
  if (state.on_page_gone != nullptr && *state.on_page_gone) (*state.on_page_gone)();
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  if (event == WEBKIT_LOAD_STARTED) page_gone(*static_cast<BridgeState*>(data));
}

void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer data) {
  auto& state = *static_cast<BridgeState*>(data);
  page_gone(state);
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;  // the window is closing
  const std::string html = stopped_page_html(reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT
                                                 ? "it used more memory than the system allows"
                                                 : "its process crashed",
                                             state.start_url);
#if KESTRIN_TEST_BUILD
  std::printf("page-stopped: %s\n", reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "out of memory" : "its process crashed");
  std::fflush(stdout);
#endif
  // Shown as the start page's content, so that its link is a navigation within the shell's own pages.
  webkit_web_view_load_alternate_html(view, html.c_str(), state.start_url.c_str(), nullptr);
}

}  // namespace

void drop_bodies_with_page(WebKitWebView* view, BridgeState* state) {
  g_signal_connect(view, "load-changed", G_CALLBACK(guard<on_load_changed>), state);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(guard<on_web_process_terminated>), state);
}

void add_shell_page_script(WebKitUserContentManager* content, const ShellOrigin& origin, const std::string& script) {
  add_page_script(content, script, std::string(origin.prefix) + "*");
  // Development builds: the dev server's pages too. Its pattern covers every port of the host, so the
  // script itself checks the exact prefix.
  if (const std::string_view dev = origin.dev_server_prefix; !dev.empty()) {
    add_page_script(content, script_for_pages(script, dev), user_script_pattern(dev));
  }
}

void install_bridge(WebKitUserContentManager* content, BridgeState* state) {
  state->frame_token = new_frame_token();
  add_shell_page_script(content, state->origin, bridge_script(kBridgeGlobal, kBridgeHandler, state->frame_token));

  const std::string handler(kBridgeHandler);
  const std::string signal = "script-message-with-reply-received::" + handler;
  g_signal_connect(content, signal.c_str(), G_CALLBACK(guard<on_bridge_message>), state);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, handler.c_str(), nullptr);
}

}  // namespace kestrin::platform::gtk
