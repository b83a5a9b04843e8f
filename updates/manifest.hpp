// The update manifest ("latest.json") on the update host:
//   {"version": "1.5.3", "notes": "…", "pub_date": "2026-12-01T10:00:00Z",
//    "platforms": {"linux-x86_64": {"url": "https://…", "signature": "<Base64 of the .minisig file>",
//                                   "size": <bytes of the download>}}}
// Notes and date are not used; a date that is present must be an RFC 3339 date-time.
// `size` (written by `make package`) caps the download; an entry without one is
// capped at kDefaultMaxDownload (docs/updates.md).
#pragma once

#include "shell/platform/result.hpp"
#include "updates/semver.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvane::updates {

/// What one platform's entry of the manifest offers.
struct UpdateDescriptor {
  std::string version;
  Semver semver;
  std::string url;
  std::string signature;
  /// The download's size in bytes, when the manifest states it.
  std::optional<std::uint64_t> size;
};

/// The manifest's offer for `target`, or the failure text.
platform::Result<UpdateDescriptor> parse_manifest(std::string_view text, std::string_view target);

/// Whether `text` is an RFC 3339 date-time ("2026-12-01T10:00:00Z", "…+02:00").
bool is_rfc3339(std::string_view text);

}  // namespace korvane::updates
