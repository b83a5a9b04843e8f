// Relay throughput: small store calls with a fixed number in flight, through
// the native commands and the relay, against a bare pipe client that writes
// and matches the same lines to the same engine.
#include "bench_util.hpp"
#include "services/services.hpp"

#include <cstdio>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include <csignal>
#include <sys/wait.h>

using namespace korvane;
using namespace korvane::bench;

namespace {

constexpr long kCalls = 100000;
constexpr int kInFlight = 64;

platform::Json call_args(long i) {
  platform::Json args = {{"key", "key" + std::to_string(i % 100)}};
  if (i % 2 == 0) args["value"] = {{"n", i}, {"text", "a small stored value"}};
  return args;
}

double run_relay(const MinimalInstallation& install) {
  testing::FakeApp app(4);
  platform::CommandTable table;
  services::register_commands(table);
  auto sidecar = engine::start_engine(app, install.exe);
  if (sidecar->startup_error()) {
    std::fprintf(stderr, "%s\n", sidecar->startup_error()->c_str());
    std::exit(1);
  }
  // The page's arguments as the shell hands them over, built before the clock
  // starts, as the reference's lines are.
  std::vector<platform::Json> args;
  args.reserve(kCalls);
  for (long i = 0; i < kCalls; ++i) args.push_back(call_args(i));
  Window window(kInFlight);
  std::atomic<long> failures{0};
  auto set = table.find("store_set")->handler;
  auto get = table.find("store_get")->handler;

  // Commands are called on this one thread, like the reference's writer; the
  // hop onto the shell's task pool is the shell's, not the relay's.
  auto t0 = std::chrono::steady_clock::now();
  for (long i = 0; i < kCalls; ++i) {
    window.acquire();
    auto sink = std::make_shared<CountingSink>(window, failures);
    (i % 2 == 0 ? set : get)(app, args[i], platform::InvokeResolver(sink));
  }
  window.wait_completed(kCalls);
  double ms = wall_ms_since(t0);
  if (failures) std::fprintf(stderr, "%ld relay calls failed\n", failures.load());
  app.state<engine::EngineWatch>()->stop();
  sidecar->wait_for_threads(std::chrono::seconds(30));
  return ms;
}

double run_bare(const MinimalInstallation& install) {
  auto layout = engine::locate_engine(install.exe, std::nullopt);
  auto process = engine::spawn_engine(layout.value(), "bench");
  if (!process.ok()) {
    std::fprintf(stderr, "%s\n", process.error().c_str());
    std::exit(1);
  }
  const engine::EngineProcess p = process.value();
  // The same lines the relay writes, built before the clock starts: the
  // reference is a client that does nothing but write and match.
  std::vector<std::string> lines;
  lines.reserve(kCalls);
  for (long i = 0; i < kCalls; ++i) {
    const platform::Json args = call_args(i);
    std::vector<engine::RequestMember> members = {{"key", &args["key"]}};
    if (i % 2 == 0) members.push_back({"value", &args["value"]});
    lines.push_back(engine::build_request_line(static_cast<std::uint64_t>(i + 1),
                                               i % 2 == 0 ? "store_set" : "store_get", members)
                        .value());
  }
  Window window(kInFlight);
  std::unique_ptr<std::atomic<bool>[]> outstanding(new std::atomic<bool>[kCalls + 1]());
  std::atomic<long> unmatched{0};

  std::thread reader([&] {
    std::string carry;
    std::vector<char> buf(8192);
    long seen = 0;
    while (seen < kCalls) {
      ssize_t n = ::read(p.output, buf.data(), buf.size());
      if (n <= 0) break;
      carry.append(buf.data(), static_cast<std::size_t>(n));
      std::size_t start = 0, lf;
      while ((lf = carry.find('\n', start)) != std::string::npos) {
        // Match the reply to its call by id, as any client must.
        std::size_t at = carry.find("\"id\":", start);
        unsigned long id = at < lf ? std::strtoul(carry.c_str() + at + 5, nullptr, 10) : 0;
        if (id == 0 || id > static_cast<unsigned long>(kCalls) || !outstanding[id]) {
          ++unmatched;
        } else {
          outstanding[id] = false;
        }
        ++seen;
        window.release();
        start = lf + 1;
      }
      carry.erase(0, start);
    }
  });

  auto t0 = std::chrono::steady_clock::now();
  for (long i = 0; i < kCalls; ++i) {
    window.acquire();
    outstanding[i + 1] = true;
    engine::write_all(p.input, lines[i]);
  }
  window.wait_completed(kCalls);
  double ms = wall_ms_since(t0);
  reader.join();
  ::close(p.input);
  ::close(p.output);
  ::close(p.error);
  int status;
  ::waitpid(p.pid, &status, 0);
  if (unmatched) std::fprintf(stderr, "%ld bare replies matched no call\n", unmatched.load());
  return ms;
}

}  // namespace

int main() {
  MinimalInstallation install;
  // Alternate the two and keep the best of each, to damp a shared machine's noise.
  double relay = 1e300, bare = 1e300;
  const char* only = std::getenv("KORVANE_BENCH_ONLY");  // "relay" or "bare", for profiling one side
  for (int round = 0; round < 3; ++round) {
    if (!only || std::string(only) == "bare") bare = std::min(bare, run_bare(install));
    if (!only || std::string(only) == "relay") relay = std::min(relay, run_relay(install));
  }
  std::printf("relay: %ld store calls, %d in flight: relay %.0f ms (%.0f calls/s), bare pipe client %.0f ms "
              "(%.0f calls/s), ratio %.2f (target <= 1.3)\n",
              kCalls, kInFlight, relay, kCalls / relay * 1e3, bare, kCalls / bare * 1e3, relay / bare);
}
