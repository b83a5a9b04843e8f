// The web-view application shell layer: the one interface the rest of Korvane
// sees of windows, the event loop, page calls, events, dialogs and tasks.
// Nothing outside shell/platform/gtk/ includes GTK or WebKit headers; parts
// above this layer are tested against test doubles of these interfaces.
#pragma once

#include <nlohmann/json.hpp>

#include <any>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

namespace korvane::platform {

using Json = nlohmann::json;

/// Receiver of one page call's outcome; implemented by the backend (or a test).
class InvokeReplySink {
public:
  virtual ~InvokeReplySink() = default;
  /// Success with a JSON value.
  virtual void resolve(Json value) = 0;
  /// Success with a value already serialised as JSON text (passed on unparsed).
  virtual void resolve_json_text(std::string json_text) = 0;
  /// Failure with the plain error text the page receives.
  virtual void reject(std::string message) = 0;
};

/// One-shot, copyable handle to answer a page call from any thread.
/// Only the first outcome counts; later ones are ignored.
class InvokeResolver {
public:
  explicit InvokeResolver(std::shared_ptr<InvokeReplySink> sink)
      : state_(std::make_shared<State>(std::move(sink))) {}

  void resolve(Json value) const {
    if (auto sink = take()) sink->resolve(std::move(value));
  }
  void resolve_json_text(std::string json_text) const {
    if (auto sink = take()) sink->resolve_json_text(std::move(json_text));
  }
  void reject(std::string message) const {
    if (auto sink = take()) sink->reject(std::move(message));
  }

private:
  struct State {
    explicit State(std::shared_ptr<InvokeReplySink> s) : sink(std::move(s)) {}
    std::mutex mutex;
    std::shared_ptr<InvokeReplySink> sink;
  };
  std::shared_ptr<InvokeReplySink> take() const {
    std::lock_guard lock(state_->mutex);
    return std::exchange(state_->sink, nullptr);
  }
  std::shared_ptr<State> state_;
};

/// Where a native command runs.
enum class CommandThread {
  /// Answered at once on the thread that delivers the call (the main thread).
  Immediate,
  /// Run as a task on the shell's task pool.
  Pool,
};

class App;

/// A native command: JSON argument object in, one outcome through the resolver.
using CommandHandler = std::function<void(App& app, const Json& args, InvokeResolver reply)>;

struct CommandSpec {
  std::string name;
  CommandThread thread = CommandThread::Immediate;
  CommandHandler handler;
};

/// The program's own native commands, by name. Names not in the table are refused.
class CommandTable {
public:
  void add(std::string name, CommandThread thread, CommandHandler handler) {
    CommandSpec spec{name, thread, std::move(handler)};
    commands_[std::move(name)] = std::move(spec);
  }
  const CommandSpec* find(std::string_view name) const {
    auto it = commands_.find(std::string(name));
    return it == commands_.end() ? nullptr : &it->second;
  }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& [name, spec] : commands_) out.push_back(name);
    return out;
  }

private:
  std::map<std::string, CommandSpec, std::less<>> commands_;
};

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

/// A standard menu item: the platform gives it its label, accelerator and action.
enum class MenuRole {
  About, Services, Hide, HideOthers, ShowAll, Quit,
  Undo, Redo, Cut, Copy, Paste, SelectAll,
  Fullscreen, Minimize, Maximize, CloseWindow,
};

/// One entry of a submenu: the program's own item (with an id reported to the
/// menu handler), a standard item, or a separator.
struct MenuItem {
  enum class Kind { Custom, Standard, Separator };
  Kind kind = Kind::Separator;
  std::string id;           // Custom: reported to the menu handler
  std::string label;        // Custom: exact text shown
  std::string accelerator;  // Custom: e.g. "CmdOrCtrl+N"; empty for none
  MenuRole role = MenuRole::About;  // Standard

  static MenuItem custom(std::string id, std::string label, std::string accelerator = {}) {
    MenuItem item;
    item.kind = Kind::Custom;
    item.id = std::move(id);
    item.label = std::move(label);
    item.accelerator = std::move(accelerator);
    return item;
  }
  static MenuItem standard(MenuRole role) {
    MenuItem item;
    item.kind = Kind::Standard;
    item.role = role;
    return item;
  }
  static MenuItem separator() { return MenuItem{}; }
};

struct Submenu {
  std::string title;
  std::vector<MenuItem> items;
};

/// The application menu, submenus from left to right.
using MenuBar = std::vector<Submenu>;

/// The running application as commands, the set-up step and the menu handler see it.
class App {
public:
  virtual ~App() = default;

  /// Sends an event to every web view; fire-and-forget, callable from any thread.
  virtual void emit(std::string_view event, const Json& payload) = 0;
  /// Same, with the payload already serialised as JSON text.
  virtual void emit_json_text(std::string_view event, std::string payload_json) = 0;
  /// Runs `task` on the main thread (queued; never runs inline).
  virtual void run_on_main(std::function<void()> task) = 0;
  /// Runs `task` on the shell's task pool.
  virtual void spawn(std::function<void()> task) = 0;
  /// Whether a window with this label exists.
  virtual bool has_window(std::string_view label) const = 0;
  /// Native dialogs owned by the main window (main thread only).
  virtual Dialogs& dialogs() = 0;
  /// The platform's resource folder for the application, when it can be determined.
  virtual std::optional<std::filesystem::path> resource_dir() const = 0;
  /// Installs the application menu (main thread). Returns the failure text, if any.
  virtual std::optional<std::string> set_menu(const MenuBar& menu) {
    (void)menu;
    return "no application menu on this platform";
  }
  /// The open service: opens `url` with the desktop's default handler when it
  /// matches the open pattern, never through a shell. False when refused or failed.
  virtual bool open_url(std::string_view url) {
    (void)url;
    return false;
  }

  /// Attaches the one managed state of type T (replacing an earlier one).
  template <class T>
  void manage(std::shared_ptr<T> value) {
    std::lock_guard lock(state_mutex_);
    states_[std::type_index(typeid(T))] = std::static_pointer_cast<void>(std::move(value));
  }
  /// The managed state of type T, or null when none is attached.
  template <class T>
  std::shared_ptr<T> state() const {
    std::lock_guard lock(state_mutex_);
    auto it = states_.find(std::type_index(typeid(T)));
    return it == states_.end() ? nullptr : std::static_pointer_cast<T>(it->second);
  }

private:
  mutable std::mutex state_mutex_;
  std::map<std::type_index, std::shared_ptr<void>> states_;
};

}  // namespace korvane::platform
