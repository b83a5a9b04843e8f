// The release key compiled into this build: Base64 of the maker's minisign
// public-key file, one line of 152 characters. The update check accepts only
// downloads signed with its secret half.
#pragma once

#include <string_view>

namespace korvane::updates {

/// The compiled-in key (CMake setting KORVANE_UPDATE_PUBLIC_KEY_FILE, by
/// default updates/release-key.pub).
std::string_view release_public_key();

}  // namespace korvane::updates
