// The window's save dialog: GTK's file chooser in save mode, modal to the window, offering the page's
// file name and asking before it replaces a file. Only the path the user accepted leaves it.
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "gtk_backend.hpp"

namespace kestrin::platform::gtk {
namespace {

using Chosen = std::function<void(std::optional<std::string> path)>;
constexpr const char* kChosenKey = "kestrin-chosen";

void on_response(GtkDialog* dialog, gint response, gpointer) {
  // Taken from the dialog, so the destroy below does not drop it unanswered.
  std::unique_ptr<Chosen> chosen(static_cast<Chosen*>(g_object_steal_data(G_OBJECT(dialog), kChosenKey)));
  std::optional<std::string> path;
  if (response == GTK_RESPONSE_ACCEPT) {
    g_autofree char* file = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog));
    if (file != nullptr) path = file;
  }
  gtk_widget_destroy(GTK_WIDGET(dialog));
  if (chosen) (*chosen)(std::move(path));
}

#if KESTRIN_TEST_BUILD
gboolean answer_save(gpointer data) {
  gtk_dialog_response(GTK_DIALOG(data), GTK_RESPONSE_ACCEPT);
  g_object_unref(data);
  return G_SOURCE_REMOVE;
}
#endif

}  // namespace

void show_save_dialog(GtkWindow* window, const std::string& suggested_name, Chosen chosen, const TestSwitches& test) {
  GtkWidget* dialog = gtk_file_chooser_dialog_new("Save export", window, GTK_FILE_CHOOSER_ACTION_SAVE, "_Cancel",
                                                  GTK_RESPONSE_CANCEL, "_Save", GTK_RESPONSE_ACCEPT, nullptr);
  auto* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  gtk_file_chooser_set_current_name(chooser, suggested_name.c_str());
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
  // A dialog destroyed without an answer (its window closed) drops `chosen`, which rejects the command.
  g_object_set_data_full(G_OBJECT(dialog), kChosenKey, new Chosen(std::move(chosen)), guard<destroy<Chosen>>);
  g_signal_connect(dialog, "response", G_CALLBACK(guard<on_response>), nullptr);
  gtk_widget_show_all(dialog);
#if KESTRIN_TEST_BUILD
  // The tests' user: Save in the given folder, under the name the dialog offers.
  if (test.save_dialog_folder) {
    gtk_file_chooser_set_current_folder(chooser, test.save_dialog_folder->c_str());
    g_idle_add(guard<answer_save>, g_object_ref(dialog));
  }
#else
  (void)test;
#endif
}

}  // namespace kestrin::platform::gtk
