/*
 * Registers one native command that checks its arguments and relays them to the engine as a
 * "telethon" operation, run on the pool thread.
 */
#include "engine/engine.hpp"

namespace korvane::engine {

using platform::App;
using platform::InvokeResolver;
using platform::Json;

namespace {

// Rejects with the first invalid-argument text, so a missing "command" is reported before "args";
// "args" may be any JSON, null included.
void telethon_execute(App& app, const Json& args, InvokeResolver reply) {
  constexpr std::string_view name = "telethon_execute";
  auto command = platform::required_string(name, args, "command");
  if (!command.ok()) return reply.reject(command.error());
  auto command_args = platform::required_value(name, args, "args");
  if (!command_args.ok()) return reply.reject(command_args.error());
  relay_call(app, "telethon",
             {{"command", command.value()}, {"args", command_args.value()}},
             std::move(reply));
}

}  // namespace

void register_commands(platform::CommandTable& table) {
  table.add("telethon_execute", platform::CommandThread::Pool, telethon_execute);
}

}  // namespace korvane::engine
