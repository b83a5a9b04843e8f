/*
 * Registers app_relaunch, which starts a new instance, answers the page, and quits this process
 * 200 ms later from a spawned task.
 */
#include "app/relaunch_command.hpp"

#include "shell/platform/app.hpp"
#include "shell/relaunch.hpp"

#include <chrono>
#include <thread>

namespace korvane::app {

namespace {

void app_relaunch(platform::App& app, const platform::Json&, platform::InvokeResolver reply) {
  if (auto started = shell::start_new_instance(); !started.ok()) return reply.reject(started.error());
  reply.resolve(nullptr);
  // Ended a moment later, so the answer reaches the page first.
  app.spawn([&app] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // The quit is posted to the main thread through run_on_main; it does not run on the spawned
    // task.
    app.run_on_main([] { shell::quit_now(); });
  });
}

}  // namespace

void register_relaunch_command(platform::CommandTable& table) {
  table.add("app_relaunch", platform::CommandThread::Immediate, app_relaunch);
}

}  // namespace korvane::app
