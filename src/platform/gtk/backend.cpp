// The GTK 3 + WebKitGTK backend: one GtkWindow with a menu bar over one WebKitWebView that shows
// the embedded interface from the shell's own scheme.
#include <glib-unix.h>

#include <csignal>
#include <string>
#include <utility>

#include "gtk_backend.hpp"
#include "rendering.hpp"

namespace kestrin::platform {
namespace gtk {
namespace {

class GtkBackend final : public Backend {
 public:
  GtkBackend() {
    // SIGTERM and SIGINT end the loop like closing the window, so the web processes stop cleanly.
    // The sources stay for the life of the process: removing them would restore the default action,
    // and a second signal during teardown would then kill the process.
    g_unix_signal_add(SIGTERM, guard<on_signal>, nullptr);
    g_unix_signal_add(SIGINT, guard<on_signal>, nullptr);
  }

  ~GtkBackend() override {
    if (window_ != nullptr) gtk_widget_destroy(window_);
    if (bridge_.expiry_source != 0) g_source_remove(bridge_.expiry_source);
  }

  GtkBackend(const GtkBackend&) = delete;
  GtkBackend& operator=(const GtkBackend&) = delete;

  std::optional<std::string> open_window(WindowSetup setup) override {
    if (window_ != nullptr) return "the window is already open";
    setup_ = std::move(setup);
    const WindowConfig& config = setup_.config.window;

    g_autoptr(GdkPixbuf) icon = gdk_pixbuf_new_from_data(setup_.icon.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8,
                                                         setup_.icon.width, setup_.icon.height, setup_.icon.width * 4,
                                                         nullptr, nullptr);
    if (icon == nullptr) return "the default window icon could not be made into an image";
    gtk_window_set_default_icon(icon);

    const bool automation = KESTRIN_TEST_BUILD && setup_.test.automation;
    // Driven sessions start from empty storage and leave nothing behind, unless a test keeps it to start again.
    const bool ephemeral = automation && !setup_.test.keep_storage;
    GObjectPtr<WebKitWebContext> context(ephemeral ? webkit_web_context_new_ephemeral() : webkit_web_context_new());
    // The web process runs in WebKit's sandbox (bubblewrap): it sees no more of the system than it needs.
    webkit_web_context_set_sandbox_enabled(context.get(), TRUE);
    register_shell_scheme(context.get(), setup_.config.origin, &setup_.lookup, &bridge_);

    GObjectPtr<WebKitUserContentManager> content(webkit_user_content_manager_new());
    bridge_.origin = setup_.config.origin;
    bridge_.on_invoke = &setup_.on_invoke;
    bridge_.on_page_gone = &setup_.on_page_gone;
    bridge_.start_url = start_url(setup_.config);
    install_bridge(content.get(), &bridge_);

    // The view takes its own references to the context and the content manager.
    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context.get(), "user-content-manager",
                                              content.get(), "is-controlled-by-automation", automation ? TRUE : FALSE,
                                              nullptr));
    bridge_.view = view;
    drop_bodies_with_page(view, &bridge_);
    if (!has_gpu_render_node()) {
      webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(view),
                                                       WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
      // The page cannot tell by itself (the web view names no renderer): told, it leaves out what costs
      // most to draw on the processor and rests its moving strip while nobody uses the window.
      add_shell_page_script(content.get(), setup_.config.origin, "window.__KESTRIN_SOFTWARE_DRAWING__ = true;");
    }
    install_navigation_policy(view, &setup_.config.origin);
#if KESTRIN_TEST_BUILD
    webkit_settings_set_enable_write_console_messages_to_stdout(webkit_web_view_get_settings(view), TRUE);
    if (automation) enable_automation(context.get(), view, setup_.config.identity);
    if (setup_.test.report_first_paint) install_first_paint_report(content.get(), &setup_.test);
#endif

    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWindow* window = GTK_WINDOW(window_);
    gtk_window_set_title(window, std::string(config.title).c_str());
    gtk_window_set_role(window, std::string(config.label).c_str());
    gtk_window_set_default_size(window, config.inner_size.width, config.inner_size.height);
    GdkGeometry minimum{};
    minimum.min_width = config.min_inner_size.width;
    minimum.min_height = config.min_inner_size.height;
    gtk_window_set_geometry_hints(window, nullptr, &minimum, GDK_HINT_MIN_SIZE);
    gtk_window_set_resizable(window, config.resizable);
    gtk_window_set_decorated(window, config.decorations);
    gtk_window_set_position(window, config.centered ? GTK_WIN_POS_CENTER : GTK_WIN_POS_NONE);
    g_signal_connect(window_, "destroy", G_CALLBACK(guard<on_window_destroyed>), this);
    // The page's window.close(), and the end of a WebDriver session, close the window.
    g_signal_connect(view, "close", G_CALLBACK(guard<on_view_close>), this);

    GtkWidget* layout = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_pack_start(GTK_BOX(layout), build_menu_bar(window, view, setup_.config.identity), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(layout), GTK_WIDGET(view), TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(window_), layout);

    webkit_web_view_load_uri(view, start_url(setup_.config).c_str());
    if (config.visible) {
      gtk_widget_show_all(window_);
      if (config.focus) gtk_widget_grab_focus(GTK_WIDGET(view));
    }
    return std::nullopt;
  }

  void run() override {
    if (window_ != nullptr) gtk_main();
  }

  void quit() override {
    g_idle_add_full(G_PRIORITY_HIGH, guard<on_quit>, nullptr, nullptr);
  }

  void choose_save_path(std::string suggested_name, std::function<void(std::optional<std::string>)> chosen) override {
    if (window_ == nullptr) {
      chosen(std::nullopt);
      return;
    }
    show_save_dialog(GTK_WINDOW(window_), suggested_name, std::move(chosen), setup_.test);
  }

 private:
  static gboolean on_quit(gpointer) {
    if (gtk_main_level() > 0) gtk_main_quit();
    return G_SOURCE_REMOVE;
  }

  // Runs on the main thread, like every source of the default main context.
  static gboolean on_signal(gpointer) {
    if (gtk_main_level() > 0) gtk_main_quit();
    return G_SOURCE_CONTINUE;
  }

  static void on_window_destroyed(GtkWidget*, gpointer data) {
    auto* self = static_cast<GtkBackend*>(data);
    self->window_ = nullptr;
    self->bridge_.view = nullptr;
    if (gtk_main_level() > 0) gtk_main_quit();
  }

  static void on_view_close(WebKitWebView*, gpointer data) {
    auto* self = static_cast<GtkBackend*>(data);
    if (self->window_ != nullptr) gtk_widget_destroy(self->window_);
  }

  WindowSetup setup_;
  BridgeState bridge_;
  GtkWidget* window_ = nullptr;
};

}  // namespace
}  // namespace gtk

std::variant<std::unique_ptr<Backend>, std::string> make_backend(const AppIdentity& identity) {
  g_set_prgname(std::string(identity.product_name).c_str());
  g_set_application_name("Kestrin DB");
  // No arguments: the program takes no options, GTK's own included.
  if (!gtk_init_check(nullptr, nullptr)) {
    const char* display = gdk_get_display_arg_name();
    if (display == nullptr) display = g_getenv("DISPLAY");
    return std::string("cannot open display: ") + (display != nullptr && *display != '\0' ? display : "(none set)");
  }
  return std::unique_ptr<Backend>(std::make_unique<gtk::GtkBackend>());
}

}  // namespace kestrin::platform
