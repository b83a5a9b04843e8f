/*
 * Hands tasks to the GTK main loop as one-shot idle sources, each holding its own heap copy of the
 * task.
 */
#include "shell/platform/gtk/main_loop.hpp"

#include "shell/platform/gtk/compat.hpp"

namespace korvane::platform::gtk {
namespace {

gboolean run_queued(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  return G_SOURCE_REMOVE;
}
void delete_queued(gpointer data) { delete static_cast<std::function<void()>*>(data); }

}  // namespace

void post_to_main(std::function<void()> task) {
  // Returning G_SOURCE_REMOVE drops the source, and its destroy notify then deletes the boxed
  // task.
  g_idle_add_full(G_PRIORITY_DEFAULT, run_queued, new std::function<void()>(std::move(task)),
                  delete_queued);
}

}  // namespace korvane::platform::gtk
