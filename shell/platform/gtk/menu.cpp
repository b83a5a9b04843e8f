/*
 * Builds the main window's menu bar from a MenuBar description and replaces any bar set before.
 * Each submenu's items become GTK menu items that share one accelerator group on the window.
 * Custom items report their id through the options' on_menu callback. Standard roles map to window
 * actions, an About dialog or WebKit editing commands on the window's view. Separators are
 * collapsed so that none leads, trails or repeats, and roles with no counterpart here are skipped.
 * The finished bar is packed above the view, and the window grows by the bar's height.
 */
#include "shell/platform/accelerator.hpp"
#include "shell/platform/gtk/shell.hpp"

namespace korvane::platform::gtk {
namespace {

/// The accelerator in GTK's notation ("<Primary><Shift>n").
std::string gtk_accelerator(const Accelerator& accelerator) {
  // Modifiers come in a fixed order before the key text, so primary and alt with key "q" give
  // "<Primary><Alt>q".
  std::string out;
  if (accelerator.primary) out += "<Primary>";
  if (accelerator.shift) out += "<Shift>";
  if (accelerator.alt) out += "<Alt>";
  return out + accelerator.key;
}

}  // namespace

Result<void> GtkShell::set_menu(const MenuBar& menu) {
  Window* main = find_window("main");
  // Only the window labelled "main" carries a menu; without it, nothing is built.
  if (!main) return Result<void>::failure("no main window to carry the menu");
  Window& w = *main;
  // A second call replaces the earlier bar rather than stacking another one.
  if (w.menubar) gtk_widget_destroy(w.menubar);

  GtkAccelGroup* accels = gtk_accel_group_new();
  gtk_window_add_accel_group(GTK_WINDOW(w.window), accels);
  GtkWidget* bar = gtk_menu_bar_new();

  // Returns false only when a non-empty accelerator parses to no key, and the item is then not
  // appended. The boxed action lives as long as the signal connection, whose destroy notify frees
  // it.
  auto add_item = [&](GtkWidget* submenu, const char* label, const char* accelerator,
                      std::function<void()> action) {
    GtkWidget* item = gtk_menu_item_new_with_label(label);
    if (accelerator && *accelerator) {
      guint key = 0;
      GdkModifierType mods{};
      gtk_accelerator_parse(accelerator, &key, &mods);
      if (key == 0) return false;
      gtk_widget_add_accelerator(item, "activate", accels, key, mods, GTK_ACCEL_VISIBLE);
    }
    g_signal_connect_data(
        item, "activate", G_CALLBACK(+[](GtkMenuItem*, gpointer data) {
          (*static_cast<std::function<void()>*>(data))();
        }),
        new std::function<void()>(std::move(action)),
        [](gpointer data, GClosure*) { delete static_cast<std::function<void()>*>(data); },
        GConnectFlags(0));
    gtk_menu_shell_append(GTK_MENU_SHELL(submenu), item);
    return true;
  };
  auto editing = [&w](const char* command) {
    // The view pointer is captured when the menu is built, so the command always goes to this
    // window's page.
    return [view = w.view, command] { webkit_web_view_execute_editing_command(view, command); };
  };
  GtkWindow* gwin = GTK_WINDOW(w.window);

  for (const auto& sub : menu) {
    GtkWidget* top = gtk_menu_item_new_with_label(sub.title.c_str());
    GtkWidget* submenu = gtk_menu_new();
    gtk_menu_set_accel_group(GTK_MENU(submenu), accels);
    // Starting as true drops separators at the top, and only an added item clears it. So
    // [Separator, Copy, Separator, Separator] appends Copy and one separator, which the check
    // after the loop then removes.
    bool last_was_separator = true;  // no separator at the top
    for (const auto& item : sub.items) {
      bool added = false;
      switch (item.kind) {
        case MenuItem::Kind::Separator:
          if (!last_was_separator) {
            gtk_menu_shell_append(GTK_MENU_SHELL(submenu), gtk_separator_menu_item_new());
            last_was_separator = true;
          }
          // continue skips the added check below, so a separator never counts as an item.
          continue;
        case MenuItem::Kind::Custom: {
          std::string accel;
          if (!item.accelerator.empty()) {
            auto parsed = parse_accelerator(item.accelerator);
            // An accelerator that the shared parser rejects fails the whole call with the parser's
            // message.
            if (!parsed.ok()) return Result<void>::failure(parsed.error());
            accel = gtk_accelerator(parsed.value());
          }
          added = add_item(submenu, item.label.c_str(), accel.c_str(), [this, id = item.id] {
            if (options().on_menu) options().on_menu(*this, id);
          });
          // Reached when GTK finds no key in the translated text.
          if (!added) return Result<void>::failure("cannot parse the accelerator \"" + item.accelerator + "\"");
          break;
        }
        case MenuItem::Kind::Standard:
          switch (item.role) {
            case MenuRole::About:
              // The dialog is transient for the main window and destroys itself on any response,
              // including close.
              added = add_item(submenu, ("About " + options().name).c_str(), nullptr, [this, gwin] {
                GtkWidget* about = gtk_about_dialog_new();
                gtk_window_set_transient_for(GTK_WINDOW(about), gwin);
                gtk_about_dialog_set_program_name(GTK_ABOUT_DIALOG(about), options().name.c_str());
                gtk_about_dialog_set_version(GTK_ABOUT_DIALOG(about), options().version.c_str());
                g_signal_connect(about, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
                gtk_widget_show_all(about);
              });
              break;
            // No counterpart on this desktop: left out.
            case MenuRole::Services:
            case MenuRole::Hide:
            case MenuRole::HideOthers:
            case MenuRole::ShowAll:
              // These leave added false, so last_was_separator keeps its value and no extra
              // separator appears around them.
              break;
            case MenuRole::Quit:
              added = add_item(submenu, "Quit", "<Primary>q", [gwin] { gtk_window_close(gwin); });
              break;
            case MenuRole::Undo: added = add_item(submenu, "Undo", "<Primary>z", editing(WEBKIT_EDITING_COMMAND_UNDO)); break;
            case MenuRole::Redo: added = add_item(submenu, "Redo", "<Primary><Shift>z", editing(WEBKIT_EDITING_COMMAND_REDO)); break;
            case MenuRole::Cut: added = add_item(submenu, "Cut", "<Primary>x", editing(WEBKIT_EDITING_COMMAND_CUT)); break;
            case MenuRole::Copy: added = add_item(submenu, "Copy", "<Primary>c", editing(WEBKIT_EDITING_COMMAND_COPY)); break;
            case MenuRole::Paste: added = add_item(submenu, "Paste", "<Primary>v", editing(WEBKIT_EDITING_COMMAND_PASTE)); break;
            case MenuRole::SelectAll: added = add_item(submenu, "Select All", "<Primary>a", editing(WEBKIT_EDITING_COMMAND_SELECT_ALL)); break;
            case MenuRole::Fullscreen:
              added = add_item(submenu, "Toggle Full Screen", "F11", [gwin] {
                GdkWindow* g = gtk_widget_get_window(GTK_WIDGET(gwin));
                // Before the window is realised there is no GdkWindow, so its state reads as not
                // full screen.
                bool full = g && (gdk_window_get_state(g) & GDK_WINDOW_STATE_FULLSCREEN);
                full ? gtk_window_unfullscreen(gwin) : gtk_window_fullscreen(gwin);
              });
              break;
            case MenuRole::Minimize: added = add_item(submenu, "Minimize", "<Primary>m", [gwin] { gtk_window_iconify(gwin); }); break;
            case MenuRole::Maximize:
              added = add_item(submenu, "Maximize", nullptr, [gwin] {
                gtk_window_is_maximized(gwin) ? gtk_window_unmaximize(gwin) : gtk_window_maximize(gwin);
              });
              break;
            case MenuRole::CloseWindow: added = add_item(submenu, "Close Window", "<Primary>w", [gwin] { gtk_window_close(gwin); }); break;
          }
          break;
      }
      if (added) last_was_separator = false;
    }
    // A trailing separator left by omitted items goes too.
    GList* children = gtk_container_get_children(GTK_CONTAINER(submenu));
    // Because separators are collapsed, at most one can trail, so checking the last child is
    // enough.
    if (GList* last = g_list_last(children); last && GTK_IS_SEPARATOR_MENU_ITEM(last->data)) {
      gtk_widget_destroy(GTK_WIDGET(last->data));
    }
    g_list_free(children);
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(top), submenu);
    gtk_menu_shell_append(GTK_MENU_SHELL(bar), top);
  }
  // gtk_window_add_accel_group took its own reference, so the group lives on with the window.
  g_object_unref(accels);

  {
    // The window's own background is the page colour; the bar keeps the
    // desktop theme's.
    GtkCssProvider* css = gtk_css_provider_new();
    gtk_css_provider_load_from_data(css, "menubar { background-color: @theme_bg_color; }", -1, nullptr);
    gtk_style_context_add_provider(gtk_widget_get_style_context(bar), GTK_STYLE_PROVIDER(css),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(css);
  }
  w.menubar = bar;
  gtk_box_pack_start(GTK_BOX(w.box), bar, FALSE, FALSE, 0);
  gtk_widget_show_all(bar);
  // Keep the page at its configured size: the bar is added on top of it.
  int bar_height = 0;
  gtk_widget_get_preferred_height(bar, nullptr, &bar_height);
  // With an 800×600 page and a 28-pixel bar, the window becomes 800×628; a maximized window keeps
  // its size.
  if (!gtk_window_is_maximized(gwin)) gtk_window_resize(gwin, w.options.width, w.options.height + bar_height);
  return {};
}

}  // namespace korvane::platform::gtk
