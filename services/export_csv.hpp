// Saving an export the page has built to a file the user picks:
// `export_csv {content, suggestedName?, format?}`, where `format` ("csv" by
// default, "gexf" or "jsonl") picks the save dialog's file filter.
#pragma once

#include "shell/platform/platform.hpp"

#include <filesystem>
#include <string>
#include <string_view>

namespace korvane::services {

/// Writes `content` byte for byte to `path` (created or truncated) and returns
/// the command's result: {"status":"saved","path":...} or
/// {"status":"error","message":<system text>}.
platform::Json write_export(const std::filesystem::path& path, std::string_view content);

}  // namespace korvane::services
