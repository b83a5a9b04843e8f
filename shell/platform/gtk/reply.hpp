// Answering the page's promise for one call.
#pragma once

#include "shell/platform/invoke.hpp"
#include "shell/platform/gtk/compat.hpp"

#include <memory>

namespace korvane::platform::gtk {

/// A sink that answers `reply` exactly once, on the main thread, whichever
/// thread resolves it; dropped unanswered, it rejects the call.
std::shared_ptr<InvokeReplySink> make_reply_sink(WebKitScriptMessageReply* reply, JSCContext* context);

}  // namespace korvane::platform::gtk
