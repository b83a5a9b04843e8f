// The update manifest ("latest.json") on the update host:
//   {"version": "1.5.3", "notes": "…", "pub_date": "2026-12-01T10:00:00Z",
//    "platforms": {"linux-x86_64": {"url": "https://…", "signature": "<Base64 of the .minisig file>"}}}
// Notes and date are not used; a date that is present must be an RFC 3339 date-time.
#pragma once

#include "shell/platform/result.hpp"
#include "updates/semver.hpp"

#include <string>
#include <string_view>

namespace korvane::updates {

/// What one platform's entry of the manifest offers.
struct UpdateDescriptor {
  std::string version;
  Semver semver;
  std::string url;
  std::string signature;
};

/// The manifest's offer for `target`, or the failure text.
platform::Result<UpdateDescriptor> parse_manifest(std::string_view text, std::string_view target);

/// Whether `text` is an RFC 3339 date-time ("2026-12-01T10:00:00Z", "…+02:00").
bool is_rfc3339(std::string_view text);

}  // namespace korvane::updates
