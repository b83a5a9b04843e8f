// The web UI compiled into the program, brotli-compressed, and its lookup.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace korvane::shell {

/// One file of the web UI.
struct Asset {
  std::string_view key;                  // path in the app origin, starting with "/"
  std::span<const unsigned char> data;   // brotli-compressed contents
};

/// The generated table (see tools/gen-assets.mjs).
std::span<const Asset> asset_table();
/// "'sha256-<base64>'" of every script, for a content security policy.
std::span<const std::string_view> script_hashes();

/// A served asset: decompressed bytes and their content type.
struct ServedAsset {
  std::string key;
  std::string content_type;
  std::string body;
};

/// Finds the entry for `path`: the path itself, then path + ".html", then
/// path + "/index.html", then "/index.html". Nothing only when the table lacks
/// the document too.
const Asset* find_asset(std::span<const Asset> table, std::string_view path);

/// ".html" as a document, ".js" as a script, a few web types by extension,
/// anything else as binary data.
std::string_view asset_content_type(std::string_view key);

/// Decompresses brotli data; nothing when the data is corrupt.
std::optional<std::string> brotli_decompress(std::span<const unsigned char> data);

/// Looks up and decompresses; nothing when no entry matches or it is corrupt.
std::optional<ServedAsset> serve_asset(std::span<const Asset> table, std::string_view path);

}  // namespace korvane::shell
