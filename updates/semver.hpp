// Semantic versions (major.minor.patch[-pre][+build]) and their precedence.
#pragma once

#include <compare>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::updates {

struct Semver {
  unsigned long long major = 0, minor = 0, patch = 0;
  /// Pre-release identifiers ("rc", "1" of "-rc.1"); empty for a release.
  std::vector<std::string> pre;

  /// Precedence order; build metadata plays no part.
  friend std::strong_ordering operator<=>(const Semver& a, const Semver& b);
  friend bool operator==(const Semver& a, const Semver& b) { return (a <=> b) == 0; }
};

/// Parses a version text; a leading "v" is allowed. Nothing for anything malformed.
std::optional<Semver> parse_semver(std::string_view text);

}  // namespace korvane::updates
