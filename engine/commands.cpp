#include "engine/engine.hpp"
#include "shell/relaunch.hpp"

#include <chrono>
#include <thread>

namespace korvane::engine {

using platform::App;
using platform::InvokeResolver;
using platform::Json;

namespace {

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

// The way out when the engine could not be brought back: a fresh instance of
// the whole program. The new instance is started first, so a failure to start
// it is the page's answer and this one keeps running.
void app_relaunch(App& app, const Json&, InvokeResolver reply) {
  if (auto failure = shell::start_new_instance()) return reply.reject(*failure);
  reply.resolve(nullptr);
  // Ended a moment later, so the answer reaches the page first.
  app.spawn([&app] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    app.run_on_main([] { shell::quit_now(); });
  });
}

}  // namespace

void register_commands(platform::CommandTable& table) {
  table.add("telethon_execute", platform::CommandThread::Pool, telethon_execute);
  table.add("app_relaunch", platform::CommandThread::Immediate, app_relaunch);
}

}  // namespace korvane::engine
