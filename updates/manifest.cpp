/*
 * Parses the update manifest JSON into the offer for one target platform, failing with user-facing
 * text at the first field that is missing or of the wrong kind. Version must be a semantic
 * version, pub_date is optional but must be valid when present, and url and signature must be
 * non-empty strings. is_rfc3339 checks a date-time by fixed positions: date, separator, time,
 * optional fraction, then "Z" or a ±hh:mm offset. Its fields are range-checked against real month
 * lengths. digits and days_in_month are its helpers.
 */
#include "updates/manifest.hpp"

#include <nlohmann/json.hpp>

namespace korvane::updates {

namespace {

using Failed = platform::Result<UpdateDescriptor>;

// Reads `count` digits at `at` into `value`.
bool digits(std::string_view s, std::size_t at, std::size_t count, int& value) {
  // The bounds check comes first, so a short string fails without reading past its end.
  if (at + count > s.size()) return false;
  value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    value = value * 10 + (s[i] - '0');
  }
  return true;
}

int days_in_month(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Gregorian rule: 2024 and 2000 are leap years, 1900 is not.
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  // Expects month in 1..12, which is_rfc3339 checks before calling.
  return month == 2 && leap ? 29 : kDays[month - 1];
}

}  // namespace

bool is_rfc3339(std::string_view s) {
  int year, month, day, hour, minute, second;
  // The shortest valid text, "2026-12-01T10:00:00Z", has 20 characters; short-circuiting makes the
  // size check run before any fixed index is read.
  if (!digits(s, 0, 4, year) || s.size() < 20 || s[4] != '-' || !digits(s, 5, 2, month) ||
      s[7] != '-' || !digits(s, 8, 2, day) || (s[10] != 'T' && s[10] != 't' && s[10] != ' ') ||
      !digits(s, 11, 2, hour) || s[13] != ':' || !digits(s, 14, 2, minute) || s[16] != ':' ||
      !digits(s, 17, 2, second)) {
    return false;
  }
  if (month < 1 || month > 12 || day < 1 || day > days_in_month(year, month) || hour > 23 ||
      minute > 59 || second > 60) {
    return false;
  }
  std::size_t at = 19;
  // A fraction needs at least one digit, so "10:00:00.Z" is refused.
  if (s[at] == '.') {
    std::size_t start = ++at;
    while (at < s.size() && s[at] >= '0' && s[at] <= '9') ++at;
    if (at == start) return false;
  }
  // "Z" must be the last character.
  if (at < s.size() && (s[at] == 'Z' || s[at] == 'z')) return at + 1 == s.size();
  int offset_hour, offset_minute;
  // An offset is exactly six characters, such as "+02:00", and must end the string.
  return at + 6 == s.size() && (s[at] == '+' || s[at] == '-') && digits(s, at + 1, 2, offset_hour) &&
         s[at + 3] == ':' && digits(s, at + 4, 2, offset_minute) && offset_hour <= 23 &&
         offset_minute <= 59;
}

platform::Result<UpdateDescriptor> parse_manifest(std::string_view text, std::string_view target) {
  auto json = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (json.is_discarded() || !json.is_object()) return Failed::failure("the update manifest is not a JSON object");
  auto version = json.find("version");
  if (version == json.end() || !version->is_string()) {
    return Failed::failure("the update manifest names no version");
  }
  UpdateDescriptor update;
  update.version = version->get<std::string>();
  auto semver = parse_semver(update.version);
  if (!semver) return Failed::failure("the update manifest's version is not a semantic version: " + update.version);
  update.semver = std::move(*semver);
  // A missing pub_date and a null one are both accepted.
  if (auto date = json.find("pub_date"); date != json.end() && !date->is_null()) {
    if (!date->is_string() || !is_rfc3339(date->get<std::string>())) {
      return Failed::failure("the update manifest's pub_date is not an RFC 3339 date-time");
    }
  }
  auto platforms = json.find("platforms");
  if (platforms == json.end() || !platforms->is_object()) {
    return Failed::failure("the update manifest lists no platforms");
  }
  auto entry = platforms->find(std::string(target));
  if (entry == platforms->end() || !entry->is_object()) {
    return Failed::failure("the update manifest has no entry for " + std::string(target));
  }
  auto url = entry->find("url");
  auto signature = entry->find("signature");
  if (url == entry->end() || !url->is_string() || url->get<std::string>().empty()) {
    return Failed::failure("the update manifest's entry for " + std::string(target) + " has no url");
  }
  if (signature == entry->end() || !signature->is_string() || signature->get<std::string>().empty()) {
    return Failed::failure("the update manifest's entry for " + std::string(target) + " has no signature");
  }
  update.url = url->get<std::string>();
  update.signature = signature->get<std::string>();
  if (auto size = entry->find("size"); size != entry->end() && !size->is_null()) {
    // Only non-negative integers count as unsigned in nlohmann::json, so negative numbers and
    // floats are refused, and so is zero.
    if (!size->is_number_unsigned() || size->get<std::uint64_t>() == 0) {
      return Failed::failure("the update manifest's entry for " + std::string(target) +
                             " has a size that is not a whole number of bytes");
    }
    update.size = size->get<std::uint64_t>();
  }
  return update;
}

}  // namespace korvane::updates
