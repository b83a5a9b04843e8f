/*
 * Tests the commands installed by register_commands by dispatching them through the table as the
 * platform would. call looks up the name, requires it to run on the Immediate thread, and passes
 * an InvokeResolver over a RecordingSink. It then waits on that sink's future for the single
 * reply.
 */
#include "shell/commands.hpp"

#include "support/fake_app.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace korvane::shell {
namespace {

using platform::Json;
using testing::error_reply;
using testing::FakeApp;
using testing::Reply;
using testing::value_reply;

class ShellCommands : public ::testing::Test {
protected:
  void SetUp() override { register_commands(table); }
  // Both commands answer at once on the calling thread.
  Reply call(const std::string& name, const Json& args) {
    const auto* command = table.find(name);
    EXPECT_NE(command, nullptr) << name;
    if (!command) return error_reply("<no such command>");
    EXPECT_EQ(command->thread, platform::CommandThread::Immediate) << name;
    auto sink = std::make_shared<testing::RecordingSink>();
    auto answer = sink->future();
    command->handler(app, args, platform::InvokeResolver(sink));
    return testing::await(answer);
  }
  platform::CommandTable table;
  FakeApp app;
};

TEST_F(ShellCommands, GetMediaDirFollowsTheAppDirRule) {
  // The variable is set only around the call and removed before the check, so a failed expectation
  // does not leak it into other tests.
  setenv("KORVANE_APP_DIR", "/data/kv", 1);
  Reply reply = call("get_media_dir", Json::object());
  unsetenv("KORVANE_APP_DIR");
  EXPECT_EQ(reply, value_reply("/data/kv/media"));
}

// Any text, including an empty one or a file path, resolves to null and is passed to the app
// unchanged.
TEST_F(ShellCommands, OpenExternalResolvesNullWhateverTheUrl) {
  for (std::string url : {"https://t.me/durov/1", "/usr/bin/xterm", ""}) {
    EXPECT_EQ(call("open_external", {{"url", url}}), value_reply(nullptr)) << url;
  }
  // The open service itself applies the pattern; the command hands every text on.
  EXPECT_EQ(app.opened(), (std::vector<std::string>{"https://t.me/durov/1", "/usr/bin/xterm", ""}));
}

// A missing key and a non-string value are both rejected, and nothing reaches the app's open call.
TEST_F(ShellCommands, OpenExternalWithoutATextUrlIsRejected) {
  EXPECT_EQ(call("open_external", Json::object()),
            error_reply("invalid args `url` for command `open_external`: command open_external missing "
                        "required key url"));
  EXPECT_EQ(call("open_external", {{"url", 5}}).kind, Reply::Kind::Error);
  EXPECT_TRUE(app.opened().empty());
}

}  // namespace
}  // namespace korvane::shell
