/*
 * Returns the key text the build defines as KORVANE_UPDATE_PUBLIC_KEY.
 */
#include "updates/release_key.hpp"

namespace korvane::updates {

std::string_view release_public_key() { return KORVANE_UPDATE_PUBLIC_KEY; }

}  // namespace korvane::updates
