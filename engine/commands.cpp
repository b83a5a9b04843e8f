#include "engine/args.hpp"
#include "engine/engine.hpp"

namespace korvane::engine {

using platform::App;
using platform::InvokeResolver;
using platform::Json;

namespace {

void telethon_execute(App& app, const Json& args, InvokeResolver reply) {
  constexpr std::string_view name = "telethon_execute";
  auto command = required_string(name, args, "command");
  if (auto* error = std::get_if<std::string>(&command)) return reply.reject(*error);
  auto command_args = required_value(name, args, "args");
  if (auto* error = std::get_if<std::string>(&command_args)) return reply.reject(*error);
  relay_call(app, "telethon",
             {{"command", std::get<const Json*>(command)}, {"args", std::get<const Json*>(command_args)}},
             std::move(reply));
}

}  // namespace

void register_commands(platform::CommandTable& table) {
  table.add("telethon_execute", platform::CommandThread::Pool, telethon_execute);
}

}  // namespace korvane::engine
