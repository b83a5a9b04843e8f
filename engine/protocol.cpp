/*
 * Builds request lines, trims Unicode white space, and classifies engine output lines as progress
 * notices, replies, or lines to ignore.
 */
#include "engine/protocol.hpp"

#include <cstdint>

namespace korvane::engine {

Result<std::string> build_request_line(std::uint64_t id, std::string_view op,
                                       std::vector<RequestMember> members) {
  try {
    Json request = Json::object();
    // Members are copied first and id and op written last, so a member named "id" or "op" is
    // overwritten.
    for (const auto& member : members) request[std::string(member.key)] = *member.value;
    request["id"] = id;
    request["op"] = op;
    // dump throws on text that is not valid UTF-8; the catch turns that into a failure carrying
    // the library's message.
    std::string line = request.dump();
    line += '\n';
    return line;
  } catch (const Json::exception& e) {
    return Result<std::string>::failure(e.what());
  }
}

// ---------------------------------------------------------------------------
// Trimming

namespace {

// Length of the Unicode white-space character that starts `s`, or 0.
std::size_t leading_space(std::string_view s) {
  auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  if (s.empty()) return 0;
  unsigned char c = b(0);
  // ASCII space plus tab through carriage return, bytes 0x09..0x0D.
  if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return 1;
  // U+0085 and U+00A0, encoded as C2 85 and C2 A0.
  if (s.size() >= 2 && c == 0xC2 && (b(1) == 0x85 || b(1) == 0xA0)) return 2;
  if (s.size() >= 3) {
    unsigned char c1 = b(1), c2 = b(2);
    if (c == 0xE1 && c1 == 0x9A && c2 == 0x80) return 3;                       // U+1680
    if (c == 0xE2 && c1 == 0x80 && ((c2 >= 0x80 && c2 <= 0x8A) || c2 == 0xA8 || c2 == 0xA9 || c2 == 0xAF))
      return 3;                                                                 // U+2000..200A, 2028, 2029, 202F
    if (c == 0xE2 && c1 == 0x81 && c2 == 0x9F) return 3;                       // U+205F
    if (c == 0xE3 && c1 == 0x80 && c2 == 0x80) return 3;                       // U+3000
  }
  return 0;
}

// Length of the Unicode white-space character that ends `s`, or 0.
std::size_t trailing_space(std::string_view s) {
  if (s.empty()) return 0;
  // Each probe must match a white-space character of exactly the tail's length, so a character
  // that starts the tail but does not end the text is not counted: for text ending " a", the
  // 2-byte probe returns 1, not 2, and nothing is trimmed.
  if (leading_space(s.substr(s.size() - 1)) == 1) return 1;
  if (s.size() >= 2 && leading_space(s.substr(s.size() - 2)) == 2) return 2;
  if (s.size() >= 3 && leading_space(s.substr(s.size() - 3)) == 3) return 3;
  return 0;
}

}  // namespace

std::string_view trim_unicode_space(std::string_view text) {
  while (std::size_t n = leading_space(text)) text.remove_prefix(n);
  while (std::size_t n = trailing_space(text)) text.remove_suffix(n);
  return text;
}

// ---------------------------------------------------------------------------
// Classifying output lines

EngineLine classify_line(std::string_view raw) {
  EngineLine line;
  // Trimming only removes well-formed white space, so a line that is not
  // UTF-8 still fails to parse below.
  const std::string_view text = trim_unicode_space(raw);
  if (text.empty()) return line;
  // Parsing without exceptions yields a discarded value on bad input, which is not an object and
  // so is ignored; ordered_json keeps the engine's member order.
  const auto value = nlohmann::ordered_json::parse(text, nullptr, false);
  if (!value.is_object()) return line;  // not JSON at all, or not an object

  // Progress is tested first, so a line with both progress and id is a notice, not a reply.
  if (auto progress = value.find("progress"); progress != value.end()) {
    line.kind = EngineLine::Kind::Progress;
    line.progress = progress->dump();
    return line;
  }
  auto id = value.find("id");
  // Negative, fractional or text ids make the line ignored.
  if (id == value.end() || !id->is_number_unsigned()) return line;
  line.kind = EngineLine::Kind::Reply;
  line.id = id->get<std::uint64_t>();
  auto ok = value.find("ok");
  // Anything but boolean true, such as 1 or "true", counts as a failure reply.
  line.ok = ok != value.end() && ok->is_boolean() && ok->get<bool>();
  if (line.ok) {
    auto result = value.find("result");
    line.result = result == value.end() ? "null" : result->dump();
  } else {
    auto error = value.find("error");
    // A missing or non-text error becomes "sidecar error".
    line.error = error != value.end() && error->is_string() ? error->get<std::string>() : "sidecar error";
  }
  return line;
}

}  // namespace korvane::engine
