/*
 * Exercises the engine sidecar from the shell side: how it is started (working folder, arguments,
 * inherited descriptors, a missing or unrunnable runtime), the relay that sends numbered calls and
 * matches replies by number, the reader of its output lines, what happens to calls when it exits,
 * and the copier of its error stream. Each test starts a RunningEngine over a scripted fixture
 * whose commands (echo, hold, release, write, stderr and others) push the engine into one case,
 * then awaits the replies as futures. Calls reach the engine through a thread pool, so several
 * tests poll pending_count or make a follow-up echo before checking anything.
 */
#include "engine_fixture.hpp"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <thread>

namespace korvane::testing {
namespace {

using namespace std::chrono_literals;

// Standard base64 with '=' padding, used to hand the fixture byte strings that JSON text could not
// carry as they are. Each full group of three bytes becomes four 6-bit indices: "abc" is 0x616263,
// giving indices 24, 22, 9 and 35, which is "YWJj". An empty input gives an empty string.
std::string b64(std::string_view bytes) {
  static const char* t = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  // The loop only takes complete groups, so it leaves zero, one or two bytes for the tail below.
  for (; i + 2 < bytes.size(); i += 3) {
    unsigned v = (unsigned char)bytes[i] << 16 | (unsigned char)bytes[i + 1] << 8 | (unsigned char)bytes[i + 2];
    out += {t[v >> 18], t[(v >> 12) & 63], t[(v >> 6) & 63], t[v & 63]};
  }
  // A single leftover byte fills only the first two sextets, so the last two characters are
  // padding.
  if (i + 1 == bytes.size()) {
    unsigned v = (unsigned char)bytes[i] << 16;
    out += {t[v >> 18], t[(v >> 12) & 63], '=', '='};
  } else if (i + 2 == bytes.size()) {
    unsigned v = (unsigned char)bytes[i] << 16 | (unsigned char)bytes[i + 1] << 8;
    out += {t[v >> 18], t[(v >> 12) & 63], t[(v >> 6) & 63], '='};
  }
  return out;
}

// Linux lists one entry per thread of the process under /proc/self/task, so the count is the
// process's current thread total.
std::size_t thread_count() {
  std::size_t n = 0;
  for (const auto& entry : fs::directory_iterator("/proc/self/task")) {
    (void)entry;
    ++n;
  }
  return n;
}

// cwd is compared with the canonical engine folder because a process's working directory is
// reported with symlinks resolved.
TEST(EngineStart, RunsTheScriptInTheEngineFolderWithTheVersion) {
  RunningEngine engine("scripted.cjs");
  auto reply = engine.execute("whoami");
  Reply r = await(reply);
  ASSERT_EQ(r.kind, Reply::Kind::Value) << r.text;
  const Json who = r.value();
  EXPECT_EQ(fs::path(who["cwd"].get<std::string>()), fs::canonical(engine.installation().engine_folder));
  EXPECT_EQ(who["argv"], Json::array({(engine.installation().engine_folder / "sidecar" / "host.cjs").string()}));
  EXPECT_EQ(who["version"], "1.5.2");
}

// The pipe is opened before the engine starts, so any descriptor the sidecar inherits without
// close-on-exec would show up as the same pipe inode in both processes' /proc fd tables.
TEST(EngineStart, TheEngineHoldsNoOtherDescriptorOfTheShell) {
  // A descriptor opened without close-on-exec, as a careless library might.
  int leaked[2];
  ASSERT_EQ(::pipe(leaked), 0);
  RunningEngine engine("scripted.cjs");
  // The echo round trip makes sure the engine is running, and its descriptor table settled, before
  // /proc is read.
  auto ready = engine.execute("echo");
  ASSERT_EQ(await(ready).kind, Reply::Kind::Value);

  // Returns "number=target" for each pipe descriptor only. read_symlink takes an error code, so a
  // descriptor that closes during the scan gives an empty target, fails the prefix check and is
  // skipped.
  auto pipe_inodes = [](pid_t pid) {
    std::multiset<std::string> out;
    std::string dir = "/proc/" + std::to_string(pid) + "/fd";
    for (const auto& entry : fs::directory_iterator(dir)) {
      std::error_code ec;
      auto target = fs::read_symlink(entry.path(), ec).string();
      if (target.rfind("pipe:", 0) == 0) out.insert(entry.path().filename().string() + "=" + target);
    }
    return out;
  };
  // Only the inode text is kept for the shell, because the same pipe may have different descriptor
  // numbers in the two processes.
  std::set<std::string> ours;
  for (const auto& fd : pipe_inodes(::getpid())) ours.insert(fd.substr(fd.find('=') + 1));
  for (const auto& fd : pipe_inodes(engine.sidecar().pid())) {
    const std::string number = fd.substr(0, fd.find('='));
    const std::string inode = fd.substr(fd.find('=') + 1);
    // Descriptors 0 to 2 are the engine's own stdio pipes, which the shell holds on purpose.
    if (number == "0" || number == "1" || number == "2") continue;
    EXPECT_EQ(ours.count(inode), 0u) << "engine descriptor " << fd << " is shared with the shell";
  }
  ::close(leaked[0]);
  ::close(leaked[1]);
}

// With the runtime removed, start_engine still returns a sidecar. It holds the failure text,
// prints it once with a "[sidecar] " prefix, shows it in one info box, and uses it as the error of
// every later call.
TEST(EngineStart, FailureIsReportedOnceAndEveryCallFailsWithItsText) {
  Installation install(KORVANE_TEST_NODE, fixture("scripted.cjs"));
  fs::remove(install.bin / "node");
  FakeApp app;
  platform::CommandTable table;
  engine::register_commands(table);

  // The capture spans start_engine only, so the text is exactly what starting wrote.
  StderrCapture err;
  auto sidecar = engine::start_engine(app, install.exe);
  err.restore();

  const std::string text = "Korvane's Telegram engine is missing from this installation (" +
                           (install.bin / "node").string() + " not found). Reinstall the latest build to fix it.";
  EXPECT_EQ(err.text(), "[sidecar] " + text + "\n");
  // The failed sidecar is still registered as app state, which is how the later telethon_execute
  // call finds the startup error to answer with.
  EXPECT_EQ(app.state<engine::Sidecar>(), sidecar);
  ASSERT_TRUE(sidecar->startup_error());
  EXPECT_EQ(*sidecar->startup_error(), text);

  // Waits for the box rather than assuming it appeared before start_engine returned.
  auto boxes = app.fake_dialogs().wait_for_boxes(1, 10s);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].title, "Korvane");
  EXPECT_EQ(boxes[0].message, text);
  EXPECT_EQ(boxes[0].kind, platform::MessageKind::Info);
  EXPECT_TRUE(boxes[0].buttons.empty());

  auto call = invoke(app, table, "telethon_execute", {{"command", "auth_status"}, {"args", Json::object()}});
  EXPECT_EQ(await(call), error_reply(text));
}

// The runtime file exists but has no execute permission, so spawning fails with EACCES. The error
// names both the runtime and the host script, followed by the system's error text.
TEST(EngineStart, ARuntimeThatCannotRunGivesTheSpawnError) {
  Installation install(KORVANE_TEST_NODE, fixture("scripted.cjs"));
  fs::remove(install.bin / "node");
  write_file(install.bin / "node", "not a program");
  fs::permissions(install.bin / "node", fs::perms::owner_read | fs::perms::owner_write);
  FakeApp app;
  StderrCapture err;
  auto sidecar = engine::start_engine(app, install.exe);
  err.restore();
  ASSERT_TRUE(sidecar->startup_error());
  EXPECT_EQ(*sidecar->startup_error(), "failed to spawn sidecar (" + (install.bin / "node").string() + " " +
                                           (install.engine_folder / "sidecar" / "host.cjs").string() +
                                           "): Permission denied");
}

// The fixture keeps "hold" calls until "release" and then answers them in reverse, so call 2's
// reply arrives first. Pairing replies by arrival order would give each call the other's args. The
// release call itself is answered with null after both.
TEST(Relay, RepliesAreMatchedByCallNumberNotByOrder) {
  RunningEngine engine("scripted.cjs");
  std::mutex mutex;
  std::vector<std::string> order;
  auto record = [&](std::string tag) {
    // tag is copied because record's parameter is gone once record returns. order is guarded by
    // the mutex because the callbacks can run on another thread.
    return [&, tag](engine::Outcome o) {
      std::lock_guard lock(mutex);
      order.push_back(tag + "=" + (o.ok() ? o.value() : o.error()));
    };
  };
  const Json a = "hold", b = "release";
  const Json first = {{"tag", "a"}}, second = {{"tag", "b"}}, none = Json::object();
  engine.sidecar().relay("telethon", {{"command", &a}, {"args", &first}}, record("1"));
  engine.sidecar().relay("telethon", {{"command", &a}, {"args", &second}}, record("2"));
  std::promise<void> done;
  engine.sidecar().relay("telethon", {{"command", &b}, {"args", &none}}, [&](engine::Outcome o) {
    record("3")(std::move(o));
    done.set_value();
  });
  ASSERT_EQ(done.get_future().wait_for(20s), std::future_status::ready);
  EXPECT_EQ(order, (std::vector<std::string>{R"(2={"tag":"b"})", R"(1={"tag":"a"})", "3=null"}));
}

// The pool has only two threads, so all 1000 waiting calls must be parked as pending entries
// rather than blocked threads.
TEST(Relay, ThousandsOfWaitingCallsHoldNoThreads) {
  // With a pool of two, a relay that blocked a thread per waiting call would
  // never even send the "release" below.
  RunningEngine engine("scripted.cjs", 2);
  auto first = engine.execute("echo");
  ASSERT_EQ(await(first).kind, Reply::Kind::Value);
  // Measured after a first call, so the pool's threads already exist and are not counted as
  // growth.
  const std::size_t threads_before = thread_count();

  std::vector<std::future<Reply>> held;
  for (int i = 0; i < 1000; ++i) held.push_back(engine.execute("hold", {{"n", i}}));
  // Polls for up to 2000 × 5 ms, about 10 s, until every call is registered.
  for (int i = 0; i < 2000 && engine.sidecar().pending_count() < 1000; ++i) std::this_thread::sleep_for(5ms);
  EXPECT_EQ(engine.sidecar().pending_count(), 1000u);
  EXPECT_EQ(thread_count(), threads_before);
  // Registered is not yet written: the pool's threads may still be sending
  // the last calls, and a "release" that overtook them would leave them held.
  for (int i = 0; i < 2000; ++i) {
    // Asks the fixture how many calls it holds, and only sends release once all 1000 have actually
    // arrived there.
    auto count = engine.execute("held_count");
    if (await(count) == value_reply(Json(1000))) break;
    std::this_thread::sleep_for(5ms);
  }

  auto release = engine.execute("release");
  EXPECT_EQ(await(release), value_reply(nullptr));
  // Each held call must get back its own {"n": i}, which proves the replies are matched by call
  // number.
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(await(held[i]), value_reply(Json{{"n", i}}));
}

// Four pool threads write 48 lines of about 100 KB at once. A lost or split line would break a
// reply, and the fill letter (i % 26) and length (100000 + i) make any mix-up show in the compared
// values.
TEST(Relay, LinesOfConcurrentCallsNeverInterleave) {
  RunningEngine engine("scripted.cjs", 4);
  std::vector<std::future<Reply>> calls;
  std::vector<Json> sent;
  for (int i = 0; i < 48; ++i) {
    // Larger than a pipe's buffer, so writes are split by the kernel.
    sent.push_back({{"i", i}, {"fill", std::string(100000 + i, static_cast<char>('a' + i % 26))}});
    calls.push_back(engine.execute("echo", sent.back()));
  }
  for (int i = 0; i < 48; ++i) EXPECT_EQ(await(calls[i]), value_reply(sent[i])) << i;
}

TEST(Relay, ArgumentsReachTheEngineAsOneSortedCompactLine) {
  RunningEngine engine("scripted.cjs");
  // The fixture's "line" command answers with the exact text it received. That text must have
  // sorted keys, no spaces, non-ASCII kept as UTF-8, escaped quotes and newlines, and id 1 as the
  // engine's first call.
  auto reply = engine.execute("line", {{"zeta", {{"b", 1}, {"a", "кириллица \"q\"\n"}}}, {"alpha", {1.5, nullptr}}});
  EXPECT_EQ(await(reply), value_reply(R"({"args":{"alpha":[1.5,null],"zeta":{"a":"кириллица \"q\"\n","b":1}},)"
                                      R"("command":"line","id":1,"op":"telethon"})"));
}

// Each element of lines is written as one piece, either plain text or a {"b64": ...} object
// carrying raw bytes. $ID stands for the number of the call.
struct OutputCase {
  std::string name;
  Json lines;  // what the engine writes in answer to the call
  Reply expected;
  std::vector<std::string> progress = {};  // payloads the page gets, as JSON text
};

TEST(OutputReader, HandlesEveryKindOfLineAndReadsOn) {
  // Worked rules: ok counts only when it is exactly true, so "true" falls to the error text; an
  // error that is not text becomes "sidecar error"; a missing result is null. A line with both
  // progress and id counts as progress only. Fractional or text ids, arrays, blank, broken or
  // truncated lines and the line with raw bytes are skipped. The first valid reply wins, and a
  // later one for the same id is dropped.
  const OutputCase cases[] = {
      {"ok true without result", {"{\"id\":$ID,\"ok\":true}\n"}, value_reply(nullptr)},
      {"error that is not text", {"{\"id\":$ID,\"ok\":false,\"error\":7}\n"}, error_reply("sidecar error")},
      {"ok that is not exactly true",
       {"{\"id\":$ID,\"ok\":\"true\",\"result\":1,\"error\":\"refused\"}\n"},
       error_reply("refused")},
      {"engine error text passes unchanged",
       {"{\"id\":$ID,\"ok\":false,\"error\":\"FLOOD_WAIT_42\"}\n"},
       error_reply("FLOOD_WAIT_42")},
      {"padding, CR LF and Unicode spaces",
       {"   \u00a0{\"id\":$ID,\"ok\":true,\"result\":\"padded\"}\t\u3000\r\n"},
       value_reply("padded")},
      {"a line split over several writes", {"{\"id\":$ID,", "\"ok\":true,", "\"result\":[1,2]}\r", "\n"},
       value_reply({1, 2})},
      {"progress of any kind, before and after the reply",
       {"{\"progress\":null}\n{\"progress\":3}\n{\"progress\":\"text\"}\n",
        "{\"id\":$ID,\"ok\":true,\"result\":\"done\"}\n{\"progress\":{\"type\":\"background\",\"posts\":[]}}\n"},
       value_reply("done"),
       {"null", "3", R"("text")", R"({"type":"background","posts":[]})"}},
      {"unusable lines are skipped and the reader goes on",
       {"{\"progress\":{\"type\":\"x\"},\"id\":$ID,\"ok\":true,\"result\":\"progress wins\"}\n",
        "{\"id\":$ID.0,\"ok\":true,\"result\":\"fractional\"}\n",
        "{\"id\":\"$ID\",\"ok\":true,\"result\":\"text id\"}\n",
        "[{\"id\":$ID,\"ok\":true,\"result\":\"array\"}]\n",
        "\n",
        "not json at all\n",
        "{\"id\":$ID,\"ok\":true,\"result\":\n",
        {{"b64", b64("{\"id\":")}}, "$ID", {{"b64", b64(",\"ok\":true,\"result\":\"\xc3\x28\"}\n")}},
        "{\"id\":$ID,\"ok\":true,\"result\":\"the real one\"}\n",
        "{\"id\":$ID,\"ok\":true,\"result\":\"a second answer is ignored\"}\n"},
       value_reply("the real one"),
       {R"({"type":"x"})"}},
  };
  // One engine serves every case, so each bad line also shows that the reader carries on with the
  // next one.
  RunningEngine engine("scripted.cjs");
  std::size_t events = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto reply = engine.execute("write", {{"lines", c.lines}});
    EXPECT_EQ(await(reply), c.expected);
    // The next call's round trip proves every line of this one was read.
    auto after = engine.execute("echo", {{"after", c.name}});
    EXPECT_EQ(await(after), value_reply(Json{{"after", c.name}}));
    // Events past index events belong to this case, and each must be a progress event.
    auto got = engine.app().events();
    std::vector<std::string> progress;
    for (std::size_t i = events; i < got.size(); ++i) {
      EXPECT_EQ(got[i].name, "telethon:progress");
      progress.push_back(got[i].payload_json);  // passed on as written
    }
    events = got.size();
    EXPECT_EQ(progress, c.progress);
  }
}

TEST(OutputReader, ReadsA16MegabyteLine) {
  RunningEngine engine("scripted.cjs");
  auto reply = engine.execute("big", {{"size", 16 << 20}});
  // 16 << 20 is 16777216 bytes. The reply is a JSON string of that many 'x', so its text has two
  // extra quote characters, and the first non-'x' after the opening quote is the closing one at
  // 16777217.
  Reply r = await(reply, 60s);
  // Output is cut to 200 characters so a failure does not print megabytes.
  ASSERT_EQ(r.kind, Reply::Kind::Value) << r.text.substr(0, 200);
  EXPECT_EQ(r.text.size(), (16u << 20) + 2);
  EXPECT_EQ(r.text.find_first_not_of('x', 1), (16u << 20) + 1);
  // A small call afterwards shows the reader still works after the large line.
  auto after = engine.execute("echo", {{"small", true}});
  EXPECT_EQ(await(after), value_reply(Json{{"small", true}}));
}

// Stopping the engine fails every pending call with "sidecar exited". Once the sidecar's threads
// have ended, new writes fail with the pipe's error text, both from a direct execute and from the
// telethon_execute command.
TEST(EngineExit, FailsWaitingCallsAndLaterWritesFail) {
  RunningEngine engine("scripted.cjs");
  std::vector<std::future<Reply>> held;
  for (int i = 0; i < 3; ++i) held.push_back(engine.execute("hold"));
  // Waits until all three calls are pending, so stop hits calls that are waiting rather than
  // unsent.
  for (int i = 0; i < 2000 && engine.sidecar().pending_count() < 3; ++i) std::this_thread::sleep_for(5ms);
  engine.stop();
  for (auto& call : held) EXPECT_EQ(await(call), error_reply("sidecar exited"));
  ASSERT_TRUE(engine.sidecar().wait_for_threads(20s));

  auto later = engine.execute("echo");
  EXPECT_EQ(await(later), error_reply("Broken pipe"));
  auto store = engine.call("telethon_execute", {{"command", "echo"}, {"args", 1}});
  EXPECT_EQ(await(store), error_reply("Broken pipe"));
}

// A call gets no timeout: it stays pending until the engine ends.
TEST(EngineExit, AnEngineThatSaysNothingLeavesCallsWaitingUntilItEnds) {
  RunningEngine engine("silent.cjs");
  auto call = engine.execute("anything");
  EXPECT_EQ(call.wait_for(300ms), std::future_status::timeout);
  EXPECT_EQ(engine.sidecar().pending_count(), 1u);
  engine.stop();
  EXPECT_EQ(await(call), error_reply("sidecar exited"));
}

// An exit the engine makes by itself fails the waiting call the same way stop does.
TEST(EngineExit, AnEngineExitingOnItsOwnFailsTheCallThatWasWaiting) {
  RunningEngine engine("scripted.cjs");
  auto call = engine.execute("exit", {{"code", 3}});
  EXPECT_EQ(await(call), error_reply("sidecar exited"));
}

// The trailing CR is dropped while inner and edge spaces and non-ASCII UTF-8 stay. The line that
// is not valid UTF-8 stops all later copying, so neither it nor anything the second or third call
// sends reaches stderr.
TEST(ErrorCopier, CopiesEachLineUnchangedAndStopsAtInvalidUtf8) {
  StderrCapture err;
  {
    RunningEngine engine("scripted.cjs");
    auto first = engine.execute("stderr", {{"b64", b64("one \xd0\xb4\xd0\xb0\r\n  two  \n")}});
    EXPECT_EQ(await(first), value_reply(nullptr));
    auto second = engine.execute("stderr", {{"b64", b64("bad \xff\nnever copied\n")}});
    EXPECT_EQ(await(second), value_reply(nullptr));
    auto third = engine.execute("stderr", {{"b64", b64("after\n")}});
    EXPECT_EQ(await(third), value_reply(nullptr));
    // Copying ends at the bad line; the engine itself goes on, still able to
    // write to its error stream.
    auto still = engine.execute("echo", {{"alive", true}});
    EXPECT_EQ(await(still), value_reply(Json{{"alive", true}}));
  }
  err.restore();
  EXPECT_EQ(err.text(), "one да\n  two  \n");
}

}  // namespace
}  // namespace korvane::testing
