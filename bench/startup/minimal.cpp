// The start-up benchmark's baseline: the smallest WebKitGTK program that shows a page the way the
// shell does (a 1280 x 800 window, one web view, a custom scheme serving one tiny page) and
// reports its first painted frame with the same probe. Usage: kestrin-startup-minimal
// [--report-first-paint=<CLOCK_MONOTONIC ns>] [--serve-dir=<dir>] [--shell-rendering]
// With --serve-dir it serves the files of that directory (e.g. build/ui) instead of its tiny page,
// which tells the page's own cost apart from the shell's. With --shell-rendering it draws the way the
// shell chooses for this machine (without compositing when there is no GPU); otherwise WebKit's default.
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <charconv>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "first_paint.hpp"
#include "rendering.hpp"

namespace {

// The tiny page served for every request when no --serve-dir is given; its size is also passed as
// the response's declared length.
constexpr std::string_view kPage =
    "<!doctype html><html><head><meta charset=\"utf-8\"><title>minimal</title></head>"
    "<body><div id=\"root\"><p>ready</p></div></body></html>";

// CLOCK_MONOTONIC nanoseconds from --report-first-paint; it stays empty when that option is
// absent.
std::optional<std::int64_t> start_stamp;
// Empty means every request gets kPage; set by --serve-dir.
std::string serve_dir;
bool shell_rendering = false;

// Maps the request path onto a file under serve_dir: an empty path or one ending in '/' gets
// "index.html" appended, so with serve_dir "build/ui" the path "/" becomes "build/ui/index.html".
void serve_file(WebKitURISchemeRequest* request) {
  std::string path = webkit_uri_scheme_request_get_path(request);
  if (path.empty() || path.back() == '/') path += "index.html";
  g_autofree char* file = g_build_filename(serve_dir.c_str(), path.c_str(), nullptr);
  char* contents = nullptr;
  gsize length = 0;
  g_autoptr(GError) error = nullptr;
  // An unreadable or missing file finishes the request with the read error, so the load fails
  // instead of waiting forever.
  if (!g_file_get_contents(file, &contents, &length, &error)) {
    webkit_uri_scheme_request_finish_error(request, error);
    return;
  }
  // The type is guessed from both the file name and its first bytes, then turned into a MIME type
  // for the response.
  g_autofree char* type = g_content_type_guess(file, reinterpret_cast<const guchar*>(contents), length, nullptr);
  g_autofree char* mime = g_content_type_get_mime_type(type);
  // g_bytes_new_take takes over contents, so the buffer is released with the bytes and not freed
  // separately here.
  g_autoptr(GBytes) bytes = g_bytes_new_take(contents, length);
  g_autoptr(GInputStream) stream = g_memory_input_stream_new_from_bytes(bytes);
  g_autoptr(WebKitURISchemeResponse) response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(length));
  webkit_uri_scheme_response_set_content_type(response, mime);
  webkit_uri_scheme_request_finish_with_response(request, response);
}

// The request path is ignored unless a serve directory is set; any URI under the scheme gets the
// same page.
void on_request(WebKitURISchemeRequest* request, gpointer) {
  if (!serve_dir.empty()) return serve_file(request);
  // kPage has static storage, so no destroy function is passed and the stream reads it in place.
  g_autoptr(GInputStream) stream =
      g_memory_input_stream_new_from_data(kPage.data(), static_cast<gssize>(kPage.size()), nullptr);
  g_autoptr(WebKitURISchemeResponse) response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(kPage.size()));
  webkit_uri_scheme_response_set_content_type(response, "text/html");
  webkit_uri_scheme_request_finish_with_response(request, response);
}

// Runs when the injected probe posts to the first-paint handler; it prints once and then
// disconnects itself, so later messages are not reported.
void on_painted(WebKitUserContentManager* content, gpointer, gpointer) {
  std::printf("first-paint-ms: %.1f\n", kestrin::platform::elapsed_ms_since_start(start_stamp));
  std::fflush(stdout);
  g_signal_handlers_disconnect_by_func(content, reinterpret_cast<gpointer>(on_painted), nullptr);
}

// SIGTERM ends the main loop, so main returns 0; G_SOURCE_REMOVE drops the handler after the first
// signal.
gboolean on_signal(gpointer) {
  gtk_main_quit();
  return G_SOURCE_REMOVE;
}

}  // namespace

int main(int argc, char** argv) {
  constexpr std::string_view kSwitch = "--report-first-paint=";
  constexpr std::string_view kServeDir = "--serve-dir=";
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg(argv[i]);
    std::int64_t stamp = 0;
    // The stamp must parse as an integer; "--report-first-paint=abc" matches none of the later
    // branches and exits with status 2.
    if (arg.starts_with(kSwitch) &&
        std::from_chars(arg.data() + kSwitch.size(), arg.data() + arg.size(), stamp).ec == std::errc()) {
      start_stamp = stamp;
    } else if (arg == "--shell-rendering") {
      shell_rendering = true;
    } else if (arg.starts_with(kServeDir)) {
      serve_dir = arg.substr(kServeDir.size());
    } else {
      std::fprintf(stderr, "kestrin-startup-minimal: unknown option %s\n", argv[i]);
      return 2;
    }
  }
  // Without a display this returns 1 instead of aborting inside GTK.
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "kestrin-startup-minimal: cannot open display\n");
    return 1;
  }
  g_unix_signal_add(SIGTERM, on_signal, nullptr);

  WebKitWebContext* context = webkit_web_context_new();
  // "bench" must match the scheme of the URI loaded below, or the page would never reach
  // on_request.
  webkit_web_context_register_uri_scheme(context, "bench", on_request, nullptr, nullptr);
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  // The probe goes into the top frame only, at document start, so it is in place before the first
  // frame is painted.
  WebKitUserScript* probe = webkit_user_script_new(std::string(kestrin::platform::first_paint_probe_script()).c_str(),
                                                   WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, probe);
  webkit_user_script_unref(probe);
  const std::string handler(kestrin::platform::kFirstPaintHandler);
  // The detailed signal name "script-message-received::<handler>" limits on_painted to the probe's
  // messages.
  g_signal_connect(content, ("script-message-received::" + handler).c_str(), G_CALLBACK(on_painted), nullptr);
  webkit_user_content_manager_register_script_message_handler(content, handler.c_str());

  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content, nullptr));
  g_object_unref(content);
  g_object_unref(context);
  // Compositing is turned off only with --shell-rendering on a machine without a GPU render node;
  // otherwise WebKit's default policy stays.
  if (shell_rendering && !kestrin::platform::has_gpu_render_node()) {
    webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view)),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 800);
  gtk_container_add(GTK_CONTAINER(window), view);
  // Closing the window ends the loop, as SIGTERM does.
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "bench://localhost/index.html");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
