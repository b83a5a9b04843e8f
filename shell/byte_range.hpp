// The single byte range of an HTTP Range header, as media elements send it
// when they seek.
#pragma once

#include <cstdint>
#include <string_view>

namespace korvane::shell {

struct RangeRequest {
  enum class Kind {
    Whole,          ///< no usable range: answer the whole file (200)
    Part,           ///< answer bytes first..last (206)
    Unsatisfiable,  ///< the range starts past the end (416)
  };
  Kind kind = Kind::Whole;
  std::uint64_t first = 0;
  std::uint64_t last = 0;  ///< inclusive
};

/// Reads "bytes=<first>-[<last>]" or "bytes=-<suffix length>" against a file
/// of `size` bytes; `last` past the end is cut to the end. An empty,
/// malformed or multi-range header means the whole file.
RangeRequest parse_byte_range(std::string_view header, std::uint64_t size);

}  // namespace korvane::shell
