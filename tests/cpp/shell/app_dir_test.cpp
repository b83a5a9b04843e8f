#include "shell/app_dir.hpp"
#include "shell/media.hpp"

#include "support/env.hpp"

#include <gtest/gtest.h>

#include <map>

namespace korvane::shell {
namespace {

using testing::env_of;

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

}  // namespace
}  // namespace korvane::shell
