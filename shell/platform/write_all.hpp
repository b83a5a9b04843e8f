// Writing a whole buffer to a descriptor.
#pragma once

#include <string_view>

namespace korvane::platform {

/// Writes all of `data` to `fd`, retrying interrupted and partial writes.
/// A closed reader gives EPIPE rather than killing the process. Returns 0 or an errno.
int write_all(int fd, std::string_view data);

/// Writes `text` and a line feed to standard error in one write, so lines of
/// different threads never mix.
void write_stderr_line(std::string_view text);

}  // namespace korvane::platform
