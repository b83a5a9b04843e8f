#include "shell/platform/open_pattern.hpp"

#include <gtest/gtest.h>

namespace korvane::platform {
namespace {

TEST(OpenPattern, AllowsMailPhoneAndWebAddressesOnly) {
  struct Case {
    std::string_view url;
    bool opens;
  } cases[] = {
      {"https://t.me/durov/123", true},
      {"http://example.com", true},
      {"mailto:someone@example.com", true},
      {"tel:+100", false},  // "+" is not a word character
      {"tel:0123", true},
      {"https://a", false},  // a word character and then at least one more
      {"https://ab", true},
      {"https://a\n", false},
      {"https:///etc/passwd", false},
      {"https://", false},
      {"", false},
      {"/usr/bin/xterm", false},
      {"file:///home/u/AppData/Roaming/Korvane/panic.log", false},
      {"javascript:alert(1)", false},
      {"HTTPS://t.me/x", false},  // the pattern is case-sensitive
      {" https://t.me/x", false},
      {"ftp://host/file", false},
  };
  for (const auto& c : cases) EXPECT_EQ(matches_open_pattern(c.url), c.opens) << c.url;
}

}  // namespace
}  // namespace korvane::platform
