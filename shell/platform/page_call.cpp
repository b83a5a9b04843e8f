/*
 * Turns a posted message text into a command name and an object of arguments, or into the error
 * text sent back to the page.
 */
#include "shell/platform/page_call.hpp"

namespace korvane::platform {

Result<PageCall> parse_page_call(std::string_view message_text) {
  // With exceptions off, malformed text yields a discarded value, which fails the object check
  // below.
  Json message = Json::parse(message_text, nullptr, false);
  auto cmd = message.is_object() ? message.find("cmd") : message.end();
  if (!message.is_object() || cmd == message.end() || !cmd->is_string()) {
    return Result<PageCall>::failure("invalid call: expected {cmd, args}");
  }
  PageCall call{cmd->get<std::string>(), Json::object()};
  if (auto args = message.find("args"); args != message.end()) call.args = std::move(*args);
  if (!call.args.is_object()) {
    return Result<PageCall>::failure("invalid args for command " + call.cmd + ": expected an object");
  }
  return call;
}

}  // namespace korvane::platform
