// Large values: a 1 MB JSON value set and read back through the store
// commands, in shell CPU per MB each way, against a DOM round trip of the same
// value through the JSON library measured in the same run.
#include "bench_util.hpp"
#include "services/services.hpp"

#include <cstdio>
#include <string>

#include <csignal>

using namespace korvane;
using namespace korvane::bench;
using platform::Json;

namespace {

constexpr int kRounds = 20;

// About 1 MB of post-cache-like records.
Json make_value() {
  Json posts = Json::array();
  std::size_t size = 0;
  for (int i = 0; size < (1u << 20); ++i) {
    Json post = {{"rawId", 100000 + i},
                 {"text", "Пост номер " + std::to_string(i) + ": some \"quoted\" text, a link https://t.me/c/" +
                              std::to_string(i) + " and more words to fill the line."},
                 {"views", 12345 + i * 7},
                 {"forwards", i % 13},
                 {"er", 0.0123 * (i % 50)},
                 {"date", "2024-05-01T12:34:56Z"},
                 {"reactions", {{"👍", i % 31}, {"❤", i % 17}}}};
    size += post.dump().size() + 1;
    posts.push_back(std::move(post));
  }
  return Json{{"posts", std::move(posts)}, {"stats", {{"subs", 123456}}}, {"timestamp", 1714567890123}};
}

}  // namespace

int main() {
  MinimalInstallation install;
  testing::FakeApp app(2);
  platform::CommandTable table;
  services::register_commands(table);
  auto sidecar = engine::start_engine(app, install.exe);
  if (sidecar->startup_error()) {
    std::fprintf(stderr, "%s\n", sidecar->startup_error()->c_str());
    return 1;
  }
  const Json value = make_value();
  const std::string text = value.dump();
  const double mb = static_cast<double>(text.size()) / (1 << 20);

  Window window(1);
  std::atomic<long> failures{0};
  std::atomic<std::size_t> bytes{0};
  auto set = table.find("store_set")->handler;
  auto get = table.find("store_get")->handler;
  const Json set_args = {{"key", "scan:@bench"}, {"value", value}};
  const Json get_args = {{"key", "scan:@bench"}};

  // Each call is made and completed before the next; the engine's own time is
  // another process's CPU and is not counted.
  auto run = [&](const platform::CommandHandler& handler, const Json& args) {
    double cpu0 = process_cpu_ms();
    for (int i = 0; i < kRounds; ++i) {
      window.acquire();
      handler(app, args, platform::InvokeResolver(std::make_shared<CountingSink>(window, failures, &bytes)));
    }
    window.acquire();  // the last reply has arrived
    window.release();
    return (process_cpu_ms() - cpu0) / kRounds / mb;
  };
  run(set, set_args);  // warm-up: buffers and the engine's map
  {
    // The value read back must be the value stored, byte for byte.
    auto sink = std::make_shared<testing::RecordingSink>();
    auto reply = sink->future();
    get(app, get_args, platform::InvokeResolver(sink));
    testing::Reply r = testing::await(reply);
    if (r.text != text) {
      std::size_t at = 0;
      while (at < r.text.size() && at < text.size() && r.text[at] == text[at]) ++at;
      std::fprintf(stderr, "read back differs at byte %zu: ...%s... vs ...%s...\n", at,
                   r.text.substr(at > 40 ? at - 40 : 0, 80).c_str(), text.substr(at > 40 ? at - 40 : 0, 80).c_str());
      return 1;
    }
  }
  double set_ms = run(set, set_args);
  bytes = 0;
  double get_ms = run(get, get_args);
  if (bytes != kRounds * text.size()) std::fprintf(stderr, "read back %zu bytes, expected %zu\n", bytes.load(), kRounds * text.size());

  double cpu0 = process_cpu_ms();
  for (int i = 0; i < kRounds; ++i) {
    std::string again = Json::parse(text).dump();
    if (again.size() != text.size()) std::fprintf(stderr, "round trip changed the size\n");
  }
  double dom_ms = (process_cpu_ms() - cpu0) / kRounds / mb;

  app.state<engine::EngineWatch>()->stop();
  sidecar->wait_for_threads(std::chrono::seconds(30));
  if (failures) std::fprintf(stderr, "%ld calls failed\n", failures.load());
  std::printf("large values (%.2f MB): store_set %.2f ms/MB, store_get %.2f ms/MB of shell CPU (target <= 5); "
              "JSON library DOM round trip %.2f ms/MB; ratios %.2f and %.2f of it\n",
              mb, set_ms, get_ms, dom_ms, set_ms / dom_ms, get_ms / dom_ms);
}
