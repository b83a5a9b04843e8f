#include "shell/media.hpp"

#include "support/scheme_body.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <future>

namespace korvane::shell {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::write_file;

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
  SchemeResponse get(std::string_view rest) {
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
    SchemeResponse a = get(c.url);
    EXPECT_EQ(a.status, 200) << c.url;
    EXPECT_EQ(testing::body_of(a), c.body) << c.url;
    using Headers = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(a.headers, (Headers{{"Content-Type", std::string(c.type)},
                                  {"Access-Control-Allow-Origin", "*"}}))
        << c.url;
  }
  // The whole URL text reaches the decoder: absolute paths replace the folder.
  SchemeResponse absolute = get((media / "x.jpg").string());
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
    SchemeResponse a = get(c.url);
    EXPECT_EQ(a.status, c.status) << c.url;
    EXPECT_TRUE(a.headers.empty()) << c.url;
    EXPECT_TRUE(a.body.empty() && !a.file) << c.url;
  }
}

// The answer carries the open file, never its bytes: a file of any size
// costs the shell no memory, and the web view reads it as it goes.
TEST_F(MediaScheme, AnswersAFileOfAnySizeAsAStreamOverTheOpenFile) {
  constexpr std::uint64_t kGiB = 1ull << 30;
  {
    std::ofstream(media / "big.mp4", std::ios::binary);
  }
  fs::resize_file(media / "big.mp4", kGiB);  // sparse: no disk space used
  SchemeResponse a = get("big.mp4");
  EXPECT_EQ(a.status, 200);
  EXPECT_TRUE(a.body.empty());
  ASSERT_TRUE(a.file.has_value());
  EXPECT_EQ(a.file->offset, 0u);
  EXPECT_EQ(a.file->length, kGiB);
}

TEST_F(MediaScheme, ServesTheRangeAVideoAsksFor) {
  write_file(media / "clip.mp4", "0123456789");
  using Headers = std::vector<std::pair<std::string, std::string>>;
  struct Case {
    std::string range;
    int status;
    std::string body, content_range;
  } cases[] = {
      {"bytes=2-5", 206, "2345", "bytes 2-5/10"},
      {"bytes=7-", 206, "789", "bytes 7-9/10"},
      {"bytes=-3", 206, "789", "bytes 7-9/10"},
      {"bytes=8-100", 206, "89", "bytes 8-9/10"},  // cut to the end
      {"bytes=10-", 416, "", "bytes */10"},
      {"bytes=0-1,4-5", 200, "0123456789", ""},    // several ranges: the whole file
      {"items=0-1", 200, "0123456789", ""},
  };
  for (const auto& c : cases) {
    SchemeResponse a = serve_media_request("korvane-media://clip.mp4", media, c.range);
    EXPECT_EQ(a.status, c.status) << c.range;
    EXPECT_EQ(testing::body_of(a), c.body) << c.range;
    if (c.status == 206) {
      EXPECT_EQ(a.headers, (Headers{{"Content-Type", "video/mp4"},
                                    {"Access-Control-Allow-Origin", "*"},
                                    {"Accept-Ranges", "bytes"},
                                    {"Content-Range", c.content_range}}))
          << c.range;
    } else if (c.status == 416) {
      EXPECT_EQ(a.headers, (Headers{{"Content-Range", c.content_range}})) << c.range;
    }
  }
  // Outside the folder a range changes nothing.
  EXPECT_EQ(serve_media_request("korvane-media://../panic.log", media, "bytes=0-1").status, 403);
}

// Opening a FIFO for reading waits for a writer; one placed in the folder must
// not hold a pool thread. The watchdog turns a hang into a failure.
TEST_F(MediaScheme, AFifoIsNoFileAndDoesNotBlock) {
  ASSERT_EQ(::mkfifo((media / "pipe.jpg").c_str(), 0600), 0);
  auto answer = std::async(std::launch::async, [&] { return get("pipe.jpg").status; });
  ASSERT_EQ(answer.wait_for(std::chrono::seconds(20)), std::future_status::ready) << "open blocked";
  EXPECT_EQ(answer.get(), 404);
}

TEST_F(MediaScheme, MissingMediaFolderRefusesEverything) {
  SchemeResponse a = serve_media_request("korvane-media://x.jpg", tmp / "nowhere/media");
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
