// Local services: the store relay and CSV export.
#pragma once

#include "shell/platform/platform.hpp"

namespace korvane::services {

/// Registers `store_get`, `store_set`, `store_delete` and `export_csv`.
void register_commands(platform::CommandTable& table);

}  // namespace korvane::services
