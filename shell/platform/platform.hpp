// The web-view application shell layer: the one interface the rest of Korvane
// sees of windows, the event loop, page calls, events, dialogs and tasks.
// Nothing outside shell/platform/gtk/ includes GTK or WebKit headers; parts
// above this layer are tested against test doubles of these interfaces.
//
// This header gathers the layer's public surface; each concern has its own.
#pragma once

#include "shell/platform/app.hpp"
#include "shell/platform/args.hpp"
#include "shell/platform/commands.hpp"
#include "shell/platform/dialogs.hpp"
#include "shell/platform/invoke.hpp"
#include "shell/platform/menu.hpp"
#include "shell/platform/notifications.hpp"
#include "shell/platform/result.hpp"
