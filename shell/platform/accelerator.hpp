// Menu accelerators written as "CmdOrCtrl+Shift+N".
#pragma once

#include "shell/platform/result.hpp"

#include <string>
#include <string_view>

namespace korvane::platform {

struct Accelerator {
  bool primary = false;  ///< Ctrl here (Cmd on a Mac)
  bool shift = false;
  bool alt = false;
  std::string key;  ///< a key name; a single letter is lower-cased
};

/// Reads "<modifier>+...+<key>". Modifiers: CmdOrCtrl, CommandOrControl, Ctrl,
/// Control, Shift, Alt. A last "+" is the key itself ("Ctrl++"). Fails on an
/// unknown modifier or a missing key, with the text naming the accelerator.
Result<Accelerator> parse_accelerator(std::string_view text);

}  // namespace korvane::platform
