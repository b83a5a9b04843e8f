/*
 * Tests parse_semver and the ordering and equality of Semver. The helper v parses a version and,
 * on failure, records it and returns a default Semver. The tests check a strictly ascending list,
 * cases that must compare equal, and texts that must be refused.
 */
#include "updates/semver.hpp"

#include <gtest/gtest.h>

namespace korvane::updates {
namespace {

Semver v(const char* text) {
  auto parsed = parse_semver(text);
  EXPECT_TRUE(parsed) << text;
  return parsed.value_or(Semver{});
}

TEST(Semver, OrdersByPrecedence) {
  // Each version ranks below the next.
  const char* ascending[] = {
      "0.9.9",         "1.0.0-alpha",  "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta",
      "1.0.0-beta.2",  "1.0.0-beta.11", "1.0.0-rc.1",   "1.0.0",            "1.5.2",
      "1.5.3",         "1.9.10",       "1.10.0",        "2.0.0",            "18446744073709551615.0.0",
  };
  // Compares each adjacent pair with both < and >, so the two operators must agree. The list shows
  // that numeric identifiers compare as numbers (beta.2 < beta.11, 1.9.10 < 1.10.0), that a
  // prerelease ranks below its release, and that the uint64 maximum parses as a major version.
  for (std::size_t i = 0; i + 1 < std::size(ascending); ++i) {
    EXPECT_LT(v(ascending[i]), v(ascending[i + 1])) << ascending[i] << " < " << ascending[i + 1];
    EXPECT_GT(v(ascending[i + 1]), v(ascending[i])) << ascending[i + 1] << " > " << ascending[i];
  }
}

TEST(Semver, EqualVersionsIgnoreBuildMetadataAndALeadingV) {
  EXPECT_EQ(v("1.5.2"), v("1.5.2"));
  EXPECT_EQ(v("1.5.2"), v("v1.5.2"));
  EXPECT_EQ(v("1.5.2+build.7"), v("1.5.2"));
  EXPECT_EQ(v("1.5.2-rc.1+a"), v("1.5.2-rc.1+b"));
}

TEST(Semver, RefusesMalformedTexts) {
  // Refused texts include leading zeros, empty or underscore identifiers, surrounding spaces, an
  // empty build tag, and a major version above the uint64 maximum.
  for (const char* text : {"", "1", "1.5", "1.5.2.0", "01.5.2", "1.05.2", "1.5.x", "1.5.2-", "1.5.2-rc..1",
                           "1.5.2-01", "1.5.2+", "1.5.2 ", " 1.5.2", "-1.5.2", "1.5.2-rc_1",
                           "99999999999999999999.0.0"}) {
    EXPECT_FALSE(parse_semver(text)) << '"' << text << '"';
  }
}

}  // namespace
}  // namespace korvane::updates
