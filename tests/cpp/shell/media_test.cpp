#include "shell/media.hpp"

#include "temp_dir.hpp"

#include <gtest/gtest.h>

namespace korvane::shell {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::write_file;

TEST(PercentDecode, DecodesPairsAndKeepsStrayPercents) {
  struct Case {
    std::string_view in, out;
  } cases[] = {
      {"a%20b", "a b"},      {"%2e%2E", ".."},  {"%2F", "/"},       {"x%2", "x%2"},
      {"x%", "x%"},          {"%zz1", "%zz1"},  {"%%41", "%A"},     {"%4", "%4"},
      {"q?a=1#f", "q?a=1#f"}, {"%00", std::string_view("\0", 1)},   {"%e2%80%a6", "\xe2\x80\xa6"},
  };
  for (const auto& c : cases) EXPECT_EQ(percent_decode(c.in), c.out) << c.in;
}

TEST(Utf8Lossy, ReplacesEachInvalidSequence) {
  struct Case {
    std::string_view in, out;
  } cases[] = {
      {"ok", "ok"},
      {"\xff.jpg", "\xef\xbf\xbd.jpg"},
      {"a\xe2\x80", "a\xef\xbf\xbd"},                       // truncated sequence: one U+FFFD
      {"\xc0\xaf", "\xef\xbf\xbd\xef\xbf\xbd"},             // overlong: two
      {"\xed\xa0\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},  // surrogate
      {"\xd0\xb4\xe2\x80\xa6", "\xd0\xb4\xe2\x80\xa6"},
  };
  for (const auto& c : cases) EXPECT_EQ(utf8_lossy(c.in), c.out) << c.in;
}

TEST(MediaContentType, ComesFromTheLowerCasedEnding) {
  struct Case {
    std::string_view path, type;
  } cases[] = {
      {"a.png", "image/png"},  {"A.PNG", "image/png"},  {"x/y.webp", "image/webp"},
      {"g.GIF", "image/gif"},  {"clip.MP4", "video/mp4"}, {"a.jpeg", "image/jpeg"},
      {"a.bmp", "image/jpeg"}, {"ab", "image/jpeg"},    {"", "image/jpeg"},
  };
  for (const auto& c : cases) EXPECT_EQ(media_content_type(c.path), c.type) << c.path;
}

// A media folder with files, a sub-folder and links, beside a secret the
// scheme must never hand out.
class MediaScheme : public ::testing::Test {
protected:
  void SetUp() override {
    write_file(media / "thumbs/a b.PNG", "png-bytes");
    write_file(media / "x.jpg", "x-bytes");
    write_file(media / "x%2", "percent-name");
    write_file(media / "clip.MP4", "mp4");
    write_file(media / "\xef\xbf\xbd.jpg", "replaced-name");
    write_file(tmp / "Korvane/panic.log", "secret");
    fs::create_directories(media / "sub");
    fs::create_symlink(tmp / "Korvane/panic.log", media / "out.jpg");
    fs::create_symlink(tmp / "Korvane", media / "up");
    fs::create_symlink(media / "x.jpg", media / "alias.jpg");
  }
  SchemeAnswer get(std::string_view rest) {
    return serve_media_request("korvane-media://" + std::string(rest), media);
  }
  TempDir tmp;
  fs::path media = tmp / "Korvane/media";
};

TEST_F(MediaScheme, ServesFilesInsideTheFolder) {
  struct Case {
    std::string_view url, body, type;
  } cases[] = {
      {"thumbs/a%20b.PNG", "png-bytes", "image/png"},
      {"korvane-media://x.jpg", "x-bytes", "image/jpeg"},  // prefix removed repeatedly
      {"x%2", "percent-name", "image/jpeg"},
      {"clip.MP4", "mp4", "video/mp4"},
      {"%FF.jpg", "replaced-name", "image/jpeg"},  // invalid UTF-8 becomes U+FFFD
      {"alias.jpg", "x-bytes", "image/jpeg"},       // a link that stays inside
      {"sub/../x.jpg", "x-bytes", "image/jpeg"},
  };
  for (const auto& c : cases) {
    SchemeAnswer a = get(c.url);
    EXPECT_EQ(a.status, 200) << c.url;
    EXPECT_EQ(a.body, c.body) << c.url;
    using Headers = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(a.headers, (Headers{{"Content-Type", std::string(c.type)},
                                  {"Access-Control-Allow-Origin", "*"}}))
        << c.url;
  }
  // The whole URL text reaches the decoder: absolute paths replace the folder.
  SchemeAnswer absolute = get((media / "x.jpg").string());
  EXPECT_EQ(absolute.status, 200);
}

TEST_F(MediaScheme, RefusesAnythingOutsideOrMissing) {
  struct Case {
    std::string url;
    int status;
  } cases[] = {
      {"../panic.log", 403},
      {"%2e%2e/panic.log", 403},
      {"..%2Fpanic.log", 403},
      {"thumbs/..%2f..%2Fpanic.log", 403},
      {(tmp / "Korvane/panic.log").string(), 403},  // absolute path outside
      {"%2F" + (tmp / "Korvane/panic.log").string().substr(1), 403},
      {"out.jpg", 403},       // link pointing out of the folder
      {"up/panic.log", 403},  // linked folder pointing out
      {"missing.jpg", 403},   // cannot be resolved
      {"x.jpg%00.png", 403},
      {"x.jpg?v=1", 403},     // a query stays part of the path
      {"sub", 404},           // a folder is not a file
      {"", 404},              // the folder itself is inside, but not a file
  };
  for (const auto& c : cases) {
    SchemeAnswer a = get(c.url);
    EXPECT_EQ(a.status, c.status) << c.url;
    EXPECT_TRUE(a.headers.empty()) << c.url;
    EXPECT_TRUE(a.body.empty()) << c.url;
  }
}

TEST_F(MediaScheme, MissingMediaFolderRefusesEverything) {
  SchemeAnswer a = serve_media_request("korvane-media://x.jpg", tmp / "nowhere/media");
  EXPECT_EQ(a.status, 403);
}

TEST(PathWithin, ComparesWholeComponents) {
  EXPECT_TRUE(path_within("/a/media/x", "/a/media"));
  EXPECT_TRUE(path_within("/a/media", "/a/media"));
  EXPECT_FALSE(path_within("/a/media2/x", "/a/media"));
  EXPECT_FALSE(path_within("/a", "/a/media"));
}

}  // namespace
}  // namespace korvane::shell
