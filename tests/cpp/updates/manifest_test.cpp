/*
 * Tests parse_manifest, which reads a JSON update manifest for one target platform into its
 * version, parsed semver, download url, signature and optional size, and tests is_rfc3339, which
 * checks its pub_date. Each test passes manifest text together with the target "linux-x86_64",
 * then checks either the parsed fields or the exact error text. The failure cases sit in a table
 * that one loop checks, so adding a case means adding a row.
 */
#include "updates/manifest.hpp"

#include <gtest/gtest.h>

namespace korvane::updates {
namespace {

// The one platform key every test asks for; entries for other platforms are skipped, as the
// darwin-aarch64 entry in the first test shows.
constexpr const char* kTarget = "linux-x86_64";

TEST(Manifest, ReadsThePlatformEntry) {
  // Only the linux-x86_64 entry's url and signature must come back. The pub_date here has
  // fractional seconds and a +02:00 offset, and it is accepted.
  auto parsed = parse_manifest(R"({
    "version": "1.5.3", "notes": "Fixes", "pub_date": "2026-12-01T10:00:00.5+02:00",
    "platforms": {
      "darwin-aarch64": {"url": "https://h/Korvane.app.tar.gz", "signature": "bWFj"},
      "linux-x86_64": {"url": "https://h/Korvane-1.5.3-linux-x86_64.tar.gz", "signature": "c2ln"}
    }})",
                               kTarget);
  ASSERT_TRUE(parsed.ok()) << parsed.error();
  EXPECT_EQ(parsed.value().version, "1.5.3");
  EXPECT_EQ(parsed.value().url, "https://h/Korvane-1.5.3-linux-x86_64.tar.gz");
  EXPECT_EQ(parsed.value().signature, "c2ln");
  EXPECT_EQ(parsed.value().semver, *parse_semver("1.5.3"));
  // A missing size gives nullopt, not 0, so "not stated" stays apart from any stated value.
  EXPECT_EQ(parsed.value().size, std::nullopt) << "no size stated";
}

TEST(Manifest, TheDownloadSizeIsAWholeNumberOfBytes) {
  // Splices the given text in raw as the JSON value of "size", so one helper can try a number, a
  // quoted string or a boolean.
  auto with = [](const std::string& size) {
    return parse_manifest(R"({"version": "1.5.3", "platforms": {"linux-x86_64": {"url": "https://h/a.tar.gz", "signature": "c2ln", "size": )" + size + "}}}",
                          kTarget);
  };
  auto stated = with("52428800");
  ASSERT_TRUE(stated.ok()) << stated.error();
  EXPECT_EQ(stated.value().size, 52428800u);
  // Zero, a negative, a fraction, a number in quotes and a boolean each fail with the same
  // message. The whole number 52428800 above is accepted as it stands.
  for (const char* bad : {"0", "-1", "1.5", "\"1048576\"", "true"}) {
    auto parsed = with(bad);
    ASSERT_FALSE(parsed.ok()) << bad;
    EXPECT_EQ(parsed.error(), "the update manifest's entry for linux-x86_64 has a size that is not a whole number of bytes") << bad;
  }
}

TEST(Manifest, ReportsWhatIsWrong) {
  const std::string entry = R"("platforms": {"linux-x86_64": {"url": "https://h/a.tar.gz", "signature": "c2ln"}})";
  // Each case pairs a manifest with its exact error. A non-string version such as 153 counts as no
  // version, "1.5" fails the semver parse, a platforms map without linux-x86_64 is told apart from
  // a missing map, and an empty signature counts as no signature.
  struct Case {
    std::string manifest;
    std::string error;
  } cases[] = {
      {"<html>not found</html>", "the update manifest is not a JSON object"},
      {"[1]", "the update manifest is not a JSON object"},
      {"{" + entry + "}", "the update manifest names no version"},
      {R"({"version": 153, )" + entry + "}", "the update manifest names no version"},
      {R"({"version": "1.5", )" + entry + "}", "the update manifest's version is not a semantic version: 1.5"},
      {R"({"version": "1.5.3", "pub_date": "yesterday", )" + entry + "}",
       "the update manifest's pub_date is not an RFC 3339 date-time"},
      {R"({"version": "1.5.3"})", "the update manifest lists no platforms"},
      {R"({"version": "1.5.3", "platforms": {"windows-x86_64": {"url": "https://h/a.msi", "signature": "c2ln"}}})",
       "the update manifest has no entry for linux-x86_64"},
      {R"({"version": "1.5.3", "platforms": {"linux-x86_64": {"signature": "c2ln"}}})",
       "the update manifest's entry for linux-x86_64 has no url"},
      {R"({"version": "1.5.3", "platforms": {"linux-x86_64": {"url": "https://h/a.tar.gz", "signature": ""}}})",
       "the update manifest's entry for linux-x86_64 has no signature"},
  };
  for (const auto& c : cases) {
    auto parsed = parse_manifest(c.manifest, kTarget);
    ASSERT_FALSE(parsed.ok()) << c.manifest;
    EXPECT_EQ(parsed.error(), c.error) << c.manifest;
  }
}

// The accepted forms include lower-case t and z, a space in place of T, 2024-02-29, second 60 and
// a -05:30 offset. Each rejected one breaks one rule: no time, no offset, 29 February in 2025,
// month 13, hour 24, a dot with no digits, an offset without a colon, or trailing text.
TEST(Manifest, DatesFollowRfc3339) {
  for (const char* good : {"2026-12-01T10:00:00Z", "2026-12-01t10:00:00z", "2024-02-29T23:59:60.123-05:30",
                           "2026-12-01 10:00:00+00:00"}) {
    EXPECT_TRUE(is_rfc3339(good)) << good;
  }
  for (const char* bad : {"2026-12-01", "2026-12-01T10:00:00", "2025-02-29T10:00:00Z", "2026-13-01T10:00:00Z",
                          "2026-12-01T24:00:00Z", "2026-12-01T10:00:00.Z", "2026-12-01T10:00:00+0200",
                          "2026-12-01T10:00:00Z trailing"}) {
    EXPECT_FALSE(is_rfc3339(bad)) << bad;
  }
}

}  // namespace
}  // namespace korvane::updates
