// Alerts on the desktop: the engine's `alert` notices become desktop
// notifications, and a click on one opens that post in the page.
#pragma once

#include "shell/platform/platform.hpp"

#include <optional>
#include <string_view>

namespace korvane::app {

/// The notification for one progress notice's JSON text, when it is a
/// well-formed `alert`: titled with the channel's title (its handle when it
/// has none), the excerpt as body, and {handle, raw_id} as target.
std::optional<platform::Notification> alert_notification(std::string_view progress_json);

/// Attaches the notice observer that shows each alert notice on the desktop.
void watch_alerts(platform::App& app);

/// A clicked alert notification: sends the page `alert:open` with the
/// target's {handle, raw_id}. A target that is not one is ignored.
void open_alert(platform::App& app, std::string_view target);

}  // namespace korvane::app
