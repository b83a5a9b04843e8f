// The page's event registrations in one window, and the script that delivers
// an event to them.
#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::platform {

class EventRegistry {
public:
  /// Registers a listener for `event`; returns its id (never reused).
  long long listen(std::string_view event);
  /// Removes a registration; unknown ones are ignored.
  void unlisten(std::string_view event, long long id);
  /// The registration ids for `event`, in increasing order.
  std::vector<long long> ids(std::string_view event) const;
  /// A new document starts without registrations.
  void clear() { listeners_.clear(); }

private:
  std::map<std::string, std::set<long long>, std::less<>> listeners_;
  long long next_id_ = 1;
};

/// The script that hands `payload_json` to each registration in `ids` through
/// window.__KORVANE_IPC__.__dispatch; empty when `ids` is empty.
std::string dispatch_script(std::string_view event, const std::vector<long long>& ids,
                            std::string_view payload_json);

}  // namespace korvane::platform
