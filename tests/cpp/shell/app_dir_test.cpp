#include "shell/app_dir.hpp"
#include "shell/media.hpp"

#include <gtest/gtest.h>

#include <map>

namespace korvane::shell {
namespace {

EnvLookup env_of(std::map<std::string, std::string> vars) {
  return [vars](const char* name) -> std::optional<std::string> {
    auto it = vars.find(name);
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
}

struct DirCase {
  const char* what;
  std::map<std::string, std::string> env;
  std::string expected;
};

TEST(AppDataDir, FollowsTheFirstUsableVariable) {
  const DirCase cases[] = {
      {"KORVANE_APP_DIR is used unchanged",
       {{"KORVANE_APP_DIR", "/data/kv"}, {"APPDATA", "/x"}, {"HOME", "/home/u"}},
       "/data/kv"},
      {"APPDATA gets Korvane appended", {{"APPDATA", "/roam"}, {"HOME", "/home/u"}}, "/roam/Korvane"},
      {"HOME gets AppData/Roaming/Korvane", {{"HOME", "/home/u"}}, "/home/u/AppData/Roaming/Korvane"},
      {"nothing set gives a relative path", {}, "AppData/Roaming/Korvane"},
      {"invalid UTF-8 counts as unset",
       {{"KORVANE_APP_DIR", "/bad\xff"}, {"APPDATA", "/roam\xc3"}, {"HOME", "/home/u"}},
       "/home/u/AppData/Roaming/Korvane"},
      {"non-ASCII UTF-8 is fine", {{"KORVANE_APP_DIR", "/d/\xd0\xb4"}}, "/d/\xd0\xb4"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(app_data_dir(env_of(c.env)), std::filesystem::path(c.expected)) << c.what;
  }
}

TEST(AppDataDir, MediaFolderSitsInside) {
  EXPECT_EQ(media_dir(env_of({{"KORVANE_APP_DIR", "/data/kv"}})), "/data/kv/media");
  EXPECT_EQ(media_dir(env_of({{"HOME", "/h"}})), "/h/AppData/Roaming/Korvane/media");
}

TEST(Utf8, RejectsMalformedSequences) {
  EXPECT_TRUE(is_valid_utf8("plain /path \xe2\x80\xa6 \xf0\x9f\x98\x80"));
  for (std::string_view bad : {"\xc0\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xe2\x80", "\x80"}) {
    EXPECT_FALSE(is_valid_utf8(bad)) << bad;
  }
}

}  // namespace
}  // namespace korvane::shell
