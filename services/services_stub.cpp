// Temporary: replaced by the store relay and CSV export.
#include "services/services.hpp"
namespace korvane::services {
void register_commands(platform::CommandTable&) {}
}  // namespace korvane::services
