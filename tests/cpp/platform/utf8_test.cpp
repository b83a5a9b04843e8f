#include "shell/platform/utf8.hpp"

#include <gtest/gtest.h>

#include <string>

namespace korvane::platform {
namespace {

TEST(Utf8, RejectsMalformedSequences) {
  EXPECT_TRUE(is_valid_utf8("plain /path \xe2\x80\xa6 \xf0\x9f\x98\x80"));
  EXPECT_TRUE(is_valid_utf8(""));
  for (std::string_view bad : {"\xc0\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xe2\x80", "\x80"}) {
    EXPECT_FALSE(is_valid_utf8(bad)) << bad;
  }
}

TEST(Utf8, FindsABadSequenceWhereverItFallsAmongAsciiRuns) {
  // ASCII is skipped eight bytes at a time: every alignment must still be looked at.
  for (std::size_t before = 0; before < 18; ++before) {
    for (std::size_t after = 0; after < 10; ++after) {
      const std::string pad_before(before, 'a'), pad_after(after, 'z');
      for (std::string_view bad : {"\xc0\xaf", "\xed\xa0\x80", "\xe2\x80", "\x80", "\xff"})
        EXPECT_FALSE(is_valid_utf8(pad_before + std::string(bad) + pad_after)) << before << " " << after;
      for (std::string_view good : {"\xd0\x9f", "\xe2\x80\xa6", "\xf0\x9f\x98\x80", "\x7f"})
        EXPECT_TRUE(is_valid_utf8(pad_before + std::string(good) + pad_after + std::string(good))) << before << " " << after;
    }
  }
}

TEST(Utf8Lossy, ReplacesEachInvalidSequence) {
  struct Case {
    std::string_view in, out;
  } cases[] = {
      {"ok", "ok"},
      {"plain/путь.csv", "plain/путь.csv"},
      {"\xff.jpg", "\xef\xbf\xbd.jpg"},
      {"a\xff" "b", "a\uFFFDb"},
      {"a\xe2\x80", "a\xef\xbf\xbd"},                            // truncated sequence: one U+FFFD
      {"\xe2\x82", "\uFFFD"},                                     // a cut-off sequence is one replacement
      {"\xe2\x82x", "\uFFFDx"},
      {"\xc0\xaf", "\xef\xbf\xbd\xef\xbf\xbd"},                  // overlong: two
      {"\xed\xa0\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},  // an encoded surrogate: three
      {"\xd0\xb4\xe2\x80\xa6", "\xd0\xb4\xe2\x80\xa6"},
      {"\xf0\x9f\x98\x80", "😀"},
  };
  for (const auto& c : cases) EXPECT_EQ(utf8_lossy(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace korvane::platform
