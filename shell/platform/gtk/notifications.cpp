// Desktop notifications through GIO's GNotification. They need a GApplication
// registered on the session bus; the window and its loop stay plain GTK, the
// application object is only the notifications' sender and the target of a
// click on one.
#include "shell/platform/gtk/shell.hpp"

#include <cstdio>

namespace korvane::platform::gtk {

namespace {
constexpr const char* kOpenAction = "notification-open";
}  // namespace

void GtkShell::start_notifications() {
  // Not unique: a second Korvane keeps its own window and its own notifications.
  GApplication* application = g_application_new(options().identifier.c_str(), G_APPLICATION_NON_UNIQUE);
  GSimpleAction* open = g_simple_action_new(kOpenAction, G_VARIANT_TYPE_STRING);
  g_signal_connect(open, "activate", G_CALLBACK(+[](GSimpleAction*, GVariant* parameter, gpointer data) {
                     auto* shell = static_cast<GtkShell*>(data);
                     std::string target = parameter ? g_variant_get_string(parameter, nullptr) : "";
                     shell->notification_clicked(target);
                   }),
                   this);
  g_action_map_add_action(G_ACTION_MAP(application), G_ACTION(open));
  g_object_unref(open);

  GError* error = nullptr;
  if (!g_application_register(application, nullptr, &error)) {
    std::fprintf(stderr, "[shell] no desktop notifications: %s\n", error ? error->message : "cannot register");
    if (error) g_error_free(error);
    g_object_unref(application);
    return;
  }
  application_ = application;
  notifications_ready_ = true;
}

void GtkShell::notification_clicked(const std::string& target) {
  if (GtkWindow* window = main_window()) gtk_window_present(window);
  if (options().on_notification) options().on_notification(*this, target);
}

bool GtkShell::notify(const Notification& notification) {
  if (!notifications_ready_) return false;
  run_on_main([this, notification] {
    GNotification* n = g_notification_new(notification.title.c_str());
    g_notification_set_body(n, notification.body.c_str());
    const std::string action = std::string("app.") + kOpenAction;
    g_notification_set_default_action_and_target_value(n, action.c_str(),
                                                       g_variant_new_string(notification.target.c_str()));
    g_application_send_notification(application_, notification.id.empty() ? nullptr : notification.id.c_str(), n);
    g_object_unref(n);
  });
  return true;
}

}  // namespace korvane::platform::gtk
