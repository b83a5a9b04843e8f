// What a scheme answer hands the web view: its body, or the bytes of the file
// part it streams.
#pragma once

#include "shell/platform/scheme.hpp"

#include <unistd.h>

#include <cerrno>
#include <string>

namespace korvane::testing {

/// The answer's bytes; a streamed file part is read as the backend would.
inline std::string body_of(const platform::SchemeResponse& answer) {
  if (!answer.file) return answer.body;
  std::string out(answer.file->length, '\0');
  std::size_t got = 0;
  while (got < out.size()) {
    ssize_t n = ::pread(answer.file->fd.get(), out.data() + got, out.size() - got,
                        static_cast<off_t>(answer.file->offset + got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  out.resize(got);
  return out;
}

}  // namespace korvane::testing
