/*
 * Implements the libpq layer declared in db.hpp. Connection opens a session, sets it to UTC and
 * warning-level notices, and turns each failed statement into a DbError that carries the SQLSTATE.
 * Result owns its PGresult through a shared_ptr that calls PQclear. Pool hands out Leases under
 * one mutex. A Lease puts its connection back in idle_ when the connection is healthy, or
 * otherwise frees its slot in open_, and either way wakes one waiting borrower.
 */
#include "db.hpp"

namespace korvane::server {

std::int64_t Result::affected() const {
  const char* n = PQcmdTuples(r_.get());
  // PQcmdTuples gives an empty string for commands that report no row count, so those count as 0
  // instead of making stoll throw.
  return n && *n ? std::stoll(n) : 0;
}

Connection::Connection(const std::string& url) : conn_(PQconnectdb(url.c_str()), PQfinish) {
  if (!conn_ || PQstatus(conn_.get()) != CONNECTION_OK) {
    // A null conn_ means PQconnectdb could not allocate at all, so there is no message to read
    // from it.
    std::string why = conn_ ? PQerrorMessage(conn_.get()) : "out of memory";
    while (!why.empty() && (why.back() == '\n' || why.back() == ' ')) why.pop_back();
    throw DbError("cannot connect to PostgreSQL: " + why, "");
  }
  // Times go out in UTC whatever the server's own zone is.
  exec("SET TIME ZONE 'UTC'");
  exec("SET client_min_messages = warning");
}

void Connection::fail(PGresult* r) {
  std::string state;
  std::string message;
  if (r) {
    const char* s = PQresultErrorField(r, PG_DIAG_SQLSTATE);
    const char* m = PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY);
    state = s ? s : "";
    message = m ? m : PQresultErrorMessage(r);
    // The result is freed here because fail never returns, so no Result ever takes ownership of
    // it.
    PQclear(r);
  } else {
    message = PQerrorMessage(conn_.get());
  }
  // On a dead connection any code is dropped, so unavailable() holds and retryable() cannot
  // trigger a retry on a broken link.
  if (PQstatus(conn_.get()) != CONNECTION_OK) state = "";
  throw DbError(message, state);
}

Result Connection::exec(const char* sql, const std::vector<Param>& params) {
  std::vector<const char*> values;
  values.reserve(params.size());
  // A nullopt becomes a null pointer, which PQexecParams sends as SQL NULL; types are left for the
  // server to infer and results come back as text.
  for (const auto& p : params) values.push_back(p ? p->c_str() : nullptr);
  PGresult* r = PQexecParams(conn_.get(), sql, static_cast<int>(values.size()), nullptr, values.data(), nullptr, nullptr, 0);
  const auto status = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) fail(r);
  return Result(r);
}

void Connection::script(const std::string& sql) {
  PGresult* r = PQexec(conn_.get(), sql.c_str());
  const auto status = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) fail(r);
  PQclear(r);
}

// A size of 0 becomes 1, so borrow can always open at least one connection.
Pool::Pool(std::string url, size_t size) : url_(std::move(url)), size_(size ? size : 1) {}

Pool::Lease::~Lease() {
  if (!c_) return;
  std::lock_guard lock(pool_.mutex_);
  // A broken connection is destroyed with the Lease's unique_ptr, and its slot is freed so the
  // next borrow can open a fresh one.
  if (c_->healthy()) pool_.idle_.push_back(std::move(c_));
  else pool_.open_--;
  pool_.freed_.notify_one();
}

Pool::Lease Pool::borrow(std::chrono::milliseconds wait) {
  std::unique_lock lock(mutex_);
  // On timeout the error has an empty sqlstate, so callers see it as unavailable().
  if (!freed_.wait_for(lock, wait, [&] { return !idle_.empty() || open_ < size_; }))
    throw DbError("no database connection came free in time", "");
  if (!idle_.empty()) {
    auto c = std::move(idle_.back());
    idle_.pop_back();
    return Lease(*this, std::move(c));
  }
  // The slot is reserved before unlocking, so the slow connect runs without the mutex and
  // concurrent borrowers still cannot go past size_.
  open_++;
  lock.unlock();
  try {
    return Lease(*this, std::make_unique<Connection>(url_));
  } catch (...) {
    // A failed connect gives its slot back and wakes a waiter, which can then try to open its own
    // connection.
    lock.lock();
    open_--;
    freed_.notify_one();
    throw;
  }
}

}  // namespace korvane::server
