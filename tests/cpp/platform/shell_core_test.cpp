/*
 * Exercises ShellCore, which takes messages posted by a page, checks which document sent them and
 * routes them to registered commands, window built-ins or the event system. TestShell stands in
 * for the platform backend: main-thread work and spawned tasks run at once on the caller, spawns
 * are counted, and window operations are recorded as strings in actions. Every call is therefore
 * answered synchronously, and its effects can be compared directly. two_windows builds the shared
 * options: windows "main" and "other", one immediate and one pool command, a guard that grants
 * built-ins to "main" only, and a custom not-found text.
 */
#include "shell/platform/shell_core.hpp"

#include "support/fake_app.hpp"

#include <gtest/gtest.h>

namespace korvane::platform {
namespace {

using testing::error_reply;
using testing::Reply;
using testing::value_reply;

// The page address that counts as the application's own document; post uses it unless a test
// passes another.
constexpr const char* kPage = "korvane://localhost/index.html";

/// The core with a backend that runs queued work at once and records what
/// the window was asked to do.
class TestShell final : public ShellCore {
public:
  // Each configured window is announced through window_added so the core knows its label; a label
  // never added, such as "nowhere", is refused like a foreign page.
  explicit TestShell(ApplicationOptions options) : ShellCore(std::move(options)) {
    for (const auto& window : this->options().windows) window_added(window);
  }
  void run_on_main(std::function<void()> task) override { task(); }
  // The count goes up before the task runs, so the tests can tell pool commands, which pass
  // through spawn, from immediate ones, which do not.
  void spawn(std::function<void()> task) override {
    ++spawned;
    task();
  }
  Dialogs& dialogs() override { return dialogs_; }
  std::optional<std::filesystem::path> resource_dir() const override { return std::nullopt; }

  /// Posts a message from `label` while it shows `uri`; answered synchronously here.
  Reply post(const std::string& message, std::string_view label = "main", const char* uri = kPage) {
    // The future is taken before handle_page_call, and the backend runs everything inline, so the
    // answer is already set when the call returns; await then just reads it.
    auto sink = std::make_shared<testing::RecordingSink>();
    auto answer = sink->future();
    handle_page_call(label, uri, message, InvokeResolver(sink));
    return testing::await(answer);
  }
  Reply call(const std::string& cmd, const Json& args) {
    // Wraps the command and its args in the {cmd, args} envelope and serialises it to text, the
    // form a page message arrives in.
    return post(Json{{"cmd", cmd}, {"args", args}}.dump());
  }

  int spawned = 0;
  std::vector<std::string> actions;  // "drag main", "maximize main", "script main: ..."

private:
  // Built-in window operations reach these overrides only once the guard has granted them, and
  // recording them lets the tests check the order and the target window.
  void start_dragging_impl(std::string_view label) override { actions.push_back("drag " + std::string(label)); }
  void toggle_maximize_impl(std::string_view label) override {
    actions.push_back("maximize " + std::string(label));
  }
  // Events are delivered as scripts evaluated in a window, so an emitted event shows up in actions
  // as "script <label>: " followed by dispatch_script's text.
  void evaluate_script_impl(std::string_view label, const std::string& script) override {
    actions.push_back("script " + std::string(label) + ": " + script);
  }
  testing::FakeDialogs dialogs_;
};

ApplicationOptions two_windows() {
  ApplicationOptions options;
  options.windows = {{.label = "main", .url = "korvane://localhost/"},
                     {.label = "other", .url = "korvane://localhost/"}};
  options.commands.add("echo", CommandThread::Immediate,
                       [](App&, const Json& args, InvokeResolver reply) { reply.resolve(args); });
  options.commands.add("slow", CommandThread::Pool,
                       [](App&, const Json& args, InvokeResolver reply) { reply.resolve(args.value("n", 0) + 1); });
  // An empty Result grants the operation; a failure's text becomes the page's error reply word for
  // word.
  options.builtin_guard = [](std::string_view label, std::string_view op) -> Result<void> {
    if (label == "main") return {};
    return Result<void>::failure(std::string(op) + " not allowed on window \"" + std::string(label) + "\"");
  };
  // Produces the text for unknown command names, so "nothing" is answered "command nothing not
  // found".
  options.unknown_command = [](std::string_view name) { return "command " + std::string(name) + " not found"; };
  return options;
}

// Builds the exact action string TestShell records when an event reaches a window, so expectations
// are compared against dispatch_script's own output.
std::string dispatch(const std::string& window, std::string_view event, std::vector<long long> ids,
                     std::string_view payload) {
  return "script " + window + ": " + dispatch_script(event, ids, payload);
}

TEST(ShellCore, AcceptsCallsOnlyFromTheOwnDocument) {
  TestShell shell(two_windows());
  const std::string echo = R"({"cmd":"echo","args":{"a":1}})";
  EXPECT_EQ(shell.post(echo), value_reply({{"a", 1}}));
  // Null stands for no document being shown. A foreign https page and a host that merely starts
  // with "localhost" are both refused, so the check covers the whole origin and not a prefix.
  for (const char* uri : {static_cast<const char*>(nullptr), "https://example.com/", "korvane://localhost.evil/"}) {
    EXPECT_EQ(shell.post(echo, "main", uri), error_reply("calls are accepted from the application page only"))
        << (uri ? uri : "no document");
  }
  EXPECT_EQ(shell.post(echo, "nowhere"), error_reply("calls are accepted from the application page only"));
}

TEST(ShellCore, RefusesMalformedCallsWithTheirTexts) {
  TestShell shell(two_windows());
  auto sink = std::make_shared<testing::RecordingSink>();
  auto answer = sink->future();
  // handle_page_call is called directly because post always passes a text; a call with no message
  // at all gets its own error.
  shell.handle_page_call("main", kPage, std::nullopt, InvokeResolver(sink));
  EXPECT_EQ(testing::await(answer), error_reply("invalid call: expected a message text"));
  EXPECT_EQ(shell.post("{}"), error_reply("invalid call: expected {cmd, args}"));
  // args must be a JSON object, and the error names the command it was meant for.
  EXPECT_EQ(shell.post(R"({"cmd":"echo","args":"x"})"), error_reply("invalid args for command echo: expected an object"));
  EXPECT_EQ(shell.call("nothing", Json::object()), error_reply("command nothing not found"));
}

TEST(ShellCore, RunsPoolCommandsAsTasksAndImmediateOnesInPlace) {
  TestShell shell(two_windows());
  EXPECT_EQ(shell.call("echo", {{"x", "y"}}), value_reply({{"x", "y"}}));
  EXPECT_EQ(shell.spawned, 0);
  // The pool command reads n (41) and resolves 42; spawned rising to 1 shows it went through
  // spawn, while echo left the count at 0.
  EXPECT_EQ(shell.call("slow", {{"n", 41}}), value_reply(42));
  EXPECT_EQ(shell.spawned, 1);
}

TEST(ShellCore, BuiltinsNeedTheGuardsGrant) {
  TestShell shell(two_windows());
  // This message has no args member at all, yet the reply is the guard's refusal for "other".
  EXPECT_EQ(shell.post(R"({"cmd":"plugin:window|toggle_maximize"})", "other"),
            error_reply("plugin:window|toggle_maximize not allowed on window \"other\""));
  EXPECT_EQ(shell.call("plugin:window|toggle_maximize", Json::object()), value_reply(nullptr));
  EXPECT_EQ(shell.call("plugin:window|start_dragging", Json::object()), value_reply(nullptr));
  EXPECT_EQ(shell.actions, (std::vector<std::string>{"maximize main", "drag main"}));
  // Granted but unknown to the platform.
  EXPECT_EQ(shell.call("plugin:window|set_size", Json::object()),
            error_reply("plugin:window|set_size not allowed on window \"main\""));

  // With the guard removed, built-ins are refused with a shorter text that names no window.
  ApplicationOptions unguarded = two_windows();
  unguarded.builtin_guard = nullptr;
  TestShell strict(std::move(unguarded));
  EXPECT_EQ(strict.call("plugin:event|listen", {{"event", "e"}}), error_reply("plugin:event|listen not allowed"));
}

TEST(ShellCore, DeliversEventsToTheRegistrationsOfEachWindow) {
  TestShell shell(two_windows());
  // Each listen returns a fresh id, counting 1, 2 and 3 across different events. Unlistening id 1
  // leaves id 2 as main's only tick registration.
  EXPECT_EQ(shell.call("plugin:event|listen", {{"event", "tick"}}), value_reply(1));
  EXPECT_EQ(shell.call("plugin:event|listen", {{"event", "tick"}}), value_reply(2));
  EXPECT_EQ(shell.call("plugin:event|listen", {{"event", "other"}}), value_reply(3));
  EXPECT_EQ(shell.call("plugin:event|unlisten", {{"event", "tick"}, {"eventId", 1}}), value_reply(nullptr));

  // A native emit and a page emit both reach registration 2 in main, with the payload serialised
  // as JSON; an event nobody listens to produces no script.
  shell.emit("tick", {{"n", 1}});  // from the native side
  EXPECT_EQ(shell.call("plugin:event|emit", {{"event", "tick"}, {"payload", "p"}}), value_reply(nullptr));
  EXPECT_EQ(shell.call("plugin:event|emit", {{"event", "nobody"}}), value_reply(nullptr));
  EXPECT_EQ(shell.actions, (std::vector<std::string>{dispatch("main", "tick", {2}, R"({"n":1})"),
                                                     dispatch("main", "tick", {2}, R"("p")")}));

  // emit_to reaches only its target, named by label or {label}.
  shell.actions.clear();
  // "other" has no registrations, so nothing is evaluated there. The {label} form then reaches
  // main, and the payload is null because none was given.
  EXPECT_EQ(shell.call("plugin:event|emit_to", {{"target", "other"}, {"event", "tick"}}), value_reply(nullptr));
  EXPECT_TRUE(shell.actions.empty());
  EXPECT_EQ(shell.call("plugin:event|emit_to", {{"target", {{"label", "main"}}}, {"event", "tick"}}),
            value_reply(nullptr));
  EXPECT_EQ(shell.actions, (std::vector<std::string>{dispatch("main", "tick", {2}, "null")}));

  // A new document starts without registrations.
  shell.actions.clear();
  // Committing a new document drops the window's registrations, so the later emit of tick finds no
  // listener and records nothing.
  shell.document_committed("main");
  shell.emit("tick", nullptr);
  EXPECT_TRUE(shell.actions.empty());
}

TEST(ShellCore, EventOperationsCheckTheirArguments) {
  TestShell shell(two_windows());
  // Each bad argument is reported with its name, the operation's short name and a type message,
  // and the failing row is identified by streaming cmd.
  struct Case {
    std::string cmd;
    Json args;
    std::string error;
  } cases[] = {
      {"plugin:event|listen", Json::object(),
       "invalid args `event` for command `listen`: command listen missing required key event"},
      {"plugin:event|unlisten", {{"event", "e"}, {"eventId", "1"}},
       "invalid args `eventId` for command `unlisten`: invalid type: string \"1\", expected an integer"},
      {"plugin:event|emit", {{"event", 3}},
       "invalid args `event` for command `emit`: invalid type: integer `3`, expected a string"},
      {"plugin:event|emit_to", {{"event", "e"}, {"target", 1}},
       "invalid args `target` for command `emit_to`: expected a window label"},
  };
  for (const auto& c : cases) EXPECT_EQ(shell.call(c.cmd, c.args), error_reply(c.error)) << c.cmd;
}

TEST(DispatchScript, HandsThePayloadToEachRegistration) {
  // The script looks up the page's IPC object, returns quietly if it is absent, and calls
  // __dispatch once per id with the same event name and payload literal.
  EXPECT_EQ(dispatch_script("menu:add-channel", {4, 7}, "null"),
            "(function(){var i=window.__KORVANE_IPC__;if(!i)return;var e=\"menu:add-channel\",p=null;"
            "[4,7].forEach(function(id){i.__dispatch(e,id,p)})})()");
  // With no ids there is nothing to dispatch, so the result is an empty string rather than a
  // script that does nothing.
  EXPECT_EQ(dispatch_script("e", {}, "1"), "");
}

}  // namespace
}  // namespace korvane::platform
