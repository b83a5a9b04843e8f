/*
 * Tests local_file_roots and serve_local_file_request. Roots come from the config patterns
 * expanded with HOME, plus the media folder the data folder rule names. The fixture places media
 * files beside files that must stay unreachable, including other platforms' folders and a link
 * that points out. file_url encodes paths the way the page does.
 */
#include "shell/media.hpp"

#include "app/config.hpp"
#include "support/scheme_body.hpp"
#include "support/temp_dir.hpp"

#include "support/env.hpp"

#include <gtest/gtest.h>

#include <map>

namespace korvane::shell {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::write_file;

using testing::env_of;

// Percent-encodes every byte that is not unreserved or "/", as the page does.
std::string file_url(const fs::path& path) {
  // Each other byte becomes "%" and two uppercase hex digits, high nibble first; a space (0x20)
  // becomes "%20".
  static const char* hex = "0123456789ABCDEF";
  std::string out = "korvane-file://";
  for (unsigned char c : path.string()) {
    if (isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

// The HOME pattern yields the Linux media folder. A media folder under KORVANE_APP_DIR or
// XDG_DATA_HOME is appended last.
TEST(LocalFileRoots, ExpandTheHomePatternAndAddAMovedMediaFolder) {
  EXPECT_EQ(local_file_roots(config::kLocalFilePatterns, env_of({{"HOME", "/home/u"}})),
            (std::vector<fs::path>{"/home/u/.local/share/Korvane/media"}));
  EXPECT_EQ(local_file_roots(config::kLocalFilePatterns, env_of({{"HOME", "/home/u"}, {"KORVANE_APP_DIR", "/data/kv"}})).back(),
            fs::path("/data/kv/media"));
  EXPECT_EQ(local_file_roots(config::kLocalFilePatterns, env_of({{"HOME", "/home/u"}, {"XDG_DATA_HOME", "/xdg"}})).back(),
            fs::path("/xdg/Korvane/media"));
  // Without HOME the pattern names nothing; a relative folder is never a root.
  EXPECT_TRUE(local_file_roots(config::kLocalFilePatterns, env_of({})).empty());
}

class LocalFiles : public ::testing::Test {
protected:
  void SetUp() override {
    write_file(media / "thumbs/a b.png", "png");
    write_file(media / "clip.mp4", "mp4");
    write_file(home / ".local/share/Korvane/panic.log", "secret");
    // Other platforms' media folders are not this one's.
    write_file(home / "AppData/Roaming/Korvane/media/old.png", "roaming");
    write_file(home / "Library/Application Support/Korvane/media/mac.png", "mac");
    write_file(tmp / "elsewhere/x.png", "elsewhere");
    fs::create_symlink(tmp / "elsewhere/x.png", media / "link.png");
    // Roots are built from HOME alone, so only the Linux media folder qualifies.
    roots = local_file_roots(config::kLocalFilePatterns, env_of({{"HOME", home.string()}}));
  }
  SchemeResponse get(std::string url) { return serve_local_file_request(url, roots); }
  TempDir tmp;
  fs::path home = tmp / "home";
  fs::path media = home / ".local/share/Korvane/media";
  std::vector<fs::path> roots;
};

TEST_F(LocalFiles, ServesMediaUnderTheLinuxMediaFolder) {
  SchemeResponse a = get(file_url(media / "thumbs/a b.png"));
  EXPECT_EQ(a.status, 200);
  EXPECT_EQ(testing::body_of(a), "png");
  EXPECT_EQ(a.headers[0], (std::pair<std::string, std::string>{"Content-Type", "image/png"}));
  // The query and fragment are stripped before the lookup.
  EXPECT_EQ(testing::body_of(get(file_url(media / "clip.mp4") + "?t=3#x")), "mp4");
  // A "localhost" host is accepted like an empty one.
  EXPECT_EQ(get("korvane-file://localhost" + (media / "clip.mp4").string()).status, 200);
}

TEST_F(LocalFiles, RefusesEverythingElse) {
  std::string secret = (home / ".local/share/Korvane/panic.log").string();
  const std::string cases[] = {
      file_url(secret),                                      // beside the media folder
      file_url(home / "AppData/Roaming/Korvane/media/old.png"),
      file_url(home / "Library/Application Support/Korvane/media/mac.png"),
      "korvane-file://" + media.string() + "/../panic.log",  // traversal
      "korvane-file://" + media.string() + "/%2e%2e/panic.log",
      "korvane-file://" + media.string() + "/..%2Fpanic.log",
      file_url(media / "link.png"),                          // link pointing out
      file_url(tmp / "elsewhere/x.png"),
      file_url(media),                                       // the folder itself
      file_url(media / "missing.png"),
      "korvane-file://evil.example" + (media / "clip.mp4").string(),  // a host
      "korvane-file://" + media.string() + "/clip.mp4%00.png",
      "korvane-media://" + (media / "clip.mp4").string(),    // another scheme
  };
  // Every case must be a bare 403, with no body and no file. The cases cover paths outside the
  // roots, literal and encoded traversal, a link resolving outside, the root itself, a missing
  // file, a foreign host, an encoded NUL and another scheme.
  for (const auto& url : cases) {
    SchemeResponse a = get(url);
    EXPECT_EQ(a.status, 403) << url;
    EXPECT_TRUE(a.body.empty() && !a.file) << url;
  }
  // An existing folder inside a root gives 404, while a missing file gives 403.
  EXPECT_EQ(get(file_url(media / "thumbs")).status, 404);  // inside, but not a file
}

TEST_F(LocalFiles, AMovedApplicationDirectoryServesItsMediaToo) {
  write_file(tmp / "moved/media/m.gif", "gif");
  auto moved = local_file_roots(config::kLocalFilePatterns, env_of({{"HOME", home.string()},
                                        {"KORVANE_APP_DIR", (tmp / "moved").string()}}));
  EXPECT_EQ(testing::body_of(serve_local_file_request(file_url(tmp / "moved/media/m.gif"), moved)), "gif");
  // The moved root only extends to its "media" folder: the default roots refuse it, and a file
  // beside that media folder is refused as well.
  EXPECT_EQ(serve_local_file_request(file_url(tmp / "moved/media/m.gif"), roots).status, 403);
  write_file(tmp / "moved/other.gif", "no");
  EXPECT_EQ(serve_local_file_request(file_url(tmp / "moved/other.gif"), moved).status, 403);
}

}  // namespace
}  // namespace korvane::shell
