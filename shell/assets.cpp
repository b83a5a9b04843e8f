/*
 * Resolves a request path against a table of brotli-compressed UI files and turns the match into a
 * decompressed body with a content type. serve_asset is the entry point: find_asset tries the path
 * and a few fallbacks, brotli_decompress inflates the stored bytes, and asset_content_type picks
 * the type from the matched key. A failed lookup or a failed decode both come back as an empty
 * optional.
 */
#include "shell/assets.hpp"

#include <brotli/decode.h>

namespace korvane::shell {

const Asset* find_asset(std::span<const Asset> table, std::string_view path) {
  auto find = [&](std::string_view key) -> const Asset* {
    for (const auto& asset : table) {
      if (asset.key == key) return &asset;
    }
    return nullptr;
  };
  std::string p(path);
  // Keys start with "/", so "app" is looked up as "/app".
  if (!p.starts_with('/')) p.insert(p.begin(), '/');
  // Example: "/docs/" gives folder "/docs", so the third candidate is "/docs/index.html" and not
  // "/docs//index.html".
  std::string folder = p.ends_with('/') ? p.substr(0, p.size() - 1) : p;
  // The first candidate found wins, and the last one sends any unknown path to the root document.
  for (const std::string& key : {p, p + ".html", folder + "/index.html", std::string("/index.html")}) {
    if (auto* asset = find(key)) return asset;
  }
  return nullptr;
}

std::string_view asset_content_type(std::string_view key) {
  // The UI build emits a document and a script today; the other rows keep a
  // stylesheet, font or picture working should the build ever emit one (the
  // web view refuses stylesheets served as untyped data).
  struct Row {
    std::string_view ext, type;
  };
  static constexpr Row kTypes[] = {
      {".html", "text/html"},      {".js", "text/javascript"}, {".mjs", "text/javascript"},
      {".css", "text/css"},        {".svg", "image/svg+xml"},  {".png", "image/png"},
      {".woff2", "font/woff2"},    {".json", "application/json"},
  };
  for (const auto& row : kTypes) {
    if (key.ends_with(row.ext)) return row.type;
  }
  return "application/octet-stream";
}

std::optional<std::string> brotli_decompress(std::span<const unsigned char> data) {
  BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (!state) return std::nullopt;
  std::string out;
  size_t available_in = data.size();
  const uint8_t* next_in = data.data();
  BrotliDecoderResult result;
  // Each pass decodes into a 64 KiB stack buffer and appends what was produced; the loop repeats
  // only while the decoder reports that its output space ran out.
  do {
    char buffer[64 * 1024];
    size_t available_out = sizeof buffer;
    auto* next_out = reinterpret_cast<uint8_t*>(buffer);
    result = BrotliDecoderDecompressStream(state, &available_in, &next_in, &available_out,
                                           &next_out, nullptr);
    out.append(buffer, sizeof buffer - available_out);
  } while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT);
  BrotliDecoderDestroyInstance(state);
  // Truncated input stops with a result other than success, and bytes left after the end of the
  // stream keep available_in above zero; both count as corrupt.
  if (result != BROTLI_DECODER_RESULT_SUCCESS || available_in != 0) return std::nullopt;
  return out;
}

std::optional<ServedAsset> serve_asset(std::span<const Asset> table, std::string_view path) {
  const Asset* asset = find_asset(table, path);
  if (!asset) return std::nullopt;
  auto body = brotli_decompress(asset->data);
  if (!body) return std::nullopt;
  // The type comes from the matched key, so a fallback to "/index.html" is still served as
  // text/html.
  return ServedAsset{std::string(asset->key), std::string(asset_content_type(asset->key)),
                     std::move(*body)};
}

}  // namespace korvane::shell
