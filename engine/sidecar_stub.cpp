// Temporary: replaced by the process manager and relay.
#include "engine/sidecar.hpp"
namespace korvane::engine {
void start_sidecar(platform::App&) {}
void register_commands(platform::CommandTable&) {}
}  // namespace korvane::engine
