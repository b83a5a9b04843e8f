// Native dialogs owned by the main window.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace korvane::platform {

/// Style of a native message box.
enum class MessageKind { Info, Warning, Error };

struct MessageBoxOptions {
  std::string title = "Korvane";
  std::string message;
  MessageKind kind = MessageKind::Info;
  /// Button labels from left to right; empty means one "OK" button.
  std::vector<std::string> buttons;
};

struct FileFilter {
  std::string name;                     // e.g. "CSV"
  std::vector<std::string> extensions;  // without the dot, e.g. {"csv"}
};

struct SaveDialogOptions {
  std::string title;
  std::string suggested_name;
  std::vector<FileFilter> filters;
};

/// Native dialogs. Calls are made on the main thread; each answers once,
/// later, on the main thread, without blocking the event loop.
class Dialogs {
public:
  virtual ~Dialogs() = default;
  /// Shows a message box owned by the main window; `done` gets the index of the
  /// pressed button (-1 when closed otherwise). `done` may be empty.
  virtual void message_box(const MessageBoxOptions& options, std::function<void(int)> done) = 0;
  /// Shows the save-file dialog; `done` gets the chosen path, or nothing when cancelled.
  virtual void save_file(const SaveDialogOptions& options,
                         std::function<void(std::optional<std::filesystem::path>)> done) = 0;
};

}  // namespace korvane::platform
