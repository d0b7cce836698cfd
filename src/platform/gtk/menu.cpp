// The window's standard menu. Quit, Close Window and Full Screen have key bindings of their own;
// the Edit items show the usual shortcuts, which the web view's text fields already handle, and
// run the same editing commands when chosen from the menu.
#include <string>

#include "gtk_backend.hpp"

namespace kestrin::platform::gtk {
namespace {

// One context is allocated per window in build_menu_bar and is owned by that window's object data.
// Every menu callback and the window-state handler get it as their data pointer, so it must not be
// freed while the window lives.
struct MenuContext {
  GtkWindow* window;
  WebKitWebView* view;
  std::string product;
  std::string version;
  std::string description;
  // Changed only by on_window_state, from the window's own state events. It starts false, which
  // matches a new window.
  bool fullscreen = false;
};

// Returns the inner menu rather than the bar item, so callers append items to it. The underscore
// marks the mnemonic letter, for example the F of "_File".
GtkWidget* add_submenu(GtkWidget* bar, const char* label) {
  GtkWidget* item = gtk_menu_item_new_with_mnemonic(label);
  GtkWidget* menu = gtk_menu_new();
  gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), menu);
  gtk_menu_shell_append(GTK_MENU_SHELL(bar), item);
  return menu;
}

// Returns the item so that callers can chain bind_key or show_key on it.
GtkWidget* add_item(GtkWidget* menu, const char* label, GCallback on_activate, gpointer data) {
  GtkWidget* item = gtk_menu_item_new_with_mnemonic(label);
  g_signal_connect(item, "activate", on_activate, data);
  gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
  return item;
}

// Adds a real accelerator to the window's group. The key then emits "activate" on the item even
// while the menu is closed, and the label shows the key.
void bind_key(GtkWidget* item, GtkAccelGroup* keys, guint key, GdkModifierType modifiers) {
  gtk_widget_add_accelerator(item, "activate", keys, key, modifiers, GTK_ACCEL_VISIBLE);
}

// Sets only the text of the label's shortcut and adds no accelerator. The key therefore still
// reaches the web view's text fields, which a window accelerator would otherwise handle first.
void show_key(GtkWidget* item, guint key, GdkModifierType modifiers) {
  gtk_accel_label_set_accel(GTK_ACCEL_LABEL(gtk_bin_get_child(GTK_BIN(item))), key, modifiers);
}

void add_separator(GtkWidget* menu) { gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_separator_menu_item_new()); }

// Used by both Close Window and Quit. Destroying the window also frees the MenuContext through its
// object data.
void close_window(GtkMenuItem*, gpointer data) { gtk_widget_destroy(GTK_WIDGET(static_cast<MenuContext*>(data)->window)); }

// The direction comes from the tracked flag. The request is asynchronous, and the flag changes
// only once on_window_state sees the result.
void toggle_fullscreen(GtkMenuItem*, gpointer data) {
  auto* context = static_cast<MenuContext*>(data);
  if (context->fullscreen) {
    gtk_window_unfullscreen(context->window);
  } else {
    gtk_window_fullscreen(context->window);
  }
}

// Returns FALSE so that the event still reaches other handlers.
gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
  static_cast<MenuContext*>(data)->fullscreen = (event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
  return FALSE;
}

// The program name is the fixed string rather than context->product. gtk_show_about_dialog takes a
// list of property/value pairs that ends with nullptr.
void show_about(GtkMenuItem*, gpointer data) {
  auto* context = static_cast<MenuContext*>(data);
  gtk_show_about_dialog(context->window, "program-name", "Kestrin DB", "version", context->version.c_str(), "comments",
                        context->description.c_str(), nullptr);
}

// A template on a char array, so that each editing command gets its own plain function that guard
// and G_CALLBACK can take.
template <const char* Command>
void run_editing_command(GtkMenuItem*, gpointer data) {
  webkit_web_view_execute_editing_command(static_cast<MenuContext*>(data)->view, Command);
}

// The WebKit macros are string literals. A literal cannot be a template argument, but these named
// arrays can.
constexpr char kUndo[] = WEBKIT_EDITING_COMMAND_UNDO;
constexpr char kRedo[] = WEBKIT_EDITING_COMMAND_REDO;
constexpr char kCut[] = WEBKIT_EDITING_COMMAND_CUT;
constexpr char kCopy[] = WEBKIT_EDITING_COMMAND_COPY;
constexpr char kPaste[] = WEBKIT_EDITING_COMMAND_PASTE;
constexpr char kSelectAll[] = WEBKIT_EDITING_COMMAND_SELECT_ALL;

}  // namespace

GtkWidget* build_menu_bar(GtkWindow* window, WebKitWebView* view, const AppIdentity& identity) {
  auto* context = new MenuContext{window, view, std::string(identity.product_name), std::string(identity.version),
                                  std::string(identity.description)};
  GtkWidget* bar = gtk_menu_bar_new();
  // The context lives as long as the window, whose signals and menu items use it.
  g_object_set_data_full(G_OBJECT(window), "kestrin-menu-context", context, guard<destroy<MenuContext>>);
  // Keeps MenuContext::fullscreen in step with the window for toggle_fullscreen.
  g_signal_connect(window, "window-state-event", G_CALLBACK(guard<on_window_state>), context);

  // This group holds only the keys of bind_key: Ctrl+W, Ctrl+Q and F11.
  GtkAccelGroup* keys = gtk_accel_group_new();
  gtk_window_add_accel_group(window, keys);
  g_object_unref(keys);  // the window holds it
  const auto control = GDK_CONTROL_MASK;
  // The cast is needed because OR-ing two enumerators yields an int in C++.
  const auto shift_control = static_cast<GdkModifierType>(GDK_CONTROL_MASK | GDK_SHIFT_MASK);

  GtkWidget* file = add_submenu(bar, "_File");
  bind_key(add_item(file, "_Close Window", G_CALLBACK(guard<close_window>), context), keys, GDK_KEY_w, control);
  add_separator(file);
  bind_key(add_item(file, "_Quit", G_CALLBACK(guard<close_window>), context), keys, GDK_KEY_q, control);

  GtkWidget* edit = add_submenu(bar, "_Edit");
  show_key(add_item(edit, "_Undo", G_CALLBACK(guard<run_editing_command<kUndo>>), context), GDK_KEY_z, control);
  show_key(add_item(edit, "_Redo", G_CALLBACK(guard<run_editing_command<kRedo>>), context), GDK_KEY_z, shift_control);
  add_separator(edit);
  show_key(add_item(edit, "Cu_t", G_CALLBACK(guard<run_editing_command<kCut>>), context), GDK_KEY_x, control);
  show_key(add_item(edit, "_Copy", G_CALLBACK(guard<run_editing_command<kCopy>>), context), GDK_KEY_c, control);
  show_key(add_item(edit, "_Paste", G_CALLBACK(guard<run_editing_command<kPaste>>), context), GDK_KEY_v, control);
  show_key(add_item(edit, "Select _All", G_CALLBACK(guard<run_editing_command<kSelectAll>>), context), GDK_KEY_a, control);

  GtkWidget* view_menu = add_submenu(bar, "_View");
  // F11 alone: the 0 is cast because the parameter has an enum type.
  bind_key(add_item(view_menu, "_Full Screen", G_CALLBACK(guard<toggle_fullscreen>), context), keys, GDK_KEY_F11,
           static_cast<GdkModifierType>(0));

  GtkWidget* help = add_submenu(bar, "_Help");
  add_item(help, "_About Kestrin DB", G_CALLBACK(guard<show_about>), context);
  return bar;
}

}  // namespace kestrin::platform::gtk
