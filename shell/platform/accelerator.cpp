/*
 * Parses accelerator text such as "CmdOrCtrl+Shift+N" from left to right. Each piece before a "+"
 * must be a known modifier and sets its flag. What remains after the last modifier is the key. Any
 * failure returns one refusal that quotes the whole input.
 */
#include "shell/platform/accelerator.hpp"

namespace korvane::platform {

Result<Accelerator> parse_accelerator(std::string_view text) {
  auto refuse = [&] {
    return Result<Accelerator>::failure("cannot parse the accelerator \"" + std::string(text) + "\"");
  };
  Accelerator out;
  std::string_view rest = text;
  for (;;) {
    auto plus = rest.find('+');
    // Stops at the last piece. A "+" at the very end also stops the loop, so in "Ctrl++" the
    // second "+" is left as the key.
    if (plus == std::string_view::npos || plus == rest.size() - 1) break;
    std::string_view mod = rest.substr(0, plus);
    if (mod == "CmdOrCtrl" || mod == "CommandOrControl" || mod == "Ctrl" || mod == "Control") out.primary = true;
    else if (mod == "Shift") out.shift = true;
    else if (mod == "Alt") out.alt = true;
    else return refuse();
    rest.remove_prefix(plus + 1);
  }
  // A "+" left over can only be the key itself ("Ctrl++"); "Ctrl+" lacks one.
  if (rest.empty() || (rest.size() > 1 && rest.find('+') != std::string_view::npos)) return refuse();
  out.key = std::string(rest);
  // Only a single A–Z letter is lower-cased, so "Shift+N" gives key "n", while "F5" or "Tab" stay
  // as written.
  if (out.key.size() == 1 && out.key[0] >= 'A' && out.key[0] <= 'Z') out.key[0] = static_cast<char>(out.key[0] - 'A' + 'a');
  return out;
}

}  // namespace korvane::platform
