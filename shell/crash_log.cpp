/*
 * Records unrecoverable failures as entries in panic.log under the application data directory.
 * Three paths lead there: fatal writes an entry, prints a report and aborts; on_terminate covers
 * uncaught exceptions; on_fatal_signal covers the signals in kFatalSignals, building its path and
 * entry in fixed Buffer objects. install_crash_hook must run before the last two can be reached,
 * and the thread-local t_entry_written keeps the abort that ends one path from adding a second
 * entry. After writing, control passes to the previously installed terminate handler or signal
 * action.
 */
#include "shell/crash_log.hpp"

#include "shell/app_dir.hpp"
#include "shell/platform/utf8.hpp"
#include "shell/platform/write_all.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <typeinfo>
#include <cxxabi.h>

#ifndef KORVANE_SOURCE_ROOT
// With an empty root, source_location_text keeps file names exactly as the compiler gave them.
#define KORVANE_SOURCE_ROOT ""
#endif
#ifndef KORVANE_VERSION_TEXT
#define KORVANE_VERSION_TEXT "0.0.0"
#endif

namespace korvane::shell {
namespace {

constexpr std::string_view kVersion = KORVANE_VERSION_TEXT;

// Set on a thread once its failure has been written, so that the abort that
// follows a fatal error or an uncaught exception does not add a second entry.
thread_local bool t_entry_written = false;

std::terminate_handler g_previous_terminate = nullptr;

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
// One saved action per entry of kFatalSignals, at the same index, so on_fatal_signal can restore
// the one that matches its signal.
struct sigaction g_previous_actions[sizeof kFatalSignals / sizeof kFatalSignals[0]];

std::int64_t now_seconds() {
  auto secs = std::chrono::duration_cast<std::chrono::seconds>(
                  std::chrono::system_clock::now().time_since_epoch())
                  .count();
  // A clock set before 1970 is written as 0.
  return secs < 0 ? 0 : secs;
}

std::string thread_name() {
  char name[32] = {};
  // The main thread's id equals the process id, so it is reported as "main" whatever name it
  // carries.
  if (getpid() == static_cast<pid_t>(gettid())) return "main";
  // Otherwise the thread's own name, or "<unnamed>" when it has none or the call fails.
  if (pthread_getname_np(pthread_self(), name, sizeof name) == 0 && name[0]) return name;
  return "<unnamed>";
}

void write_entry_now(std::string_view location, std::string_view message) {
  append_crash_entry(app_data_dir(), crash_entry(now_seconds(), location, message));
  t_entry_written = true;
}

void on_terminate() {
  if (!t_entry_written) {
    std::string message = "uncaught exception";
    // Rethrowing the current exception is how its type is reached: a std::exception gives its
    // what() text, anything else falls to the catch-all.
    if (auto current = std::current_exception()) {
      try {
        std::rethrow_exception(current);
      } catch (const std::exception& e) {
        message = std::string("uncaught exception: ") + e.what();
      } catch (...) {
        // For other exceptions only the type is known; its name is demangled when that succeeds,
        // else the raw name is used, and the buffer __cxa_demangle allocated is freed.
        if (auto* type = abi::__cxa_current_exception_type()) {
          int status = 0;
          char* demangled = abi::__cxa_demangle(type->name(), nullptr, nullptr, &status);
          message = std::string("uncaught exception of type ") +
                    (status == 0 && demangled ? demangled : type->name());
          std::free(demangled);
        }
      }
    }
    // No source location is known for an uncaught exception.
    write_entry_now("<unknown>", message);
  }
  if (g_previous_terminate) g_previous_terminate();
  // Aborts even when the previous handler returns.
  std::abort();
}

// --- Signal path: only async-signal-safe calls from here on. ---

struct Buffer {
  char data[4096];
  size_t len = 0;
  bool overflow = false;
  void add(const char* s, size_t n) {
    // An add that would leave no room for the closing NUL is dropped whole and sets overflow, so
    // data stays a C string for open and mkdir; callers check overflow before using it.
    if (len + n >= sizeof data) {
      overflow = true;
      return;
    }
    std::memcpy(data + len, s, n);
    len += n;
    data[len] = '\0';
  }
  void add(const char* s) { add(s, std::strlen(s)); }
  void add_number(long long v) {
    char digits[24];
    size_t n = 0;
    // Negative values are written as 0; digits are collected lowest first and reversed, so 305 is
    // gathered as "503" and written "305".
    if (v <= 0) v = 0;
    do {
      digits[n++] = static_cast<char>('0' + v % 10);
      v /= 10;
    } while (v > 0);
    char out[24];
    for (size_t i = 0; i < n; ++i) out[i] = digits[n - 1 - i];
    add(out, n);
  }
};

// A variable that is set, not empty and valid UTF-8 (env_value() without allocation).
const char* valid_env(const char* name) {
  const char* value = getenv(name);
  // Unset, empty or invalid UTF-8 values all count as absent.
  if (!value || !*value || !platform::is_valid_utf8(value)) return nullptr;
  return value;
}

void add_folder(Buffer& dir, const char* base, const char* rest) {
  // With no base, rest is added alone as a relative path; otherwise a separator is added only when
  // base lacks one.
  if (base) {
    dir.add(base);
    if (dir.len && dir.data[dir.len - 1] != '/') dir.add("/");
  }
  dir.add(rest);
}

// The same rule as app_data_dir(), spelled without allocation.
bool signal_safe_app_dir(Buffer& dir) {
  // The override is used verbatim and skips every other rule.
  if (const char* d = valid_env("KORVANE_APP_DIR")) {
    dir.add(d);
    return !dir.overflow;
  }
  const char* home = valid_env("HOME");
  const char* data = valid_env("XDG_DATA_HOME");
  // A relative XDG_DATA_HOME is ignored in favour of the folder under HOME.
  if (data && data[0] == '/') {
    add_folder(dir, data, "Korvane");
  } else {
    add_folder(dir, home, ".local/share/Korvane");
  }
  if (dir.overflow) return false;
  struct stat st;
  // When the usual folder does not exist but an AppData/Roaming/Korvane directory does under home,
  // that folder is used instead.
  if (home && lstat(dir.data, &st) != 0) {
    Buffer legacy;
    add_folder(legacy, home, "AppData/Roaming/Korvane");
    if (!legacy.overflow && stat(legacy.data, &st) == 0 && S_ISDIR(st.st_mode)) {
      dir.len = 0;
      dir.add(legacy.data, legacy.len);
    }
  }
  return !dir.overflow;
}

void signal_safe_mkdirs(Buffer& dir) {
  // Creates each prefix that ends before a separator and then the whole path, cutting the text
  // with a NUL in place; starting at 1 skips the root of an absolute path. Example: "/a/b" makes
  // "/a" then "/a/b", and mkdir failing on an existing folder is ignored.
  for (size_t i = 1; i <= dir.len; ++i) {
    if (i == dir.len || dir.data[i] == '/') {
      char saved = dir.data[i];
      dir.data[i] = '\0';
      mkdir(dir.data, 0700);
      dir.data[i] = saved;
    }
  }
}

const char* signal_name(int sig) {
  switch (sig) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGILL: return "SIGILL";
    case SIGFPE: return "SIGFPE";
    case SIGABRT: return "SIGABRT";
    default: return "signal";
  }
}

void on_fatal_signal(int sig) {
  // The handler's system calls may change errno; it is restored before the hand-over.
  int saved_errno = errno;
  if (!t_entry_written) {
    // Set before writing, so a fault inside the handler (which re-enters because of SA_NODEFER)
    // goes straight to the hand-over.
    t_entry_written = true;
    Buffer dir;
    if (signal_safe_app_dir(dir)) {
      if (dir.len) signal_safe_mkdirs(dir);
      Buffer path;
      path.add(dir.data, dir.len);
      if (path.len && path.data[path.len - 1] != '/') path.add("/");
      path.add("panic.log");
      Buffer entry;
      entry.add("[");
      entry.add_number(static_cast<long long>(time(nullptr)));
      entry.add("] v");
      entry.add(kVersion.data(), kVersion.size());
      entry.add(" panicked at <unknown>:\nfatal signal ");
      entry.add_number(sig);
      entry.add(" (");
      entry.add(signal_name(sig));
      entry.add(")\n");
      // An overflowed path is never opened, so nothing is written.
      int fd = path.overflow ? -1 : open(path.data, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
      if (fd >= 0) {
        fchmod(fd, 0600);  // a log an older version made readable by others
        ssize_t ignored = write(fd, entry.data, entry.len);
        (void)ignored;
        close(fd);
      }
    }
  }
  // Hand over to whatever was installed before; by default that ends the
  // process with the usual report once the handler returns and the fault repeats.
  for (size_t i = 0; i < std::size(kFatalSignals); ++i) {
    // Restores the action saved for this signal so that the raise below reaches it.
    if (kFatalSignals[i] == sig) sigaction(sig, &g_previous_actions[i], nullptr);
  }
  errno = saved_errno;
  // SA_NODEFER leaves the signal unblocked here, so raising it delivers it to the restored action
  // at once.
  raise(sig);
}

}  // namespace

std::string crash_entry(std::int64_t unix_seconds, std::string_view location,
                        std::string_view message) {
  std::string entry = "[";
  entry += std::to_string(unix_seconds < 0 ? 0 : unix_seconds);
  entry += "] v";
  entry += kVersion;
  entry += " panicked at ";
  entry += location;
  entry += ":\n";
  entry += message;
  entry += "\n";
  return entry;
}

std::string source_location_text(const std::source_location& where) {
  std::string_view file = where.file_name();
  std::string_view root = KORVANE_SOURCE_ROOT;
  // Example: root "/src/korvane" and file "/src/korvane/shell/main.cpp" give
  // "shell/main.cpp:<line>:<column>".
  if (!root.empty() && file.starts_with(root)) {
    file.remove_prefix(root.size());
    while (file.starts_with('/')) file.remove_prefix(1);
  }
  return std::string(file) + ":" + std::to_string(where.line()) + ":" +
         std::to_string(where.column());
}

void append_crash_entry(const std::filesystem::path& dir, std::string_view entry) {
  // The same user-only folders and file as the signal handler makes.
  if (!dir.empty()) {
    std::string text = dir.string();
    Buffer folders;
    folders.add(text.data(), text.size());
    if (!folders.overflow) signal_safe_mkdirs(folders);
  }
  // The 0600 mode applies only to a newly created file; fchmod below also tightens one that
  // already exists.
  const int fd = ::open((dir / "panic.log").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return;
  ::fchmod(fd, 0600);
  platform::write_all(fd, entry);
  ::close(fd);
}

void install_crash_hook() {
  // The previous handler is kept so on_terminate can chain to it.
  g_previous_terminate = std::set_terminate(on_terminate);
  // A stack overflow on the main thread still reaches the handler.
  static char alt_stack[64 * 1024];
  stack_t ss{};
  ss.ss_sp = alt_stack;
  ss.ss_size = sizeof alt_stack;
  // Registers the alternate stack for the calling thread; SA_ONSTACK below makes the handler run
  // on it.
  sigaltstack(&ss, nullptr);
  for (size_t i = 0; i < std::size(kFatalSignals); ++i) {
    struct sigaction action {};
    action.sa_handler = on_fatal_signal;
    sigemptyset(&action.sa_mask);
    // SA_NODEFER keeps the signal unblocked inside the handler, which the raise at its end relies
    // on.
    action.sa_flags = SA_ONSTACK | SA_NODEFER;
    sigaction(kFatalSignals[i], &action, &g_previous_actions[i]);
  }
}

void fatal(std::string_view message, std::source_location where) {
  std::string location = source_location_text(where);
  // Written and flagged before the report, so the SIGABRT from abort adds no second entry.
  write_entry_now(location, message);
  std::string report = "thread '" + thread_name() + "' panicked at " + location + ":\n" +
                       std::string(message) + "\n";
  std::fwrite(report.data(), 1, report.size(), stderr);
  std::fflush(stderr);
  std::abort();
}

}  // namespace korvane::shell
