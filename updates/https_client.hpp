// HTTPS requests for the updater (libcurl). Only https:// addresses are
// fetched, redirects included; certificates are checked against the system's
// authorities plus, when given, one extra authority file.
#pragma once

#include "shell/platform/result.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace korvane::updates {

struct HttpsOptions {
  /// An additional certificate authority (PEM file) trusted besides the system's.
  std::optional<std::filesystem::path> extra_ca_file;
};

/// Called after every received chunk with its size and the announced length.
using ChunkCallback = std::function<void(std::size_t chunk, std::optional<std::uint64_t> total)>;

class HttpsClient {
public:
  explicit HttpsClient(HttpsOptions options = {});

  /// GETs a small text (at most 1 MiB); the body, or the failure text.
  platform::Result<std::string> fetch_text(const std::string& url) const;

  /// GETs `url` into the file `to` (created or truncated), reporting each chunk.
  /// A status outside 200–299 fails with "Download request failed with status: <status>".
  std::optional<std::string> download(const std::string& url, const std::filesystem::path& to,
                                      const ChunkCallback& on_chunk) const;

private:
  HttpsOptions options_;
};

}  // namespace korvane::updates
