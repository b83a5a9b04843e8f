// The HTTP routes under /api/v1: the sync protocol for nodes (docs/sync.md)
// and the reading side for cloud users.
#pragma once

#include <httplib.h>

#include "db.hpp"
#include "settings.hpp"

namespace korvane::server {

/** Registers every route, the limits and the error answers on `http`. */
void install_routes(httplib::Server& http, Pool& pool, const Settings& settings);

}  // namespace korvane::server
