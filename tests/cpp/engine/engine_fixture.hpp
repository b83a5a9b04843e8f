// Real engine processes for tests: a temporary installation tree holding a
// `node` link and one of the scripted fake engines as its host script.
#pragma once

#include "engine/engine.hpp"
#include "support/fake_app.hpp"
#include "support/installation.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace korvane::testing {

namespace fs = std::filesystem;

/// Sends the shell's standard error to a file while it lives.
class StderrCapture {
public:
  StderrCapture() : file_(dir_.path() / "stderr") {
    saved_ = ::dup(STDERR_FILENO);
    int fd = ::open(file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(fd, STDERR_FILENO);
    ::close(fd);
  }
  ~StderrCapture() { restore(); }
  void restore() {
    if (saved_ < 0) return;
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
    saved_ = -1;
  }
  std::string text() const { return read_file(file_); }

private:
  TempDir dir_;
  fs::path file_;
  int saved_ = -1;
};

inline fs::path fixture(const std::string& name) { return fs::path(KORVANE_TEST_FIXTURES) / name; }


/// A started engine with the relay's commands registered.
class RunningEngine {
public:
  explicit RunningEngine(const std::string& engine_script, int pool_threads = 4, engine::RestartPolicy policy = {})
      : install_(KORVANE_TEST_NODE, fixture(engine_script)), app_(pool_threads) {
    engine::register_commands(table_);
    extra_registration(table_);
    sidecar_ = engine::start_engine(app_, install_.exe, std::move(policy));
  }
  // Ends the engine and waits for its threads, which refer to the app.
  ~RunningEngine() {
    stop();
    EXPECT_TRUE(sidecar_->wait_for_threads(std::chrono::seconds(20))) << "engine threads did not end";
  }

  /// Ends the engine for good (no restart follows).
  void stop() {
    if (auto watch = app_.state<engine::EngineWatch>()) watch->stop();
  }
  /// Kills the engine from outside, as a crash would.
  void kill_engine() { ::kill(sidecar_->pid(), SIGKILL); }

  /// Calls `telethon_execute` with one of the fake engine's behaviours.
  std::future<Reply> execute(const std::string& command, Json args = Json::object()) {
    return invoke(app_, table_, "telethon_execute", Json{{"command", command}, {"args", std::move(args)}});
  }
  std::future<Reply> call(const std::string& name, Json args) {
    return invoke(app_, table_, name, std::move(args));
  }

  FakeApp& app() { return app_; }
  engine::Sidecar& sidecar() { return *sidecar_; }
  const Installation& installation() const { return install_; }
  platform::CommandTable& table() { return table_; }

  /// Hook for suites that register more commands (the services).
  static inline std::function<void(platform::CommandTable&)> extra_registration = [](platform::CommandTable&) {};

private:
  Installation install_;
  FakeApp app_;
  platform::CommandTable table_;
  std::shared_ptr<engine::Sidecar> sidecar_;
};

}  // namespace korvane::testing
