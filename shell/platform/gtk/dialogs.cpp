/*
 * Shows GTK message boxes and save-file choosers, each owned by the window that parent_ returns at
 * show time. Both calls return right after showing the dialog. The answer arrives later through
 * the "response" signal. There the dialog is destroyed and the caller's `done` runs once. The heap
 * copy of `done` is freed by the signal's destroy notifier.
 */
#include "shell/platform/gtk/dialogs.hpp"

namespace korvane::platform::gtk {

void GtkDialogs::message_box(const MessageBoxOptions& options, std::function<void(int)> done) {
  GtkMessageType type = options.kind == MessageKind::Error     ? GTK_MESSAGE_ERROR
                        : options.kind == MessageKind::Warning ? GTK_MESSAGE_WARNING
                                                               : GTK_MESSAGE_INFO;
  // Buttons are added below rather than taken from a preset. The "%s" format keeps any "%" in the
  // message from being read as a format directive.
  GtkWidget* dialog = gtk_message_dialog_new(parent_(), GTK_DIALOG_DESTROY_WITH_PARENT, type,
                                             GTK_BUTTONS_NONE, "%s", options.message.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), options.title.c_str());
  // With no labels given, a single "OK" button answers with index 0, matching the index contract
  // of the custom buttons.
  if (options.buttons.empty()) {
    gtk_dialog_add_button(GTK_DIALOG(dialog), "OK", 0);
  } else {
    for (size_t i = 0; i < options.buttons.size(); ++i) {
      // Each response id is the label's index, so with {"Cancel","Delete"} pressing Delete reports
      // 1.
      gtk_dialog_add_button(GTK_DIALOG(dialog), options.buttons[i].c_str(), static_cast<int>(i));
    }
  }
  // `done` must outlive this call, so it is moved to the heap. The disconnect notifier below
  // deletes it when the handler goes away with the dialog.
  auto* callback = new std::function<void(int)>(std::move(done));
  g_signal_connect_data(
      dialog, "response",
      G_CALLBACK(+[](GtkDialog* d, int response, gpointer data) {
        auto* cb = static_cast<std::function<void(int)>*>(data);
        gtk_widget_destroy(GTK_WIDGET(d));
        // Negative GTK responses, such as closing the window, become -1. An empty `done` is
        // skipped.
        if (*cb) (*cb)(response >= 0 ? response : -1);
      }),
      callback, [](gpointer data, GClosure*) { delete static_cast<std::function<void(int)>*>(data); },
      GConnectFlags(0));
  // The dialog is shown without a nested loop, so this returns at once and the event loop keeps
  // running.
  gtk_widget_show_all(dialog);
}

void GtkDialogs::save_file(const SaveDialogOptions& options,
                         std::function<void(std::optional<std::filesystem::path>)> done) {
  // An empty title passes null, leaving GTK's default title.
  GtkWidget* dialog = gtk_file_chooser_dialog_new(
      options.title.empty() ? nullptr : options.title.c_str(), parent_(),
      GTK_FILE_CHOOSER_ACTION_SAVE, "_Cancel", GTK_RESPONSE_CANCEL, "_Save",
      GTK_RESPONSE_ACCEPT, nullptr);
  auto* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  // Start where people keep their files rather than in the process's working folder.
  const gchar* documents = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS);
  // Falls back to the home folder when the Documents folder is unset or not a directory. If
  // neither exists, the chooser's own default stays.
  const gchar* start = documents && g_file_test(documents, G_FILE_TEST_IS_DIR) ? documents : g_get_home_dir();
  if (start && g_file_test(start, G_FILE_TEST_IS_DIR)) gtk_file_chooser_set_current_folder(chooser, start);
  if (!options.suggested_name.empty()) {
    gtk_file_chooser_set_current_name(chooser, options.suggested_name.c_str());
  }
  for (const auto& filter : options.filters) {
    GtkFileFilter* f = gtk_file_filter_new();
    gtk_file_filter_set_name(f, filter.name.c_str());
    for (const auto& ext : filter.extensions) {
      // Both "*.csv" and "*.CSV" are added because the glob match is case-sensitive. A mixed case
      // such as ".Csv" matches neither.
      std::string pattern = "*." + ext;
      gtk_file_filter_add_pattern(f, pattern.c_str());
      gchar* upper = g_ascii_strup(pattern.c_str(), -1);
      gtk_file_filter_add_pattern(f, upper);
      g_free(upper);
    }
    gtk_file_chooser_add_filter(chooser, f);
  }
  using Done = std::function<void(std::optional<std::filesystem::path>)>;
  g_signal_connect_data(
      dialog, "response",
      G_CALLBACK(+[](GtkDialog* d, int response, gpointer data) {
        std::optional<std::filesystem::path> chosen;
        // Only Save yields a path; Cancel, closing, or an accepted dialog with no filename gives
        // nullopt.
        if (response == GTK_RESPONSE_ACCEPT) {
          if (gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(d))) {
            chosen = std::filesystem::path(name);
            g_free(name);
          }
        }
        // The filename is read above, before this destroy, because the chooser is gone afterwards.
        gtk_widget_destroy(GTK_WIDGET(d));
        auto* cb = static_cast<Done*>(data);
        if (*cb) (*cb)(std::move(chosen));
      }),
      new Done(std::move(done)), [](gpointer data, GClosure*) { delete static_cast<Done*>(data); },
      GConnectFlags(0));
  gtk_widget_show_all(dialog);
}

}  // namespace korvane::platform::gtk
