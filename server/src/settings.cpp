/*
 * Builds the process settings from the environment. Every numeric variable goes through one
 * parser, which keeps the default when the variable is unset or empty and throws
 * std::runtime_error when the text is not wholly a base-10 number or is below its minimum. The
 * port alone gets an upper bound as well, checked after parsing.
 */
#include "settings.hpp"

#include <cstdlib>
#include <stdexcept>

namespace korvane::server {
namespace {

long number(const char* name, long fallback, long min) {
  const char* v = std::getenv(name);
  if (!v || !*v) return fallback;
  char* end = nullptr;
  const long n = std::strtol(v, &end, 10);
  // strtol skips leading whitespace and takes a sign, so " 12" and "+5" pass. "12 " fails on the
  // trailing space, and "abc" fails because end stays on 'a'.
  if (*end || n < min) throw std::runtime_error(std::string(name) + " must be a whole number of at least " + std::to_string(min));
  return n;
}

}  // namespace

Settings Settings::from_environment() {
  Settings s;
  if (const char* url = std::getenv("DATABASE_URL")) s.database_url = url;
  if (const char* listen = std::getenv("KORVANE_SERVER_LISTEN"); listen && *listen) s.listen = listen;
  // A minimum of 0 lets an operator ask for a free port.
  s.port = static_cast<int>(number("KORVANE_SERVER_PORT", s.port, 0));
  if (s.port > 65535) throw std::runtime_error("KORVANE_SERVER_PORT must be at most 65535");
  s.threads = static_cast<size_t>(number("KORVANE_SERVER_THREADS", static_cast<long>(s.threads), 1));
  s.db_pool = static_cast<size_t>(number("KORVANE_SERVER_DB_POOL", static_cast<long>(s.db_pool), 1));
  s.max_body = static_cast<size_t>(number("KORVANE_SERVER_MAX_BODY", static_cast<long>(s.max_body), 1024));
  s.max_posts = static_cast<size_t>(number("KORVANE_SERVER_MAX_POSTS", static_cast<long>(s.max_posts), 1));
  s.rate_per_minute = number("KORVANE_SERVER_RATE_PER_MINUTE", s.rate_per_minute, 0);
  s.lease_seconds = number("KORVANE_SERVER_LEASE_SECONDS", s.lease_seconds, 1);
  s.queue_take = number("KORVANE_SERVER_QUEUE_TAKE", s.queue_take, 1);
  return s;
}

}  // namespace korvane::server
