// Message boxes and the save dialog as GTK dialogs owned by the main window.
#pragma once

#include "shell/platform/dialogs.hpp"
#include "shell/platform/gtk/compat.hpp"

#include <functional>
#include <utility>

namespace korvane::platform::gtk {

class GtkDialogs final : public Dialogs {
public:
  /// `parent` gives the window that owns each dialog when it is shown.
  explicit GtkDialogs(std::function<GtkWindow*()> parent) : parent_(std::move(parent)) {}

  void message_box(const MessageBoxOptions& options, std::function<void(int)> done) override;
  void save_file(const SaveDialogOptions& options,
                 std::function<void(std::optional<std::filesystem::path>)> done) override;

private:
  std::function<GtkWindow*()> parent_;
};

}  // namespace korvane::platform::gtk
