// korvane-server: the sync server and its command-line tool.
//   korvane-server [serve] [--listen ADDR] [--port N]
//   korvane-server migrate
//   korvane-server node add|revoke|list [LABEL]
//   korvane-server reader add|revoke|list [LABEL]
// DATABASE_URL names the database; server/README.md lists the other settings.

#include <httplib.h>
#include <signal.h>
#include <sodium.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "api.hpp"
#include "db.hpp"
#include "migrate.hpp"
#include "settings.hpp"
#include "tokens.hpp"

using namespace korvane::server;

namespace {

// Printed to stdout for help, and to stderr with exit code 2 for bad arguments.
constexpr const char* kUsage =
    "usage: korvane-server [serve] [--listen ADDRESS] [--port N]\n"
    "       korvane-server migrate\n"
    "       korvane-server node add|revoke LABEL | node list\n"
    "       korvane-server reader add|revoke LABEL | reader list\n"
    "DATABASE_URL names the PostgreSQL database (a libpq connection URI or key=value string).\n";

// Settings come by value so the options can override a local copy. Each flag needs a value after
// it. An unknown argument or a trailing flag prints the usage and returns 2. A non-numeric port
// makes std::stoi throw, and main turns that into exit code 1.
int serve(Settings s, const std::vector<std::string>& args) {
  for (size_t i = 0; i < args.size(); i++) {
    if (args[i] == "--listen" && i + 1 < args.size()) s.listen = args[++i];
    else if (args[i] == "--port" && i + 1 < args.size()) s.port = std::stoi(args[++i]);
    else {
      std::cerr << kUsage;
      return 2;
    }
  }
  {
    // The block closes this connection before the pool opens its own, and the schema is brought up
    // to date before any route is served.
    Connection c(s.database_url);
    migrate(c);
  }
  // SIGINT and SIGTERM stop the server from a thread of their own; every
  // thread started below inherits the blocked mask.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  // sigwait can only receive signals that are blocked, so blocking them here before any thread
  // starts sends SIGINT and SIGTERM to the stopper alone.
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  // With SIGPIPE ignored, a write to a client that has hung up fails with an error instead of
  // ending the process.
  signal(SIGPIPE, SIG_IGN);

  Pool pool(s.database_url, s.db_pool);
  httplib::Server http;
  const size_t threads = s.threads;
  // httplib calls this to build its worker pool, so the number of request threads comes from the
  // settings.
  http.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
  http.set_keep_alive_max_count(1000);
  http.set_read_timeout(30);
  http.set_write_timeout(30);
  install_routes(http, pool, s);

  // Port 0 asks the OS for any free port, and bind_to_any_port returns the port it chose or a
  // negative value. A fixed port maps a failed bind to -1.
  const int port = s.port == 0 ? http.bind_to_any_port(s.listen) : (http.bind_to_port(s.listen, s.port) ? s.port : -1);
  if (port < 0) {
    std::cerr << "korvane-server: cannot listen on " << s.listen << ":" << s.port << "\n";
    return 1;
  }
  const std::string host = s.listen.find(':') != std::string::npos ? "[" + s.listen + "]" : s.listen;
  std::printf("korvane-server: listening on http://%s:%d\n", host.c_str(), port);
  // Flushed at once so that a process reading stdout through a pipe sees the line while the server
  // runs.
  std::fflush(stdout);

  std::thread stopper([&] {
    int sig = 0;
    sigwait(&stop_signals, &sig);
    // stop() makes listen_after_bind return on the main thread.
    http.stop();
  });
  const bool ok = http.listen_after_bind();
  // Wakes the stopper when the server ended on its own.
  if (stopper.joinable()) {
    pthread_kill(stopper.native_handle(), SIGTERM);
    stopper.join();
  }
  return ok ? 0 : 1;
}

// Runs migrate first so that the tokens table exists even on a fresh database.
int tokens_command(const Settings& s, const std::string& kind, const std::vector<std::string>& args) {
  const std::string verb = args.empty() ? "" : args[0];
  Connection c(s.database_url);
  migrate(c);
  if (verb == "add" && args.size() == 2 && !args[1].empty()) {
    const NewToken t = make_token(kind);
    try {
      c.exec("INSERT INTO tokens (kind, label, selector, verifier) VALUES ($1, $2, $3, $4)", {kind, args[1], t.selector, t.verifier});
    } catch (const DbError& e) {
      // 23505 is PostgreSQL's unique_violation, so only a duplicate label gets this message; every
      // other error goes up to main.
      if (e.sqlstate != "23505") throw;
      std::cerr << "korvane-server: a " << kind << " labelled '" << args[1] << "' exists; revoke it first or choose another label\n";
      return 1;
    }
    // The token goes alone to stdout and the messages go to stderr, so the token can be captured
    // by itself.
    std::cout << t.text << "\n";
    std::cerr << kind << " '" << args[1] << "' added. Its token is shown only now; the server keeps only a hash of it.\n";
    return 0;
  }
  if (verb == "revoke" && args.size() == 2) {
    // The update only touches live tokens, so an unknown label and one already revoked both give 0
    // affected rows.
    auto r = c.exec("UPDATE tokens SET revoked_at = now() WHERE kind = $1 AND label = $2 AND revoked_at IS NULL", {kind, args[1]});
    if (r.affected() == 0) {
      std::cerr << "korvane-server: no live " << kind << " labelled '" << args[1] << "'\n";
      return 1;
    }
    std::cerr << kind << " '" << args[1] << "' revoked\n";
    return 0;
  }
  if (verb == "list" && args.size() == 1) {
    // A token that is not revoked yields '', which leaves out the revoked column for that row.
    auto r = c.exec("SELECT label, iso_time(created_at), coalesce(iso_time(revoked_at), '') FROM tokens WHERE kind = $1 ORDER BY id", {kind});
    for (int i = 0; i < r.rows(); i++) {
      std::cout << r.text(i, 0) << "\tcreated " << r.text(i, 1);
      if (!r.text(i, 2).empty()) std::cout << "\trevoked " << r.text(i, 2);
      std::cout << "\n";
    }
    return 0;
  }
  std::cerr << kUsage;
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (!args.empty() && (args[0] == "--help" || args[0] == "-h" || args[0] == "help")) {
    std::cout << kUsage;
    return 0;
  }
  // Negative means failure; a repeat initialisation returns 1 and passes. The token commands rely
  // on libsodium being ready.
  if (sodium_init() < 0) {
    std::cerr << "korvane-server: libsodium cannot start\n";
    return 1;
  }
  try {
    const Settings s = Settings::from_environment();
    if (s.database_url.empty()) {
      std::cerr << "korvane-server: set DATABASE_URL to the PostgreSQL database, e.g. postgresql://korvane@127.0.0.1:5432/korvane\n";
      return 2;
    }
    // With no command, or only options, the server runs.
    const bool named = !args.empty() && args[0].rfind("--", 0) != 0;
    const std::string command = named ? args[0] : "serve";
    const std::vector<std::string> rest(args.begin() + (named ? 1 : 0), args.end());
    if (command == "serve") return serve(s, rest);
    if (command == "migrate") {
      Connection c(s.database_url);
      std::cout << "schema version " << migrate(c) << "\n";
      return 0;
    }
    if (command == "node" || command == "reader") return tokens_command(s, command, rest);
    std::cerr << kUsage;
    return 2;
  } catch (const std::exception& e) {
    std::cerr << "korvane-server: " << e.what() << "\n";
    return 1;
  }
}
