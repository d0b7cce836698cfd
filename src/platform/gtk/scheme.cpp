// The shell's own scheme: every request of the web view to kestrin://localhost/ is answered from the
// interface compiled into the executable; nothing is read from disk or served on a port.
#include <string>
#include <utility>

#include "gtk_backend.hpp"

namespace kestrin::platform::gtk {
namespace {

struct SchemeData {
  ShellOrigin origin;
  const AssetLookup* lookup;
};

void finish_not_found(WebKitURISchemeRequest* request, const char* uri) {
  g_autoptr(GError) error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "%s is not part of the interface", uri);
  webkit_uri_scheme_request_finish_error(request, error);
}

void on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
  const auto* scheme = static_cast<const SchemeData*>(data);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  try {
    // Only the shell's one origin exists; other hosts of the scheme have nothing.
    if (uri == nullptr || !is_shell_page(uri, scheme->origin)) return finish_not_found(request, uri ? uri : "");
    const char* path = webkit_uri_scheme_request_get_path(request);
    auto asset = (*scheme->lookup)(path != nullptr ? path : "");
    if (!asset) return finish_not_found(request, uri);

    auto* bytes_owner = new std::string(std::move(asset->bytes));
    g_autoptr(GBytes) bytes =
        g_bytes_new_with_free_func(bytes_owner->data(), bytes_owner->size(), guard<destroy<std::string>>, bytes_owner);
    g_autoptr(GInputStream) stream = g_memory_input_stream_new_from_bytes(bytes);
    g_autoptr(WebKitURISchemeResponse) response =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
    webkit_uri_scheme_response_set_status(response, 200, nullptr);
    webkit_uri_scheme_response_set_content_type(response, asset->mime_type.c_str());
    webkit_uri_scheme_request_finish_with_response(request, response);
  } catch (const std::exception& e) {
    g_autoptr(GError) error = g_error_new(G_IO_ERROR, G_IO_ERROR_FAILED, "%s", e.what());
    webkit_uri_scheme_request_finish_error(request, error);
  }
}

}  // namespace

void register_shell_scheme(WebKitWebContext* context, const ShellOrigin& origin, const AssetLookup* lookup) {
  const std::string scheme(origin.scheme);
  // The scheme is not registered as local: that would make the page's same-origin requests fail
  // the CORS check.
  webkit_web_context_register_uri_scheme(
      context, scheme.c_str(), guard<on_scheme_request>, new SchemeData{origin, lookup}, guard<destroy<SchemeData>>);
}

}  // namespace kestrin::platform::gtk
