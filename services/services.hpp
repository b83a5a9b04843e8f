// Local services: the store relay and CSV export.
#pragma once

#include "shell/platform/platform.hpp"

namespace korvane::services {

/// Registers `store_get`, `store_set`, `store_delete` and `export_csv`.
void register_commands(platform::CommandTable& table);

/// Registers `store_get`, `store_set` and `store_delete`.
void register_store_commands(platform::CommandTable& table);

/// Registers `export_csv`.
void register_export_command(platform::CommandTable& table);

}  // namespace korvane::services
