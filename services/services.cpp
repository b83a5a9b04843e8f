/*
 * Fills one table with the store commands, then the export command.
 */
#include "services/services.hpp"

namespace korvane::services {

void register_commands(platform::CommandTable& table) {
  register_store_commands(table);
  register_export_command(table);
}

}  // namespace korvane::services
