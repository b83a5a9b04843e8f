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

TEST(Utf8, AgreesWithTheCharacterByCharacterReadingOnShortSequences) {
  // utf8_lossy reads one sequence at a time, with none of the shortcuts the
  // check takes for ASCII runs and common two- and three-byte characters:
  // text is valid exactly when it comes back unchanged.
  const unsigned char edges[] = {0x00, 0x41, 0x7f, 0x80, 0x8f, 0x90, 0x9f, 0xa0, 0xbf, 0xc0,
                                 0xc1, 0xc2, 0xdf, 0xe0, 0xe1, 0xec, 0xed, 0xee, 0xef, 0xf0, 0xf4, 0xf5, 0xff};
  int valid = 0;
  for (const std::string pad : {"", "abcdefghi"}) {
    for (int a = 0; a < 256; ++a) {
      for (int b = 0; b < 256; ++b) {
        const std::string two = pad + std::string{static_cast<char>(a), static_cast<char>(b)};
        ASSERT_EQ(is_valid_utf8(two), utf8_lossy(two) == two) << a << " " << b;
        if (a < 0xc0) continue;
        for (unsigned char c : edges) {
          for (unsigned char d : {0x41, 0x80, 0xbf}) {
            const std::string longer = two + std::string{static_cast<char>(c), static_cast<char>(d)};
            ASSERT_EQ(is_valid_utf8(longer), utf8_lossy(longer) == longer) << a << " " << b << " " << int(c);
            valid += is_valid_utf8(longer);
          }
        }
      }
    }
  }
  EXPECT_GT(valid, 1000);  // both answers were given many times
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
