// A look at the engine's progress notices on their way to the page.
#pragma once

#include <functional>
#include <string_view>

namespace korvane::engine {

/// Managed state of the App: when attached, the engine's output reader calls
/// `on_notice` with the JSON text of every progress notice (on the reader's
/// thread) before sending it to the page as `telethon:progress`.
struct NoticeObserver {
  std::function<void(std::string_view progress_json)> on_notice;
};

}  // namespace korvane::engine
