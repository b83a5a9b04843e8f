/*
 * Checks each page call against the calling window's document origin, parses it and routes it:
 * plugin: operations pass the builtin guard and reach the built-in event and window operations,
 * while other names go to the registered command handlers, run at once or through spawn. Each
 * window's options and event registrations sit in window_states_, used on the main thread only,
 * while labels_ copies the labels under a mutex so has_window may run on any thread. Emitted
 * events hop to the main thread and become one dispatch script per window.
 */
#include "shell/platform/shell_core.hpp"

#include "shell/platform/own_document.hpp"
#include "shell/platform/page_call.hpp"

namespace korvane::platform {
namespace {

// Serialises compactly, replacing invalid UTF-8 instead of throwing, and leaves non-ASCII
// characters unescaped.
std::string dump(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

}  // namespace

void ShellCore::emit(std::string_view event, const Json& payload) { emit_json_text(event, dump(payload)); }

void ShellCore::emit_json_text(std::string_view event, std::string payload_json) {
  // The event name is copied because the view may not outlive the caller; delivery runs on the
  // main thread because window_states_ is touched there only.
  run_on_main([this, event = std::string(event), payload = std::move(payload_json)] {
    deliver(std::nullopt, event, payload);
  });
}

bool ShellCore::has_window(std::string_view label) const {
  std::lock_guard lock(labels_mutex_);
  return labels_.contains(label);
}

// Re-adding a label replaces its state and so drops its registrations; labels_ is updated under
// its lock for has_window on other threads.
void ShellCore::window_added(const WindowOptions& window) {
  window_states_[window.label] = WindowState{window, {}};
  std::lock_guard lock(labels_mutex_);
  labels_.insert(window.label);
}

void ShellCore::document_committed(std::string_view label) {
  if (auto it = window_states_.find(label); it != window_states_.end()) it->second.events.clear();
}

void ShellCore::handle_page_call(std::string_view label, const char* current_uri,
                                 std::optional<std::string_view> message_text, InvokeResolver reply) {
  // Rejects a call from an unknown window, from a view showing nothing, or from a document outside
  // the window's configured origin.
  auto window = window_states_.find(label);
  // Only the program's own document may call in.
  if (window == window_states_.end() || !current_uri ||
      !is_own_document(current_uri, window->second.options.url)) {
    return reply.reject("calls are accepted from the application page only");
  }
  if (!message_text) return reply.reject("invalid call: expected a message text");
  auto call = parse_page_call(*message_text);
  if (!call.ok()) return reply.reject(call.error());
  auto& [cmd, args] = call.value();

  if (cmd.starts_with("plugin:")) {
    // Without a guard, every plugin: command is denied, e.g. "plugin:event|listen not allowed".
    auto granted = options_.builtin_guard ? options_.builtin_guard(label, cmd)
                                          : Result<void>::failure(cmd + " not allowed");
    if (!granted.ok()) return reply.reject(granted.error());
    return run_builtin(window->second, cmd, args, std::move(reply));
  }
  const CommandEntry* command = options_.commands.find(cmd);
  if (!command) {
    return reply.reject(options_.unknown_command ? options_.unknown_command(cmd)
                                                 : "command " + cmd + " not found");
  }
  // Immediate handlers run now on the main thread; others get copies of the handler, the arguments
  // and the resolver, which stays one-shot across threads.
  if (command->thread == CommandThread::Immediate) {
    command->handler(*this, args, std::move(reply));
  } else {
    spawn([this, handler = command->handler, args = std::move(args), reply = std::move(reply)] {
      handler(*this, args, reply);
    });
  }
}

void ShellCore::run_builtin(WindowState& window, const std::string& op, const Json& args,
                            InvokeResolver reply) {
  const std::string& label = window.options.label;
  if (op == "plugin:event|listen") {
    auto event = required_string("listen", args, "event");
    if (!event.ok()) return reply.reject(event.error());
    return reply.resolve(window.events.listen(event.value()->get<std::string>()));
  }
  if (op == "plugin:event|unlisten") {
    auto event = required_string("unlisten", args, "event");
    if (!event.ok()) return reply.reject(event.error());
    auto id = required_integer("unlisten", args, "eventId");
    if (!id.ok()) return reply.reject(id.error());
    window.events.unlisten(event.value()->get<std::string>(), id.value()->get<long long>());
    return reply.resolve(nullptr);
  }
  if (op == "plugin:event|emit" || op == "plugin:event|emit_to") {
    const bool targeted = op == "plugin:event|emit_to";
    std::string_view name = targeted ? "emit_to" : "emit";
    auto event = required_string(name, args, "event");
    if (!event.ok()) return reply.reject(event.error());
    std::optional<std::string> target;
    if (targeted) {
      // The target may be a label text or an object with a text label.
      const Json& t = args.value("target", Json());
      if (t.is_string()) target = t.get<std::string>();
      else if (t.is_object() && t.value("label", Json()).is_string()) target = t["label"].get<std::string>();
      else return reply.reject("invalid args `target` for command `emit_to`: expected a window label");
    }
    // Delivers directly because this already runs on the main thread; a missing payload is sent as
    // null.
    deliver(target, event.value()->get<std::string>(), dump(args.value("payload", Json())));
    return reply.resolve(nullptr);
  }
  if (op == "plugin:window|start_dragging") {
    start_dragging_impl(label);
    return reply.resolve(nullptr);
  }
  if (op == "plugin:window|toggle_maximize") {
    toggle_maximize_impl(label);
    return reply.resolve(nullptr);
  }
  reply.reject(op + " not allowed on window \"" + label + "\"");
}

void ShellCore::deliver(const std::optional<std::string>& target, std::string_view event,
                        std::string_view payload_json) {
  for (auto& [label, window] : window_states_) {
    // With a target, only the window of that label is reached; an unknown target reaches none.
    if (target && *target != label) continue;
    std::string script = dispatch_script(event, window.events.ids(event), payload_json);
    if (!script.empty()) evaluate_script_impl(label, script);
  }
}

}  // namespace korvane::platform
