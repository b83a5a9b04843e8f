// Installing a downloaded update: the archive (a .tar.gz of one top folder
// holding the installation tree) is unpacked beside the running tree and
// swapped in with one rename; the previous tree stays as "<tree>.previous".
#pragma once

#include "shell/platform/result.hpp"
#include "updates/semver.hpp"

#include <filesystem>
#include <string>
#include <string_view>

namespace korvane::updates {

/// The file at the root of every packaged tree:
///   {"version": "1.5.2", "form": "archive"}   (or "form": "deb" in the Debian package)
/// Only trees of the "archive" form replace themselves.
inline constexpr std::string_view kTreeMarker = "korvane-tree.json";

struct TreeMarker {
  std::string version;
  std::string form;
};

/// Reads the marker of the tree at `tree`.
platform::Result<TreeMarker> read_tree_marker(const std::filesystem::path& tree);

/// Installs `archive` (already verified) as version `version` in place of the
/// tree at `install_dir`. Fails with the text the user sees; on failure the
/// installed tree is left as it was.
platform::Result<void> install_archive(const std::filesystem::path& archive,
                                       const std::filesystem::path& install_dir,
                                       const Semver& version);

}  // namespace korvane::updates
