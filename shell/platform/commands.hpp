// The program's native commands as the platform layer dispatches them.
#pragma once

#include "shell/platform/invoke.hpp"

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::platform {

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

/// One row of the command table.
struct CommandEntry {
  std::string name;
  CommandThread thread = CommandThread::Immediate;
  CommandHandler handler;
};

/// The program's own native commands, by name. Names not in the table are refused.
class CommandTable {
public:
  void add(std::string name, CommandThread thread, CommandHandler handler) {
    CommandEntry entry{name, thread, std::move(handler)};
    commands_[std::move(name)] = std::move(entry);
  }
  const CommandEntry* find(std::string_view name) const {
    auto it = commands_.find(name);
    return it == commands_.end() ? nullptr : &it->second;
  }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& [name, entry] : commands_) out.push_back(name);
    return out;
  }

private:
  std::map<std::string, CommandEntry, std::less<>> commands_;
};

}  // namespace korvane::platform
