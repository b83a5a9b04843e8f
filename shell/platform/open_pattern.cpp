#include "shell/platform/open_pattern.hpp"

namespace korvane::platform {
namespace {
bool is_word(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}
}  // namespace

bool matches_open_pattern(std::string_view url) {
  for (std::string_view prefix : {"mailto:", "tel:", "http://", "https://"}) {
    if (!url.starts_with(prefix)) continue;
    std::string_view rest = url.substr(prefix.size());
    // \w+ followed by .+ : one word character, then at least one more
    // character that is not a line feed (the word run can always give back
    // all but its first character to the trailing ".+").
    return rest.size() >= 2 && is_word(rest[0]) && rest[1] != '\n';
  }
  return false;
}

}  // namespace korvane::platform
