// A thin layer over libpq: connections, results read as text, a pool shared by
// the HTTP workers, and transactions retried when PostgreSQL asks for it.
#pragma once

#include <libpq-fe.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::server {

/** A failed statement or connection; `sqlstate` is PostgreSQL's five-character code ("" when the connection failed). */
class DbError : public std::runtime_error {
 public:
  DbError(std::string message, std::string sqlstate) : std::runtime_error(std::move(message)), sqlstate(std::move(sqlstate)) {}
  /** A data exception (class 22): the values sent were refused, not the database. */
  bool bad_value() const { return sqlstate.rfind("22", 0) == 0; }
  /** The transaction lost a race (serialisation failure or deadlock) and may run again. */
  bool retryable() const { return sqlstate == "40001" || sqlstate == "40P01"; }
  /** The connection is gone or was never made. */
  bool unavailable() const { return sqlstate.empty() || sqlstate.rfind("08", 0) == 0 || sqlstate.rfind("57P", 0) == 0; }
  std::string sqlstate;
};

/** One statement parameter: a text value or SQL NULL. */
using Param = std::optional<std::string>;

/** The rows of one statement, read as text. */
class Result {
 public:
  explicit Result(PGresult* r) : r_(r, PQclear) {}
  int rows() const { return PQntuples(r_.get()); }
  bool null(int row, int col) const { return PQgetisnull(r_.get(), row, col) != 0; }
  std::string_view text(int row, int col) const { return {PQgetvalue(r_.get(), row, col), static_cast<size_t>(PQgetlength(r_.get(), row, col))}; }
  std::int64_t integer(int row, int col) const { return std::stoll(std::string(text(row, col))); }
  /** Rows changed by an INSERT, UPDATE or DELETE. */
  std::int64_t affected() const;

 private:
  std::shared_ptr<PGresult> r_;
};

/** One connection to PostgreSQL. */
class Connection {
 public:
  explicit Connection(const std::string& url);
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  /** Runs one statement with parameters ($1, $2, ...); throws DbError on failure. */
  Result exec(const char* sql, const std::vector<Param>& params = {});
  /** Runs SQL text that may hold several statements and no parameters. */
  void script(const std::string& sql);
  bool healthy() const { return PQstatus(conn_.get()) == CONNECTION_OK; }

 private:
  [[noreturn]] void fail(PGresult* r);
  std::unique_ptr<PGconn, void (*)(PGconn*)> conn_;
};

/**
 * Runs `fn` inside BEGIN ... COMMIT, rolling back when it throws; a
 * serialisation failure or deadlock runs it again, up to three times.
 */
template <class F>
auto in_transaction(Connection& c, F&& fn) -> decltype(fn()) {
  for (int attempt = 1;; attempt++) {
    c.exec("BEGIN");
    try {
      if constexpr (std::is_void_v<decltype(fn())>) {
        fn();
        c.exec("COMMIT");
        return;
      } else {
        auto value = fn();
        c.exec("COMMIT");
        return value;
      }
    } catch (const DbError& e) {
      if (c.healthy()) c.exec("ROLLBACK");
      if (!e.retryable() || attempt == 3) throw;
    } catch (...) {
      if (c.healthy()) c.exec("ROLLBACK");
      throw;
    }
  }
}

/**
 * A fixed number of connections shared by the HTTP workers, opened on first
 * use and opened again when one breaks. Borrowing waits for a free one.
 */
class Pool {
 public:
  Pool(std::string url, size_t size);

  /** A borrowed connection, given back when it goes out of scope. */
  class Lease {
   public:
    Lease(Pool& pool, std::unique_ptr<Connection> c) : pool_(pool), c_(std::move(c)) {}
    Lease(Lease&&) = default;
    ~Lease();
    Connection& operator*() { return *c_; }
    Connection* operator->() { return c_.get(); }

   private:
    Pool& pool_;
    std::unique_ptr<Connection> c_;
  };

  /** Waits at most `wait` for a connection; throws DbError when none comes or none can be opened. */
  Lease borrow(std::chrono::milliseconds wait = std::chrono::seconds(10));

 private:
  std::string url_;
  std::mutex mutex_;
  std::condition_variable freed_;
  std::vector<std::unique_ptr<Connection>> idle_;
  size_t open_ = 0;
  size_t size_;
};

}  // namespace korvane::server
