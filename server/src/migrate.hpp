// The schema: numbered SQL migrations compiled into the program and applied at start.
#pragma once

#include "db.hpp"

namespace korvane::server {

/**
 * Applies every migration the database has not had yet, each in its own
 * transaction, under an advisory lock so that processes starting together
 * take turns. Returns the schema version reached. Throws DbError, or
 * std::runtime_error when the database is newer than this program.
 */
int migrate(Connection& c);

}  // namespace korvane::server
