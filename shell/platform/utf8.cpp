#include "shell/platform/utf8.hpp"

namespace korvane::platform {
namespace {

/// Looks at the sequence starting at `s[i]`: returns how many bytes it takes
/// and sets `valid`. An invalid sequence takes its maximal valid prefix (at
/// least one byte), per the well-formed byte table.
std::size_t next_sequence(std::string_view s, std::size_t i, bool& valid) {
  auto c = static_cast<unsigned char>(s[i]);
  valid = true;
  if (c < 0x80) return 1;
  std::size_t len = 0;
  unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  if (c >= 0xC2 && c <= 0xDF) len = 2;
  else if (c == 0xE0) len = 3, lo = 0xA0;
  else if (c >= 0xE1 && c <= 0xEC) len = 3;
  else if (c == 0xED) len = 3, hi = 0x9F;
  else if (c >= 0xEE && c <= 0xEF) len = 3;
  else if (c == 0xF0) len = 4, lo = 0x90;
  else if (c >= 0xF1 && c <= 0xF3) len = 4;
  else if (c == 0xF4) len = 4, hi = 0x8F;
  if (len == 0) {
    valid = false;
    return 1;
  }
  std::size_t k = 1;
  for (; k < len && i + k < s.size(); ++k) {
    auto cc = static_cast<unsigned char>(s[i + k]);
    bool ok = k == 1 ? (cc >= lo && cc <= hi) : (cc >= 0x80 && cc <= 0xBF);
    if (!ok) break;
  }
  valid = k == len;
  return k;
}

}  // namespace

bool is_valid_utf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    bool valid;
    i += next_sequence(s, i, valid);
    if (!valid) return false;
  }
  return true;
}

std::string utf8_lossy(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    bool valid;
    std::size_t n = next_sequence(s, i, valid);
    if (valid) out.append(s.substr(i, n));
    else out.append("\xEF\xBF\xBD");
    i += n;
  }
  return out;
}

}  // namespace korvane::platform
