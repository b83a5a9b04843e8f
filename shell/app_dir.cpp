#include "shell/app_dir.hpp"

#include <cstdlib>

namespace korvane::shell {

std::optional<std::string> process_env(const char* name) {
  if (const char* value = std::getenv(name)) return std::string(value);
  return std::nullopt;
}

bool is_valid_utf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    size_t len;
    char32_t cp;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      len = 2, cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      len = 3, cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      len = 4, cp = c & 0x07;
    } else {
      return false;
    }
    if (i + len > s.size()) return false;
    for (size_t k = 1; k < len; ++k) {
      auto cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += len;
  }
  return true;
}

std::filesystem::path app_data_dir(const EnvLookup& env) {
  auto unicode = [&](const char* name) -> std::optional<std::string> {
    auto value = env(name);
    if (value && is_valid_utf8(*value)) return value;
    return std::nullopt;
  };
  if (auto dir = unicode("KORVANE_APP_DIR")) return std::filesystem::path(*dir);
  if (auto appdata = unicode("APPDATA")) return std::filesystem::path(*appdata) / "Korvane";
  std::string home = unicode("HOME").value_or("");
  return std::filesystem::path(home) / "AppData" / "Roaming" / "Korvane";
}

}  // namespace korvane::shell
