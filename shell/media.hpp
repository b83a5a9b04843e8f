// The media folder and the two ways the page reads from it: the private
// `korvane-media` scheme and the local-file scheme behind the page's media
// sources. Both are read-only and never leave their folders.
#pragma once

#include "shell/app_dir.hpp"
#include "shell/platform/scheme.hpp"

#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace korvane::shell {

using platform::SchemeResponse;

/// <application data directory>/media; resolved afresh, never created.
std::filesystem::path media_dir(const EnvLookup& env = process_env);

/// Percent-decoding that keeps a "%" not followed by two hex digits as it is.
std::string percent_decode(std::string_view text);

/// Content type by the lower-cased end of the path (png, webp, gif, mp4; else jpeg).
std::string_view media_content_type(std::string_view relative_path);

/// Whether `path` lies inside `folder` (component by component, the folder itself
/// included). Both must already be canonical.
bool path_within(const std::filesystem::path& path, const std::filesystem::path& folder);

/// Serves one `korvane-media://<relative path>` request from `folder`:
/// 200 with the file, 403 when the path cannot be resolved or leaves the
/// folder, 404 when the resolved path cannot be read as a file. A `range`
/// header asks for a part (206, or 416 when it starts past the end). The file
/// is answered as an open descriptor to stream from, never read here.
SchemeResponse serve_media_request(std::string_view url, const std::filesystem::path& folder,
                                   std::string_view range = {});

/// The folders the local-file scheme may serve from: `patterns` ("<folder>/**",
/// optionally starting with $HOME) with $HOME expanded, plus the current media
/// folder when the environment moved the application data directory.
std::vector<std::filesystem::path> local_file_roots(std::span<const std::string_view> patterns,
                                                    const EnvLookup& env = process_env);

/// Content type of a local file served to the page, by extension.
std::string_view local_file_content_type(std::string_view path);

/// Serves one `korvane-file://<absolute path>` request: 200 with the file when
/// it resolves to a regular file strictly inside one of `roots`; 403 otherwise
/// (no such file, outside every root, links pointing out); 404 when unreadable.
/// `range` and the streamed answer as for the media scheme.
SchemeResponse serve_local_file_request(std::string_view url,
                                        const std::vector<std::filesystem::path>& roots,
                                        std::string_view range = {});

}  // namespace korvane::shell
