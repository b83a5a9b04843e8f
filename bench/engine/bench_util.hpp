// Shared pieces of the engine benchmarks: a throw-away installation tree with
// the minimal engine, CPU clocks and a counting window.
#pragma once

#include "engine/engine.hpp"
#include "support/fake_app.hpp"

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>

namespace korvane::bench {

namespace fs = std::filesystem;

/// <tmp>/bin/{korvane,node,sidecar-runtime/sidecar/host.cjs = minimal engine}.
struct MinimalInstallation {
  fs::path root;
  fs::path exe;
  MinimalInstallation() {
    std::string pattern = (fs::temp_directory_path() / "korvane-bench-XXXXXX").string();
    root = ::mkdtemp(pattern.data());
    fs::create_directories(root / "bin" / "sidecar-runtime" / "sidecar");
    fs::create_symlink(KORVANE_BENCH_NODE, root / "bin" / "node");
    fs::copy_file(fs::path(KORVANE_BENCH_FIXTURES) / "minimal.cjs",
                  root / "bin" / "sidecar-runtime" / "sidecar" / "host.cjs");
    exe = root / "bin" / "korvane";
  }
  ~MinimalInstallation() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

/// CPU time of this whole process (all threads), in milliseconds.
inline double process_cpu_ms() {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

inline double wall_ms_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

/// Bounds the number of calls in flight.
class Window {
public:
  explicit Window(int size) : free_(size) {}
  void acquire() {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [&] { return free_ > 0; });
    --free_;
  }
  void release() {
    {
      std::lock_guard lock(mutex_);
      ++free_;
      ++completed_;
    }
    cv_.notify_all();
  }
  void wait_completed(long n) {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [&] { return completed_ >= n; });
  }

private:
  std::mutex mutex_;
  std::condition_variable cv_;
  int free_;
  long completed_ = 0;
};

/// A page-call sink that only counts, so measurements hold no test-side parsing.
class CountingSink : public platform::InvokeReplySink {
public:
  CountingSink(Window& window, std::atomic<long>& failures, std::atomic<std::size_t>* bytes = nullptr)
      : window_(window), failures_(failures), bytes_(bytes) {}
  void resolve(platform::Json) override { window_.release(); }
  void resolve_json_text(std::string text) override {
    if (bytes_) *bytes_ += text.size();
    window_.release();
  }
  void reject(std::string) override {
    ++failures_;
    window_.release();
  }

private:
  Window& window_;
  std::atomic<long>& failures_;
  std::atomic<std::size_t>* bytes_;
};

}  // namespace korvane::bench
