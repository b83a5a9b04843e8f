// Ingest through the sync server against writing straight into PostgreSQL.
// 100 channels x 5,000 posts, in batches of 500: pushed by 20 concurrent node
// clients through two server processes, and written by one client with one
// multi-row INSERT ... ON CONFLICT per batch into another database of the
// same cluster. Prints both rates, the push latencies, and last the ratio
// (server posts per second / direct posts per second; the target is >= 0.5).
// Starts its own cluster with tools/pg-cluster.sh and removes it after.
#include <httplib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "db.hpp"
#include "migrate.hpp"
#include "tokens.hpp"

// The process environment, copied into each spawned server's environment after the two variables
// set for it.
extern char** environ;

using namespace korvane::server;
using Clock = std::chrono::steady_clock;

namespace {

// 100 channels of 5,000 posts make 500,000 posts, pushed as 10 batches of 500 per channel: 1,000
// requests in all.
constexpr int kChannels = 100;
constexpr int kPostsPerChannel = 5000;
constexpr int kBatch = 500;
// Node n uses server n % kServers, so 20 nodes and 2 servers give each process 10 clients.
constexpr int kNodes = 20;
constexpr int kServers = 2;

// One generated post; breakdown holds the reactions breakdown as JSON text, parsed for the push
// body and sent as text to the direct insert.
struct Post {
  long long raw_id;
  std::string published_at, text, breakdown, first_seen_at, updated_at;
  long long views, forwards, reactions, replies;
  bool has_media;
};

// Formats Unix seconds as UTC ISO 8601 with a fixed .000Z millisecond part; the result is 24
// characters, which fits the 32-byte buffer.
std::string iso(long long seconds) {
  std::time_t t = seconds;
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S.000Z", &tm);
  return buf;
}

std::string channel_name(int c) { return "bench_channel_" + std::to_string(c); }

// raw_id runs from 5000 down to 1, and each post is published 600 s after the next lower id, so
// higher ids are newer. Views, text length and media follow fixed formulas of i and c, so both
// ingests see the same data.
std::vector<Post> make_posts(int c) {
  std::vector<Post> out;
  const long long base = 1796083200;  // 2026-12-01
  for (int i = kPostsPerChannel; i >= 1; i--) {  // newest first, as the engine sends
    Post p;
    p.raw_id = i;
    p.published_at = iso(base + i * 600LL);
    // Text is 90 to 149 filler characters long: 90 + (i*7) % 60.
    p.text = "Post " + std::to_string(i) + " of channel " + std::to_string(c) + ": " + std::string(90 + (i * 7) % 60, 'x');
    p.views = 1000 + (i * 37 + c) % 9000;
    p.forwards = i % 50;
    p.reactions = i % 300;
    p.replies = i % 20;
    // The reactions total is split between two emoji; for example 7 gives counts 3 and 4.
    p.breakdown = R"([{"emoji":"👍","count":)" + std::to_string(p.reactions / 2) + R"(},{"emoji":"🔥","count":)" + std::to_string(p.reactions - p.reactions / 2) + "}]";
    p.has_media = i % 3 == 0;
    p.first_seen_at = iso(base + i * 600LL + 60);
    p.updated_at = iso(base + i * 600LL + 3600);
    out.push_back(std::move(p));
  }
  return out;
}

// One push request: up to kBatch posts starting at index from, the channel with @ before its name,
// and batch and batches as its 1-based position and the count. The slice size is always kBatch;
// batch is only the label.
std::string push_body(int c, const std::vector<Post>& posts, size_t from, int batch, int batches) {
  nlohmann::json list = nlohmann::json::array();
  // std::min ends the last slice at the end of the list when the count is not a multiple of
  // kBatch.
  for (size_t i = from; i < std::min(posts.size(), from + kBatch); i++) {
    const Post& p = posts[i];
    list.push_back({{"raw_id", p.raw_id}, {"published_at", p.published_at}, {"text", p.text}, {"views", p.views}, {"forwards", p.forwards},
                    {"reactions", p.reactions}, {"reactions_breakdown", nlohmann::json::parse(p.breakdown)}, {"replies", p.replies},
                    {"has_media", p.has_media}, {"media_kind", p.has_media ? nlohmann::json("photo") : nlohmann::json(nullptr)},
                    {"edited_at", nullptr}, {"grouped_id", nullptr}, {"first_seen_at", p.first_seen_at}, {"updated_at", p.updated_at}});
  }
  nlohmann::json channel = {{"handle", "@" + channel_name(c)}, {"name", "Bench " + std::to_string(c)}, {"subs", 10000 + c},
                            {"last_seen_at", iso(1796083200LL + 86400 * 40)}, {"subs_history", {{{"at", iso(1796083200LL)}, {"subs", 10000 + c}}}}};
  return nlohmann::json({{"channel", channel}, {"posts", list}, {"batch", batch}, {"batches", batches}}).dump();
}

/** Runs a command and returns its standard output; throws when it fails. */
std::string run(const std::string& command) {
  FILE* f = popen(command.c_str(), "r");
  if (!f) throw std::runtime_error("cannot run " + command);
  std::string out;
  char buf[256];
  while (size_t n = fread(buf, 1, sizeof buf, f)) out.append(buf, n);
  // A non-zero pclose status, such as a failing script, throws; trailing newlines are stripped so
  // the printed URL can be used as it is.
  if (pclose(f) != 0) throw std::runtime_error(command + " failed");
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

struct ServerProcess {
  pid_t pid;
  std::string url;
};

ServerProcess start_server(const std::string& database_url) {
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  std::vector<std::string> env_text = {"DATABASE_URL=" + database_url, "KORVANE_SERVER_PORT=0"};
  for (char** e = environ; *e; e++) env_text.emplace_back(*e);
  std::vector<char*> env;
  for (auto& e : env_text) env.push_back(e.data());
  env.push_back(nullptr);
  char* argv[] = {const_cast<char*>(KORVANE_SERVER_BIN), nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, KORVANE_SERVER_BIN, &actions, nullptr, argv, env.data()) != 0) throw std::runtime_error("cannot start korvane-server");
  // The write end is closed here so the read below sees end of file if the server exits before
  // printing a line.
  close(fds[1]);
  std::string out;
  char ch;
  while (read(fds[0], &ch, 1) == 1 && ch != '\n') out += ch;
  close(fds[0]);
  const auto at = out.find("http://");
  if (at == std::string::npos) throw std::runtime_error("korvane-server did not start: " + out);
  return {pid, out.substr(at)};
}

// Numbers the placeholders row by row: rows 2 and cols 3 give ($1,$2,$3),($4,$5,$6).
std::string param_list(size_t rows, size_t cols) {
  std::string sql;
  for (size_t r = 0; r < rows; r++) {
    sql += r ? ",(" : "(";
    for (size_t c = 0; c < cols; c++) sql += (c ? ",$" : "$") + std::to_string(r * cols + c + 1);
    sql += ")";
  }
  return sql;
}

/** The reference: one client, one multi-row INSERT ... ON CONFLICT per batch. */
double direct_ingest(const std::string& url, const std::vector<std::vector<Post>>& data) {
  Connection c(url);
  const auto start = Clock::now();
  for (int ch = 0; ch < kChannels; ch++) {
    const std::string name = channel_name(ch);
    // Each channel row is upserted before its posts; on conflict only subs changes.
    c.exec("INSERT INTO channels (name, title, subs) VALUES ($1, $2, $3) ON CONFLICT (name) DO UPDATE SET subs = excluded.subs",
           {name, "Bench " + std::to_string(ch), std::to_string(10000 + ch)});
    for (size_t from = 0; from < data[ch].size(); from += kBatch) {
      const size_t rows = std::min<size_t>(kBatch, data[ch].size() - from);
      std::vector<Param> params;
      params.reserve(rows * 14);
      for (size_t i = from; i < from + rows; i++) {
        const Post& p = data[ch][i];
        // Thirteen values per row, in the column order of the INSERT below; media_kind is a null
        // parameter when the post has no media.
        params.insert(params.end(), {name, std::to_string(p.raw_id), p.published_at, p.text, std::to_string(p.views), std::to_string(p.forwards),
                                     std::to_string(p.reactions), p.breakdown, std::to_string(p.replies), p.has_media ? "true" : "false",
                                     p.has_media ? Param("photo") : std::nullopt, p.first_seen_at, p.updated_at});
      }
      // The conflict update applies only when the incoming updated_at is newer than the stored
      // one.
      const std::string sql =
          "INSERT INTO posts (channel, raw_id, published_at, text, views, forwards, reactions, reactions_breakdown, replies, has_media, "
          "media_kind, first_seen_at, updated_at) VALUES " + param_list(rows, 13) +
          " ON CONFLICT (channel, raw_id) DO UPDATE SET published_at = excluded.published_at, text = excluded.text, views = excluded.views, "
          "forwards = excluded.forwards, reactions = excluded.reactions, reactions_breakdown = excluded.reactions_breakdown, "
          "replies = excluded.replies, has_media = excluded.has_media, media_kind = excluded.media_kind, "
          "first_seen_at = excluded.first_seen_at, updated_at = excluded.updated_at WHERE posts.updated_at < excluded.updated_at";
      c.exec(sql.c_str(), params);
    }
  }
  // Only the inserts are timed; the connection is opened before the clock starts.
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Takes index q·n, clamped to the last element, so with 1,000 samples q=0.99 reads the 991st
// smallest.
double percentile(std::vector<double> v, double q) {
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(q * v.size()))];
}

}  // namespace

int main() {
  const std::string dir = (std::filesystem::temp_directory_path() / ("korvane-bench-" + std::to_string(getpid()))).string();
  std::filesystem::create_directories(dir);
  chmod(dir.c_str(), 0755);  // the postgres user enters it when this runs as root
  const std::string cluster = dir + "/cluster";
  std::vector<ServerProcess> servers;
  int status = 0;
  try {
    const std::string url = run(std::string(KORVANE_PG_CLUSTER) + " start " + cluster);
    // The direct database is on the same cluster: the last path segment of the URL is replaced
    // with direct.
    const std::string direct_url = url.substr(0, url.rfind('/')) + "/direct";
    {
      // Both databases get the same schema: the one named by url, and direct, which the admin
      // connection creates first.
      Connection admin(url);
      admin.exec("CREATE DATABASE direct");
      migrate(admin);
      Connection direct(direct_url);
      migrate(direct);
    }
    std::vector<std::string> tokens;
    {
      Connection c(url);
      for (int i = 0; i < kNodes; i++) {
        // One node token per client; only its selector and verifier go into the table, and the
        // full text is kept for the Authorization header.
        const NewToken t = make_token("node");
        c.exec("INSERT INTO tokens (kind, label, selector, verifier) VALUES ('node', $1, $2, $3)", {"bench-" + std::to_string(i), t.selector, t.verifier});
        tokens.push_back(t.text);
      }
    }
    std::cerr << "generating " << kChannels << " x " << kPostsPerChannel << " posts...\n";
    std::vector<std::vector<Post>> data;
    std::vector<std::pair<std::string, std::string>> requests;  // path, body
    const int batches = kPostsPerChannel / kBatch;
    for (int c = 0; c < kChannels; c++) {
      data.push_back(make_posts(c));
      // Requests are in channel order, then batch order, so request r belongs to channel r /
      // batches.
      for (int b = 0; b < batches; b++) requests.emplace_back("/api/v1/sync/channels/" + channel_name(c), push_body(c, data.back(), b * kBatch, b + 1, batches));
    }
    const double total = static_cast<double>(kChannels) * kPostsPerChannel;

    // The direct run finishes before any server process starts, so the two measurements do not
    // overlap.
    const double direct_s = direct_ingest(direct_url, data);

    for (int i = 0; i < kServers; i++) servers.push_back(start_server(url));
    std::vector<double> latencies;
    std::mutex lock;
    std::atomic<bool> failed{false};
    const auto start = Clock::now();
    std::vector<std::thread> nodes;
    for (int n = 0; n < kNodes; n++) {
      nodes.emplace_back([&, n] {
        httplib::Client cli(servers[n % kServers].url);
        cli.set_keep_alive(true);
        cli.set_read_timeout(120);
        const httplib::Headers headers = {{"Authorization", "Bearer " + tokens[n]}};
        std::vector<double> mine;
        // Node n pushes channels n, n + 20, ...: each channel's batches in order, as the engine does.
        for (size_t r = 0; r < requests.size(); r++) {
          // With 10 batches per channel, node 3 takes requests 30–39, 230–239 and so on: channels
          // 3, 23, 43, 63 and 83.
          if (static_cast<int>(r / batches) % kNodes != n) continue;
          const auto t0 = Clock::now();
          auto res = cli.Post(requests[r].first, headers, requests[r].second, "application/json");
          mine.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
          // A failed push stops only this node and drops its latencies; failed makes main throw
          // once all threads have joined.
          if (!res || res->status != 200) {
            std::cerr << "push failed: " << (res ? std::to_string(res->status) + " " + res->body : httplib::to_string(res.error())) << "\n";
            failed = true;
            return;
          }
        }
        // Each thread collects latencies locally and merges them once under the lock.
        std::lock_guard g(lock);
        latencies.insert(latencies.end(), mine.begin(), mine.end());
      });
    }
    for (auto& t : nodes) t.join();
    // Server time runs from before the first thread starts until the last one joins.
    const double server_s = std::chrono::duration<double>(Clock::now() - start).count();
    if (failed) throw std::runtime_error("some pushes failed");

    // Both databases must hold exactly 500,000 posts, or the run counts as failed.
    for (const auto& u : {url, direct_url}) {
      Connection c(u);
      const auto n = c.exec("SELECT count(*) FROM posts").integer(0, 0);
      if (n != static_cast<long long>(total)) throw std::runtime_error("expected " + std::to_string(static_cast<long long>(total)) + " posts, found " + std::to_string(n));
    }
    std::printf("direct: %.0f posts/s (%.1f s, one client, one INSERT ... ON CONFLICT per batch of %d)\n", total / direct_s, direct_s, kBatch);
    std::printf("server: %.0f posts/s (%.1f s, %d nodes, %d processes)\n", total / server_s, server_s, kNodes, kServers);
    std::printf("push latency (batch of %d): p50 %.1f ms, p99 %.1f ms\n", kBatch, percentile(latencies, 0.5), percentile(latencies, 0.99));
    // The ratio comes down to direct_s / server_s, since both rates divide the same total.
    std::printf("server_ingest/direct_insert ratio: %.2f (target >= 0.50)\n", (total / server_s) / (total / direct_s));
  } catch (const std::exception& e) {
    std::cerr << "bench_server_ingest: " << e.what() << "\n";
    status = 1;
  }
  // Servers are stopped and waited for whether the run succeeded or threw; then the cluster is
  // stopped and the folder removed.
  for (const auto& s : servers) {
    kill(s.pid, SIGTERM);
    waitpid(s.pid, nullptr, 0);
  }
  std::system((std::string(KORVANE_PG_CLUSTER) + " stop " + cluster + " >/dev/null 2>&1").c_str());
  std::filesystem::remove_all(dir);
  return status;
}
