/*
 * Parses a single-range HTTP Range header into a RangeRequest for a file of known size.
 * parse_byte_range trims the header, checks the unit with unit_is_bytes, splits the spec on the
 * dash and reads each side with number. Anything it cannot read falls back to the whole file
 * instead of an error.
 */
#include "shell/byte_range.hpp"

#include <optional>

namespace korvane::shell {
namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

std::optional<std::uint64_t> number(std::string_view s) {
  // Nineteen digits always fit; longer numbers are no file offset here.
  if (s.empty() || s.size() > 19) return std::nullopt;
  std::uint64_t n = 0;
  for (char c : s) {
    // Signs and inner spaces are rejected, so "+5" and "1 2" are unreadable.
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return n;
}

bool unit_is_bytes(std::string_view unit) {
  constexpr std::string_view kBytes = "bytes";
  if (unit.size() != kBytes.size()) return false;
  for (std::size_t i = 0; i < unit.size(); ++i) {
    char c = unit[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kBytes[i]) return false;
  }
  return true;
}

}  // namespace

RangeRequest parse_byte_range(std::string_view header, std::uint64_t size) {
  using Kind = RangeRequest::Kind;
  const RangeRequest whole{};
  header = trim(header);
  auto equals = header.find('=');
  // A missing "=" or another unit means the whole file; "Bytes" or "BYTES" are accepted.
  if (equals == std::string_view::npos || !unit_is_bytes(trim(header.substr(0, equals)))) return whole;
  std::string_view spec = trim(header.substr(equals + 1));
  // A list of ranges is answered with the whole file.
  if (spec.find(',') != std::string_view::npos) return whole;
  auto dash = spec.find('-');
  if (dash == std::string_view::npos) return whole;
  std::string_view from = trim(spec.substr(0, dash));
  std::string_view to = trim(spec.substr(dash + 1));

  if (from.empty()) {
    // The last <n> bytes.
    auto n = number(to);
    if (!n) return whole;
    // A zero-length suffix or an empty file cannot be satisfied.
    if (*n == 0 || size == 0) return {Kind::Unsatisfiable};
    // Example: size 1000 and "bytes=-300" give 700..999; "bytes=-5000" clamps the start to 0,
    // giving 0..999.
    return {Kind::Part, *n >= size ? 0 : size - *n, size - 1};
  }
  auto first = number(from);
  if (!first) return whole;
  std::optional<std::uint64_t> last;
  if (!to.empty()) {
    last = number(to);
    // A reversed range such as "500-100" is treated as malformed (whole file), not as
    // unsatisfiable.
    if (!last || *last < *first) return whole;
  }
  if (*first >= size) return {Kind::Unsatisfiable};
  // Example: size 1000 and "bytes=900-1500" give 900..999, as does "bytes=900-"; "bytes=1000-" is
  // unsatisfiable.
  return {Kind::Part, *first, last && *last < size ? *last : size - 1};
}

}  // namespace korvane::shell
