#include "engine/engine.hpp"
#include "engine/notices.hpp"
#include "shell/platform/executable.hpp"
#include "shell/platform/utf8.hpp"
#include "shell/platform/write_all.hpp"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

#ifndef KORVANE_VERSION_TEXT
#define KORVANE_VERSION_TEXT "0.0.0"
#endif

namespace korvane::engine {

using platform::App;
using platform::write_stderr_line;
using platform::Json;

namespace {

// A pipe's default room: a 1 MB reply is read in 16 calls rather than 128.
constexpr std::size_t kReadBuffer = 64 * 1024;

ssize_t read_some(int fd, char* buf, std::size_t size) {
  ssize_t n;
  do {
    n = ::read(fd, buf, size);
  } while (n < 0 && errno == EINTR);
  return n;
}

// Routes replies to waiting calls and forwards progress notices to the page.
void output_reader(std::shared_ptr<Sidecar> sidecar, App& app, int fd) {
  LineSplitter splitter;
  std::vector<char> buf(kReadBuffer);
  auto on_line = [&](std::string_view text) {
    EngineLine line = classify_line(text);
    switch (line.kind) {
      case EngineLine::Kind::Ignored: return;
      case EngineLine::Kind::Progress:
        if (auto observer = app.state<NoticeObserver>(); observer && observer->on_notice) {
          observer->on_notice(line.progress);
        }
        app.emit_json_text("telethon:progress", std::move(line.progress));
        return;
      case EngineLine::Kind::Reply:
        if (auto slot = sidecar->take(line.id)) {
          slot->complete(line.ok ? Outcome(std::move(line.result))
                                 : Outcome::failure(std::move(line.error)));
        }
        return;
    }
  };
  for (;;) {
    ssize_t n = read_some(fd, buf.data(), buf.size());
    // A read error other than an interruption will not heal; treat it as the end.
    if (n <= 0) break;
    splitter.feed(std::string_view(buf.data(), static_cast<std::size_t>(n)), on_line);
  }
  splitter.finish(on_line);
  ::close(fd);
  sidecar->thread_ended();
}

// Copies the engine's standard error to ours, line by line, up to the first
// line that is not valid UTF-8. After that the stream is still drained, not
// closed: an engine writing to a closed or full pipe would fail or stall.
void error_copier(std::shared_ptr<Sidecar> sidecar, int fd) {
  LineSplitter splitter;
  std::vector<char> buf(kReadBuffer);
  bool copying = true;
  auto on_line = [&](std::string_view text) {
    if (!copying) return;
    if (!platform::is_valid_utf8(text)) {
      copying = false;
      return;
    }
    write_stderr_line(text);
  };
  for (;;) {
    ssize_t n = read_some(fd, buf.data(), buf.size());
    if (n <= 0) break;
    if (copying) splitter.feed(std::string_view(buf.data(), static_cast<std::size_t>(n)), on_line);
  }
  splitter.finish(on_line);
  ::close(fd);
  sidecar->thread_ended();
}

void report_failure(App& app, const std::string& text) {
  write_stderr_line("[sidecar] " + text);
  app.run_on_main([&app, text] {
    platform::MessageBoxOptions box;
    box.title = "Korvane";
    box.message = text;
    box.kind = platform::MessageKind::Info;
    app.dialogs().message_box(box, nullptr);
  });
}

std::string describe_exit(int status) {
  if (WIFEXITED(status)) return "the engine exited with code " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) {
    const char* name = sigabbrev_np(WTERMSIG(status));
    return "the engine was ended by signal " +
           (name ? "SIG" + std::string(name) : std::to_string(WTERMSIG(status)));
  }
  return "the engine exited";
}

std::string seconds_text(std::chrono::milliseconds wait) {
  char text[32];
  std::snprintf(text, sizeof text, "%g s", static_cast<double>(wait.count()) / 1000);
  return text;
}

}  // namespace

std::string_view program_version() { return KORVANE_VERSION_TEXT; }

Json engine_state_payload(EngineState state, int attempt, int max, const std::string* error) {
  const char* name = state == EngineState::Running ? "running" : state == EngineState::Restarting ? "restarting" : "failed";
  return Json{{"state", name}, {"attempt", attempt}, {"max", max}, {"error", error ? Json(*error) : Json()}};
}

EngineWatch::EngineWatch(App& app, std::shared_ptr<Sidecar> sidecar, EngineLayout layout, RestartPolicy policy)
    : app_(app), sidecar_(std::move(sidecar)), layout_(std::move(layout)), policy_(std::move(policy)) {}

void EngineWatch::watch(const EngineProcess& p) {
  {
    std::lock_guard lock(mutex_);
    started_at_ = std::chrono::steady_clock::now();
  }
  // Never joined: they live as long as the engine's streams and process.
  for (int i = 0; i < 3; ++i) sidecar_->thread_started();
  std::thread(output_reader, sidecar_, std::ref(app_), p.output).detach();
  std::thread(error_copier, sidecar_, p.error).detach();
  std::thread([self = shared_from_this(), pid = p.pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    {
      std::lock_guard lock(self->mutex_);
      self->exited_pid_ = pid;
    }
    self->exited_.notify_all();
    self->sidecar_->fail_all("sidecar exited");
    self->ended(describe_exit(status), true);
    self->sidecar_->thread_ended();
  }).detach();
}

void EngineWatch::stop() {
  pid_t pid;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    pid = sidecar_->pid();
  }
  wake_.notify_all();
  if (pid > 0) ::kill(pid, SIGKILL);
}

bool EngineWatch::end(std::chrono::milliseconds grace) {
  std::unique_lock lock(mutex_);
  stopping_ = true;
  const pid_t pid = sidecar_->pid();
  wake_.notify_all();
  if (pid <= 0) return true;
  auto gone = [&] { return exited_pid_ == pid; };
  sidecar_->close_input();
  if (exited_.wait_for(lock, grace, gone)) return true;
  write_stderr_line("[sidecar] the engine did not end within " + seconds_text(grace) + " of its input closing; sending SIGTERM");
  ::kill(pid, SIGTERM);
  return exited_.wait_for(lock, grace, gone);
}

// Runs on the thread that saw the engine end (`had_run`) or fail to start again: says
// so, waits the policy's time and has the main thread start the engine again.
void EngineWatch::ended(std::string error, bool had_run) {
  std::unique_lock lock(mutex_);
  if (stopping_) return;
  const int max = static_cast<int>(policy_.delays.size());
  if (had_run && std::chrono::steady_clock::now() - started_at_ >= policy_.stable_run) attempt_ = 0;
  if (attempt_ >= max) {
    write_stderr_line("[sidecar] " + error + "; not restarted after " + std::to_string(max) + " attempts");
    app_.emit("engine:state", engine_state_payload(EngineState::Failed, attempt_, max, &error));
    return;
  }
  const auto wait = policy_.delays[static_cast<std::size_t>(attempt_++)];
  write_stderr_line("[sidecar] " + error + "; restarting in " + seconds_text(wait) + " (attempt " +
                    std::to_string(attempt_) + " of " + std::to_string(max) + ")");
  app_.emit("engine:state", engine_state_payload(EngineState::Restarting, attempt_, max, &error));
  if (wake_.wait_for(lock, wait, [this] { return stopping_; })) return;
  // Counted as one of the engine's threads until it ran, so that waiting for
  // them also waits for a restart under way.
  sidecar_->thread_started();
  app_.run_on_main([self = shared_from_this()] {
    self->restart();
    self->sidecar_->thread_ended();
  });
}

// Main thread: the engine's parent-death signal follows the thread that
// started it, and this one lives as long as the program.
void EngineWatch::restart() {
  std::unique_lock lock(mutex_);
  if (stopping_) return;
  Result<EngineProcess> process = spawn_engine(layout_, program_version());
  if (!process.ok()) {
    lock.unlock();
    // The wait for the next attempt happens off the main thread.
    sidecar_->thread_started();
    std::thread([self = shared_from_this(), error = process.error()] {
      self->ended(error, false);
      self->sidecar_->thread_ended();
    }).detach();
    return;
  }
  const EngineProcess& p = process.value();
  sidecar_->attach(p.input, p.pid);
  const int attempt = attempt_;
  lock.unlock();
  write_stderr_line("[sidecar] the engine is running again");
  app_.emit("engine:state", engine_state_payload(EngineState::Running, attempt,
                                                 static_cast<int>(policy_.delays.size()), nullptr));
  watch(p);
}

std::shared_ptr<Sidecar> start_engine(App& app, const Result<fs::path>& exe, RestartPolicy policy) {
  Result<EngineLayout> layout = locate_engine(exe, app.resource_dir());
  if (!layout.ok()) {
    auto state = std::make_shared<Sidecar>(layout.error());
    app.manage(state);
    report_failure(app, layout.error());
    return state;
  }
  Result<EngineProcess> process = spawn_engine(layout.value(), program_version());
  if (!process.ok()) {
    auto state = std::make_shared<Sidecar>(process.error());
    app.manage(state);
    report_failure(app, process.error());
    return state;
  }
  const EngineProcess& p = process.value();
  auto state = std::make_shared<Sidecar>(p.input, p.pid);
  auto watch = std::make_shared<EngineWatch>(app, state, layout.value(), std::move(policy));
  app.manage(state);
  app.manage(watch);
  watch->watch(p);
  return state;
}

void start_sidecar(App& app) { start_engine(app, platform::executable_path()); }

void end_engine(App& app, std::chrono::milliseconds grace) {
  if (auto watch = app.state<EngineWatch>()) watch->end(grace);
}

void relay_call(App& app, std::string_view op, std::initializer_list<RequestMember> members,
                platform::InvokeResolver reply) {
  auto sidecar = app.state<Sidecar>();
  if (!sidecar) {
    reply.reject("sidecar is not running");
    return;
  }
  sidecar->relay(op, members, std::move(reply));
}

}  // namespace korvane::engine
