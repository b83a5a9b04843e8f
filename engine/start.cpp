#include "engine/engine.hpp"

#include <simdjson.h>

#include <cerrno>
#include <cstdio>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

#ifndef KORVANE_VERSION_TEXT
#define KORVANE_VERSION_TEXT "0.0.0"
#endif

namespace korvane::engine {

using platform::App;

namespace {

constexpr std::size_t kReadBuffer = 8 * 1024;

// Writes one whole line to the shell's standard error in a single write, so
// lines from different threads never mix.
void write_stderr_line(std::string_view text) {
  std::string line;
  line.reserve(text.size() + 1);
  line.append(text);
  line.push_back('\n');
  write_all(STDERR_FILENO, line);
}

bool valid_utf8(std::string_view text) { return simdjson::validate_utf8(text.data(), text.size()); }

ssize_t read_some(int fd, char* buf, std::size_t size) {
  ssize_t n;
  do {
    n = ::read(fd, buf, size);
  } while (n < 0 && errno == EINTR);
  return n;
}

// Routes replies to waiting calls and forwards progress notices to the page.
void output_reader(std::shared_ptr<Sidecar> sidecar, App& app, int fd) {
  LineClassifier classifier;
  LineSplitter splitter;
  std::vector<char> buf(kReadBuffer + LineClassifier::padding());
  auto on_line = [&](const char* data, std::size_t size) {
    EngineLine line = classifier.classify(data, size);
    switch (line.kind) {
      case EngineLine::Kind::Ignored: return;
      case EngineLine::Kind::Progress:
        app.emit_json_text("telethon:progress", std::string(line.progress));
        return;
      case EngineLine::Kind::Reply:
        if (auto slot = sidecar->take(line.id)) {
          slot->complete(line.ok ? Outcome::success(std::string(line.result))
                                 : Outcome::failure(std::move(line.error)));
        }
        return;
    }
  };
  for (;;) {
    ssize_t n = read_some(fd, buf.data(), kReadBuffer);
    // A read error other than an interruption will not heal; treat it as the end.
    if (n <= 0) break;
    splitter.feed(buf.data(), static_cast<std::size_t>(n), on_line);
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
  std::vector<char> buf(kReadBuffer + LineClassifier::padding());
  bool copying = true;
  auto on_line = [&](const char* data, std::size_t size) {
    if (!copying) return;
    std::string_view text(data, size);
    if (!valid_utf8(text)) {
      copying = false;
      return;
    }
    write_stderr_line(text);
  };
  for (;;) {
    ssize_t n = read_some(fd, buf.data(), kReadBuffer);
    if (n <= 0) break;
    if (copying) splitter.feed(buf.data(), static_cast<std::size_t>(n), on_line);
  }
  splitter.finish(on_line);
  ::close(fd);
  sidecar->thread_ended();
}

// Fails every waiting call once the engine has ended.
void exit_watcher(std::shared_ptr<Sidecar> sidecar, pid_t pid) {
  int status;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  sidecar->fail_all("sidecar exited");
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

}  // namespace

std::string_view program_version() { return KORVANE_VERSION_TEXT; }

std::shared_ptr<Sidecar> start_engine(App& app, const Result<fs::path>& exe) {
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
  app.manage(state);
  // Never joined: they live as long as the engine's streams and process.
  for (int i = 0; i < 3; ++i) state->thread_started();
  std::thread(output_reader, state, std::ref(app), p.output).detach();
  std::thread(error_copier, state, p.error).detach();
  std::thread(exit_watcher, state, p.pid).detach();
  return state;
}

void start_sidecar(App& app) { start_engine(app, current_exe()); }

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
