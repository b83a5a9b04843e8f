/*
 * Tests the store commands, which forward get, set and delete to an engine process started from a
 * scripted fixture through RunningEngine. The suite's extra_registration hook adds the service
 * commands for each engine, and call sends a command and awaits its reply. Beyond round trips, the
 * tests check what actually goes over the wire and that bad arguments never leave the shell. They
 * also check how failures reach the page: a stopped engine, one being restarted, one missing from
 * the installation, and none attached at all.
 */
#include "engine_fixture.hpp"
#include "services/services.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace korvane::testing {
namespace {

using namespace std::chrono_literals;

class Store : public ::testing::Test {
protected:
  // Set once per suite, before any test, so every engine_ built for a test registers the service
  // commands.
  static void SetUpTestSuite() { RunningEngine::extra_registration = services::register_commands; }

  Reply call(const std::string& name, Json args) {
    auto f = engine_.call(name, std::move(args));
    return await(f);
  }

  RunningEngine engine_{"scripted.cjs"};
};

TEST_F(Store, RoundTripsValuesThroughTheEngine) {
  // A key that was never set reads as null, not as an error.
  EXPECT_EQ(call("store_get", {{"key", "never set"}}), value_reply(nullptr));

  const Json channels = Json::parse(R"([{"handle":"@durov","name":"Дуров","subs":1000000,"tags":[],"unread":0}])");
  EXPECT_EQ(call("store_set", {{"key", "channels"}, {"value", channels}}), value_reply(nullptr));
  EXPECT_EQ(call("store_get", {{"key", "channels"}}), value_reply(channels));

  // Keys are exact: prefix punctuation and case matter.
  EXPECT_EQ(call("store_set", {{"key", "scan:@durov"}, {"value", {{"posts", Json::array()}}}}), value_reply(nullptr));
  EXPECT_EQ(call("store_get", {{"key", "scan:@durov"}}), value_reply({{"posts", Json::array()}}));
  EXPECT_EQ(call("store_get", {{"key", "scan:@Durov"}}), value_reply(nullptr));

  // Storing null is accepted and reads back as null, the same as a missing key.
  EXPECT_EQ(call("store_set", {{"key", "language"}, {"value", nullptr}}), value_reply(nullptr));
  EXPECT_EQ(call("store_get", {{"key", "language"}}), value_reply(nullptr));

  EXPECT_EQ(call("store_delete", {{"key", "channels"}}), value_reply(nullptr));
  EXPECT_EQ(call("store_get", {{"key", "channels"}}), value_reply(nullptr));
  // Deleting a key that does not exist still succeeds.
  EXPECT_EQ(call("store_delete", {{"key", "unknown"}}), value_reply(nullptr));
}

TEST_F(Store, SendsOnlyTheOperationMembersWithTheCallNumber) {
  EXPECT_EQ(call("store_set", {{"key", "k"}, {"value", {{"b", 2}, {"a", "é"}}}, {"extra", "not sent"}}),
            value_reply(nullptr));
  EXPECT_EQ(call("store_get", {{"key", "k"}}), value_reply({{"a", "é"}, {"b", 2}}));
  EXPECT_EQ(call("store_delete", {{"key", "k"}, {"id", 99}}), value_reply(nullptr));
  // The scripted engine reports each line it received. Every message carries an id numbered 1, 2,
  // 3 by call, the op, and only key and value. The extra member and the caller's own id are
  // dropped, and the value's keys come out in key order.
  auto lines = engine_.execute("lines");
  EXPECT_EQ(await(lines), value_reply(Json::array({
                              R"({"id":1,"key":"k","op":"store_set","value":{"a":"é","b":2}})",
                              R"({"id":2,"key":"k","op":"store_get"})",
                              R"({"id":3,"key":"k","op":"store_delete"})",
                          })));
}

TEST_F(Store, BadArgumentsAreRejectedAndNothingIsSent) {
  struct Case {
    std::string command;
    Json args;
    std::string error;
  };
  const Case cases[] = {
      {"store_get", Json::object(),
       "invalid args `key` for command `store_get`: command store_get missing required key key"},
      {"store_get", {{"key", 5}},
       "invalid args `key` for command `store_get`: invalid type: integer `5`, expected a string"},
      {"store_delete", {{"key", nullptr}},
       "invalid args `key` for command `store_delete`: invalid type: null, expected a string"},
      {"store_set", {{"key", "language"}},
       "invalid args `value` for command `store_set`: command store_set missing required key value"},
      {"store_set", {{"key", {"a"}}, {"value", 1}},
       "invalid args `key` for command `store_set`: invalid type: sequence, expected a string"},
      {"telethon_execute", {{"args", Json::object()}},
       "invalid args `command` for command `telethon_execute`: command telethon_execute missing required key "
       "command"},
      {"telethon_execute", {{"command", "sync_status"}},
       "invalid args `args` for command `telethon_execute`: command telethon_execute missing required key args"},
  };
  for (const auto& c : cases) EXPECT_EQ(call(c.command, c.args), error_reply(c.error)) << c.args;
  // Every case was refused, and the engine's seen list still holds a single entry, so none of
  // these calls reached it.
  auto seen = engine_.execute("seen");
  EXPECT_EQ(await(seen), value_reply(Json::array({"telethon"})));
}

TEST_F(Store, EngineFailuresReachThePageUnchanged) {
  // Once the engine is stopped and its threads have finished, writes to it fail, and the system's
  // "Broken pipe" text is passed to the page unchanged.
  engine_.stop();
  ASSERT_TRUE(engine_.sidecar().wait_for_threads(20s));
  for (const char* name : {"store_get", "store_delete"}) EXPECT_EQ(call(name, {{"key", "k"}}), error_reply("Broken pipe"));
  EXPECT_EQ(call("store_set", {{"key", "k"}, {"value", 1}}), error_reply("Broken pipe"));
}

TEST(StoreWhileRestarting, WritesRejectWithTheirErrorUntilTheEngineIsBack) {
  RunningEngine::extra_registration = services::register_commands;
  RunningEngine engine("scripted.cjs", 4, engine::RestartPolicy{{30s}, std::chrono::minutes(1)});
  engine.kill_engine();
  // Polls up to 2000 times at 5 ms each, about ten seconds, for the single engine:state event that
  // follows the kill.
  for (int i = 0; i < 2000 && engine.app().events().empty(); ++i) std::this_thread::sleep_for(5ms);
  ASSERT_EQ(engine.app().events().size(), 1u);
  ASSERT_EQ(engine.app().events()[0].name, "engine:state");
  // Writes made during this time reject with "Broken pipe" rather than waiting for the engine to
  // return.
  auto write = engine.call("store_set", {{"key", "channels"}, {"value", Json::array()}});
  EXPECT_EQ(await(write), error_reply("Broken pipe"));
  auto remove = engine.call("store_delete", {{"key", "channels"}});
  EXPECT_EQ(await(remove), error_reply("Broken pipe"));
}

TEST(StoreWithoutEngine, EveryCommandFailsWithTheStartUpError) {
  Installation install(KORVANE_TEST_NODE, fixture("scripted.cjs"));
  // Removing the engine folder makes start_engine fail, which leaves a start-up error on the
  // sidecar.
  fs::remove_all(install.engine_folder);
  FakeApp app;
  platform::CommandTable table;
  services::register_commands(table);
  // Stderr is captured around the start so the expected failure output stays out of the test log,
  // and it is restored right after.
  StderrCapture err;
  auto sidecar = engine::start_engine(app, install.exe);
  err.restore();
  ASSERT_TRUE(sidecar->startup_error());
  const std::string text = *sidecar->startup_error();
  // rfind at position 0 checks that the error text begins with the fixed missing-engine sentence.
  EXPECT_EQ(text.rfind("Korvane's Telegram engine is missing from this installation. ", 0), 0u) << text;

  const std::pair<std::string, Json> calls[] = {
      {"store_get", {{"key", "language"}}},
      {"store_set", {{"key", "language"}, {"value", "ru"}}},
      {"store_delete", {{"key", "language"}}},
  };
  // Every store command answers with that same start-up text, unchanged.
  for (const auto& [name, args] : calls) {
    auto f = invoke(app, table, name, args);
    EXPECT_EQ(await(f), error_reply(text)) << name;
  }
}

TEST(StoreBeforeStart, CommandsFailUntilTheEngineIsAttached) {
  FakeApp app;
  platform::CommandTable table;
  services::register_commands(table);
  // With no engine started at all, the commands answer with the not-running error.
  auto f = invoke(app, table, "store_get", {{"key", "language"}});
  EXPECT_EQ(await(f), error_reply("sidecar is not running"));
}

}  // namespace
}  // namespace korvane::testing
