/*
 * Keeps per-event sets of listener ids for one window and builds the script that delivers an event
 * to those ids. listen hands out ids from a counter that clear() does not reset. As a result, ids
 * from an old document never collide with new ones.
 */
#include "shell/platform/event_registry.hpp"

#include <nlohmann/json.hpp>

namespace korvane::platform {

long long EventRegistry::listen(std::string_view event) {
  long long id = next_id_++;
  auto it = listeners_.find(event);
  // The first listener for an event creates its empty set.
  if (it == listeners_.end()) it = listeners_.emplace(std::string(event), std::set<long long>{}).first;
  it->second.insert(id);
  return id;
}

void EventRegistry::unlisten(std::string_view event, long long id) {
  auto it = listeners_.find(event);
  if (it == listeners_.end()) return;
  it->second.erase(id);
  // An event whose last listener leaves is dropped, so ids() and the map never hold empty sets.
  if (it->second.empty()) listeners_.erase(it);
}

std::vector<long long> EventRegistry::ids(std::string_view event) const {
  auto it = listeners_.find(event);
  if (it == listeners_.end()) return {};
  return {it->second.begin(), it->second.end()};
}

std::string dispatch_script(std::string_view event, const std::vector<long long>& ids,
                            std::string_view payload_json) {
  // No listeners means no script, so the caller can skip evaluating anything.
  if (ids.empty()) return {};
  std::string list;
  for (long long id : ids) list += (list.empty() ? "" : ",") + std::to_string(id);
  // Dumping the name as a JSON string quotes and escapes it for the script. Invalid UTF-8 is
  // replaced instead of throwing.
  std::string name = nlohmann::json(event).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  // The payload is spliced in unchanged, so it must already be valid JSON text. For ids {1,3} the
  // list is "1,3". The script does nothing if the page bridge is absent.
  return "(function(){var i=window.__KORVANE_IPC__;if(!i)return;var e=" + name + ",p=" +
         std::string(payload_json) + ";[" + list + "].forEach(function(id){i.__dispatch(e,id,p)})})()";
}

}  // namespace korvane::platform
