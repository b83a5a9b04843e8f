// What an operator sets through the environment (server/README.md lists it).
#pragma once

#include <cstddef>
#include <string>

namespace korvane::server {

struct Settings {
  std::string database_url;
  std::string listen = "127.0.0.1";
  /** 0 picks a free port. */
  int port = 3017;
  /** HTTP worker threads: each holds one client connection while it is open. */
  size_t threads = 32;
  /** Database connections of this process. */
  size_t db_pool = 8;
  size_t max_body = 16 * 1024 * 1024;
  size_t max_posts = 500;
  /** Requests per token per minute; 0 turns the limit off. */
  long rate_per_minute = 1200;
  /** How long a node holds a fetch request it was given. */
  long lease_seconds = 600;
  /** Fetch requests handed out per poll. */
  long queue_take = 20;

  /** Reads DATABASE_URL and the KORVANE_SERVER_* variables; throws std::runtime_error on a bad value. */
  static Settings from_environment();
};

}  // namespace korvane::server
