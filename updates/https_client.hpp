// HTTPS requests for the updater (libcurl). Only https:// addresses are
// fetched, redirects included; certificates are checked against the system's
// authorities plus, when given, one extra authority file.
#pragma once

#include "shell/platform/result.hpp"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace korvane::updates {

/// A transfer slower than `min_rate` bytes per second, averaged over `rate_window`, is ended
/// (a drip that would hold the updater for ever).
inline constexpr long kMinRate = 1024;
inline constexpr std::chrono::seconds kRateWindow{30};
/// The cap of a download whose size the manifest does not state.
inline constexpr std::uint64_t kDefaultMaxDownload = 512ull * 1024 * 1024;

struct HttpsOptions {
  /// An additional certificate authority (PEM file) trusted besides the system's.
  std::optional<std::filesystem::path> extra_ca_file;
  long min_rate = kMinRate;
  std::chrono::seconds rate_window = kRateWindow;
};

/// Called after every received chunk with its size and the announced length.
using ChunkCallback = std::function<void(std::size_t chunk, std::optional<std::uint64_t> total)>;

class HttpsClient {
public:
  explicit HttpsClient(HttpsOptions options = {});

  /// GETs a small text (at most 1 MiB); the body, or the failure text.
  platform::Result<std::string> fetch_text(const std::string& url) const;

  /// GETs `url` into the file `to` (created or truncated), reporting each chunk.
  /// A status outside 200–299 fails with "Download request failed with status: <status>";
  /// more than `max_bytes`, announced or received, fails with "the download is larger than
  /// <n> bytes" as soon as it shows. On any failure `to` is removed.
  platform::Result<void> download(const std::string& url, const std::filesystem::path& to,
                                  const ChunkCallback& on_chunk,
                                  std::uint64_t max_bytes = kDefaultMaxDownload) const;

private:
  platform::Result<void> download_into(const std::string& url, const std::filesystem::path& to,
                                       const ChunkCallback& on_chunk, std::uint64_t max_bytes) const;

  HttpsOptions options_;
};

}  // namespace korvane::updates
