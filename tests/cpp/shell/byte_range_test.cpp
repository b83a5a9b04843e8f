/*
 * Table-driven check of parse_byte_range against a file size. Whole means the header is ignored
 * and the full file is sent. Part gives an inclusive first and last byte, and Unsatisfiable means
 * the range lies past the end.
 */
#include "shell/byte_range.hpp"

#include <gtest/gtest.h>

namespace korvane::shell {
namespace {

TEST(ByteRange, ReadsOneRangeAgainstTheFileSize) {
  using Kind = RangeRequest::Kind;
  struct Case {
    std::string_view header;
    std::uint64_t size;
    Kind kind;
    std::uint64_t first = 0, last = 0;
  } cases[] = {
      {"", 100, Kind::Whole},
      {"bytes=0-", 100, Kind::Part, 0, 99},
      {"bytes=0-0", 100, Kind::Part, 0, 0},
      {"bytes=10-19", 100, Kind::Part, 10, 19},
      {"BYTES = 10 - 19", 100, Kind::Part, 10, 19},
      {"bytes=90-500", 100, Kind::Part, 90, 99},
      {"bytes=-10", 100, Kind::Part, 90, 99},
      {"bytes=-500", 100, Kind::Part, 0, 99},
      {"bytes=100-", 100, Kind::Unsatisfiable},
      {"bytes=-0", 100, Kind::Unsatisfiable},
      {"bytes=0-", 0, Kind::Unsatisfiable},
      {"bytes=20-10", 100, Kind::Whole},  // malformed: ignored
      {"bytes=1-2,5-6", 100, Kind::Whole},
      {"bytes=a-", 100, Kind::Whole},
      {"bytes=-", 100, Kind::Whole},
      {"bytes 0-1", 100, Kind::Whole},
      {"bytes=99999999999999999999-", 100, Kind::Whole},
      {"bytes=0-18446744073709551615", 100, Kind::Whole},  // too long a number
      {"bytes=4294967296-", 8589934592, Kind::Part, 4294967296, 8589934591},
  };
  // Examples: "bytes=-10" on 100 bytes is the last ten (90–99), and an end past the file is
  // clamped (90-500 gives 90–99). Multiple ranges, reversed or non-numeric bounds, and oversized
  // numbers all fall back to Whole. The last row checks offsets above 32 bits.
  for (const auto& c : cases) {
    RangeRequest r = parse_byte_range(c.header, c.size);
    EXPECT_EQ(r.kind, c.kind) << c.header;
    // first and last are only meaningful for Part, so they are checked only there.
    if (c.kind == Kind::Part) {
      EXPECT_EQ(r.first, c.first) << c.header;
      EXPECT_EQ(r.last, c.last) << c.header;
    }
  }
}

}  // namespace
}  // namespace korvane::shell
