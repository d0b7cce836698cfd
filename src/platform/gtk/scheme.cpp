// The shell's own scheme: every request of the web view to kestrin://localhost/ is answered from the
// interface compiled into the executable, or, under /reply-body/, with a large reply body kept for the
// page (bridge.cpp); nothing is read from disk or served on a port.
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "bridge_value.hpp"
#include "gtk_backend.hpp"
#include "policy.hpp"

namespace kestrin::platform::gtk {
namespace {

struct SchemeData {
  ShellOrigin origin;
  const AssetLookup* lookup;
  BridgeState* bridge;
};

void finish_not_found(WebKitURISchemeRequest* request, const char* uri) {
  g_autoptr(GError) error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "%s is not part of the interface", uri);
  webkit_uri_scheme_request_finish_error(request, error);
}

/// Answers with `bytes`, streamed from where they are.
void finish_with(WebKitURISchemeRequest* request, std::string bytes, const char* content_type,
                 bool no_store = false) {
  const auto size = static_cast<gint64>(bytes.size());
  g_autoptr(GInputStream) stream = bytes_stream(std::move(bytes));
  g_autoptr(WebKitURISchemeResponse) response = webkit_uri_scheme_response_new(stream, size);
  webkit_uri_scheme_response_set_status(response, 200, nullptr);
  webkit_uri_scheme_response_set_content_type(response, content_type);
  const bool page = std::string_view(content_type).starts_with("text/html");
  if (no_store || page) {
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    if (no_store) soup_message_headers_append(headers, "Cache-Control", "no-store");
    if (page) soup_message_headers_append(headers, "Content-Security-Policy", std::string(kShellContentSecurityPolicy).c_str());
    webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  }
  webkit_uri_scheme_request_finish_with_response(request, response);
}

/// A reply body kept for the page: served once, to the shell's view while it shows the shell's page, and
/// never kept in a cache.
void finish_with_reply_body(WebKitURISchemeRequest* request, BridgeState& bridge, std::string_view key) {
  const char* page = bridge.view != nullptr ? webkit_web_view_get_uri(bridge.view) : nullptr;
  std::optional<std::string> body;
  if (webkit_uri_scheme_request_get_web_view(request) == bridge.view && page != nullptr &&
      std::string_view(page).starts_with(bridge.origin.prefix)) {
    body = bridge.bodies.take(key);
  }
  if (!body) {
    g_autoptr(GError) error =
        g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "The reply body was read already or is no longer kept");
    return webkit_uri_scheme_request_finish_error(request, error);
  }
  finish_with(request, std::move(*body), "text/plain; charset=utf-8", true);
}

void on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
  const auto* scheme = static_cast<const SchemeData*>(data);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  try {
    // Only the shell's one origin exists; other hosts of the scheme have nothing.
    if (uri == nullptr || !is_shell_page(uri, scheme->origin)) return finish_not_found(request, uri ? uri : "");
    const char* path = webkit_uri_scheme_request_get_path(request);
    if (auto key = reply_body_key(path != nullptr ? path : "")) return finish_with_reply_body(request, *scheme->bridge, *key);
    auto asset = (*scheme->lookup)(path != nullptr ? path : "");
    if (!asset) return finish_not_found(request, uri);
    finish_with(request, std::move(asset->bytes), asset->mime_type.c_str());
  } catch (const std::exception& e) {
    g_autoptr(GError) error = g_error_new(G_IO_ERROR, G_IO_ERROR_FAILED, "%s", e.what());
    webkit_uri_scheme_request_finish_error(request, error);
  }
}

}  // namespace

void register_shell_scheme(WebKitWebContext* context, const ShellOrigin& origin, const AssetLookup* lookup,
                           BridgeState* bridge) {
  const std::string scheme(origin.scheme);
  // The scheme is not registered as local: that would make the page's same-origin requests fail
  // the CORS check.
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), guard<on_scheme_request>,
                                         new SchemeData{origin, lookup, bridge}, guard<destroy<SchemeData>>);
}

}  // namespace kestrin::platform::gtk
