// Private URI schemes: the request the page makes and the answer it gets.
#pragma once

#include "shell/platform/unique_fd.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace korvane::platform {

/// One request of a private scheme.
struct SchemeRequest {
  std::string uri;    ///< the full request URI
  std::string range;  ///< the request's Range header; "" when it has none
};

/// A part of an open file, answered by streaming it: the backend reads it in
/// pieces as the web view consumes it, never as one buffer.
struct FileSlice {
  UniqueFd fd;
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
};

/// One answer of a private URI scheme: `body`, or the bytes of `file` when set.
struct SchemeResponse {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::optional<FileSlice> file;
};

/// Answers one request of a private scheme. Runs on a task-pool thread, so it
/// may touch the disk; it must not touch widgets.
using SchemeHandler = std::function<SchemeResponse(const SchemeRequest& request)>;

/// A private scheme and its handler.
struct SchemeEntry {
  std::string name;
  SchemeHandler handler;
};

}  // namespace korvane::platform
