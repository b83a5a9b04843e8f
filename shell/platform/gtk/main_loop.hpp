// Handing work to the GTK main loop.
#pragma once

#include <functional>

namespace korvane::platform::gtk {

/// Queues `task` to run once on the main loop; callable from any thread.
void post_to_main(std::function<void()> task);

}  // namespace korvane::platform::gtk
