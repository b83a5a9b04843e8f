/*
 * Tests the watch that starts a sidecar again after it ends, using RestartPolicy delays, one per
 * attempt, with the number of delays as the maximum. Every change is published as an engine:state
 * event holding state, attempt, max and error, and the tests poll those events. A run of at least
 * stable_run starts a fresh series of attempts. Quitting through end() closes the engine's input
 * first and only sends SIGTERM after the grace time, and never restarts.
 */
#include "engine_fixture.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace korvane::testing {
namespace {

using namespace std::chrono_literals;
using engine::RestartPolicy;

// The length of delays is the attempt maximum that shows up as max in the states.
engine::RestartPolicy policy(std::vector<std::chrono::milliseconds> delays,
                             std::chrono::milliseconds stable_run = std::chrono::minutes(1)) {
  return RestartPolicy{std::move(delays), stable_run};
}

// Builds the engine:state payload the watch is expected to publish.
Json state(const char* name, int attempt, int max, Json error) {
  return {{"state", name}, {"attempt", attempt}, {"max", max}, {"error", std::move(error)}};
}

/// The `engine:state` payloads seen so far, waiting until there are `n`.
std::vector<Json> states(FakeApp& app, std::size_t n, std::chrono::milliseconds timeout = 20s) {
  // do-while reads the events at least once, so a 0 ms timeout gives a snapshot, which tests use
  // to check that no further state appeared.
  const auto until = std::chrono::steady_clock::now() + timeout;
  std::vector<Json> out;
  do {
    out.clear();
    for (const auto& e : app.events()) {
      if (e.name == "engine:state") out.push_back(Json::parse(e.payload_json));
    }
    if (out.size() >= n) break;
    std::this_thread::sleep_for(5ms);
  } while (std::chrono::steady_clock::now() < until);
  return out;
}

// The error text the watch reports after kill_engine.
const Json kKilled = "the engine was ended by signal SIGKILL";

// After one kill there is one restart, attempt 1 of 3, with a new pid. The call numbers go on:
// hold was 1 and whoami 2, so the next line carries id 3.
TEST(EngineWatch, AKilledEngineIsStartedAgainAndAnswersCallsAgain) {
  RunningEngine engine("scripted.cjs", 4, policy({50ms, 50ms, 50ms}));
  auto held = engine.execute("hold");
  for (int i = 0; i < 2000 && engine.sidecar().pending_count() < 1; ++i) std::this_thread::sleep_for(5ms);
  const pid_t first = engine.sidecar().pid();

  engine.kill_engine();
  EXPECT_EQ(await(held), error_reply("sidecar exited"));
  EXPECT_EQ(states(engine.app(), 2), (std::vector<Json>{state("restarting", 1, 3, kKilled),
                                                        state("running", 1, 3, nullptr)}));
  EXPECT_NE(engine.sidecar().pid(), first);
  auto who = engine.execute("whoami");
  Reply r = await(who);
  ASSERT_EQ(r.kind, Reply::Kind::Value) << r.text;
  EXPECT_EQ(r.value()["version"], "1.5.2");
  // The new engine keeps the call numbers of the run rising.
  auto line = engine.execute("line");
  EXPECT_EQ(await(line), value_reply(R"({"args":{},"command":"line","id":3,"op":"telethon"})"));
}

// With a 30 s delay no start happens during the test, so the old engine's closed input makes calls
// fail with the pipe error.
TEST(EngineWatch, NothingIsStartedBeforeTheWaitIsOverAndCallsMeanwhileFail) {
  RunningEngine engine("scripted.cjs", 4, policy({30s}));
  engine.kill_engine();
  EXPECT_EQ(states(engine.app(), 1), (std::vector<Json>{state("restarting", 1, 1, kKilled)}));
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(states(engine.app(), 1, 0ms).size(), 1u);
  auto call = engine.execute("echo");
  EXPECT_EQ(await(call), error_reply("Broken pipe"));
}

// dying.cjs exits with code 3 every time. Each of the three attempts gives a restarting and a
// running state, then one failed state, seven in all, and nothing comes after it.
TEST(EngineWatch, AnEngineThatKeepsEndingIsGivenUpOnAfterTheLastAttempt) {
  RunningEngine engine("dying.cjs", 4, policy({10ms, 20ms, 30ms}));
  const Json error = "the engine exited with code 3";
  EXPECT_EQ(states(engine.app(), 7), (std::vector<Json>{
                                         state("restarting", 1, 3, error),
                                         state("running", 1, 3, nullptr),
                                         state("restarting", 2, 3, error),
                                         state("running", 2, 3, nullptr),
                                         state("restarting", 3, 3, error),
                                         state("running", 3, 3, nullptr),
                                         state("failed", 3, 3, error),
                                     }));
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(states(engine.app(), 8, 0ms).size(), 7u) << "restarted after giving up";
}

// A failed spawn uses up an attempt and produces no running state, and its error replaces the kill
// text for the following states.
TEST(EngineWatch, ARuntimeThatCannotStartAgainUsesUpTheAttempts) {
  RunningEngine engine("scripted.cjs", 4, policy({10ms, 10ms}));
  fs::remove(engine.installation().bin / "node");
  engine.kill_engine();
  const Json spawn_error = "failed to spawn sidecar (" + (engine.installation().bin / "node").string() + " " +
                           (engine.installation().engine_folder / "sidecar" / "host.cjs").string() +
                           "): No such file or directory";
  EXPECT_EQ(states(engine.app(), 3), (std::vector<Json>{
                                         state("restarting", 1, 2, kKilled),
                                         state("restarting", 2, 2, spawn_error),
                                         state("failed", 2, 2, spawn_error),
                                     }));
}

// After the second kill the one-attempt series is used up (failed), unless the 300 ms run
// outlasted stable_run (100 ms) and so reset the series to restarting 1 of 1.
TEST(EngineWatch, AnEngineThatRanLongEnoughGetsAFreshSeriesOfAttempts) {
  struct Case {
    std::chrono::milliseconds stable_run;
    Json after_second_kill;
  };
  const Case cases[] = {
      {std::chrono::minutes(1), state("failed", 1, 1, kKilled)},
      {100ms, state("restarting", 1, 1, kKilled)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stable_run.count());
    RunningEngine engine("scripted.cjs", 4, policy({10ms}, c.stable_run));
    engine.kill_engine();
    ASSERT_EQ(states(engine.app(), 2).back(), state("running", 1, 1, nullptr));
    auto ready = engine.execute("echo");
    ASSERT_EQ(await(ready).kind, Reply::Kind::Value);
    std::this_thread::sleep_for(300ms);
    engine.kill_engine();
    EXPECT_EQ(states(engine.app(), 3).at(2), c.after_second_kill);
  }
}

// Quitting: the engine's input closes first, so that it ends in order (its
// discovery file and database); a signal follows only for one that stays.
TEST(EngineWatch, QuittingClosesTheInputAndAnEngineThatEndsOnItIsNotSignalled) {
  // silent.cjs ends as soon as its input closes, well inside the 2 s grace, so no signal is sent
  // and no state is published. Calls then get "sidecar is not running" instead of the pipe error.
  RunningEngine engine("silent.cjs");
  const auto began = std::chrono::steady_clock::now();
  EXPECT_TRUE(engine.app().state<engine::EngineWatch>()->end(2s));
  EXPECT_LT(std::chrono::steady_clock::now() - began, 1500ms);
  EXPECT_TRUE(states(engine.app(), 1, 300ms).empty()) << "not started again";
  auto call = engine.execute("echo");
  EXPECT_EQ(await(call), error_reply("sidecar is not running"));
}

TEST(EngineWatch, AnEngineThatStaysAfterItsInputClosesGetsSigtermAfterTheGrace) {
  RunningEngine engine("lingering.cjs");
  const fs::path folder = engine.installation().engine_folder / "sidecar";
  // Waits for the fixture's ready file so it is running before end begins.
  for (int i = 0; i < 2000 && !fs::exists(folder / "ready"); ++i) std::this_thread::sleep_for(5ms);
  ASSERT_TRUE(fs::exists(folder / "ready"));
  const auto began = std::chrono::steady_clock::now();
  // lingering.cjs ignores its closed input, so end waits out the full 300 ms grace, then sends
  // SIGTERM, which the fixture records in ended-by.
  EXPECT_TRUE(engine.app().state<engine::EngineWatch>()->end(300ms));
  EXPECT_GE(std::chrono::steady_clock::now() - began, 300ms);
  std::ifstream marker(folder / "ended-by");
  std::string how((std::istreambuf_iterator<char>(marker)), std::istreambuf_iterator<char>());
  EXPECT_EQ(how, "SIGTERM");
  EXPECT_TRUE(states(engine.app(), 1, 300ms).empty()) << "not started again";
}

}  // namespace
}  // namespace korvane::testing
