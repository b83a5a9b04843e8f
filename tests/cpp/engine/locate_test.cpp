/*
 * Exercises `locate_engine` on temporary installation trees. The locator first needs `bin/node`
 * beside the executable. It then looks for `sidecar/host.cjs` in the `sidecar-runtime` folder of
 * each candidate in a fixed order: the optional resource folder, `bin`, `bin/resources`, then
 * `Resources` under the root. It returns the first folder that holds the script, with the script
 * and runtime paths. Otherwise it fails with a text naming what is missing, and a failure to find
 * the executable is passed on unchanged.
 */
#include "engine/process.hpp"
#include "shell/platform/executable.hpp"
#include "engine_fixture.hpp"

#include <gtest/gtest.h>

namespace korvane::engine {
namespace {

using testing::TempDir;
using testing::write_file;

// <root>/bin/korvane, optionally with an empty <root>/bin/node.
struct Tree : testing::Installation {
  // The default tree has the runtime; passing false leaves `bin/node` out.
  explicit Tree(bool with_runtime = true) {
    if (with_runtime) add_runtime_file();
  }
};

TEST(LocateEngine, WithoutRuntimeNamesItAndSearchesNothing) {
  Tree tree(false);
  // The script is present, yet the missing runtime fails first. The message names only the runtime
  // path and lists no candidates.
  tree.add_script(tree.bin / "sidecar-runtime");
  auto found = locate_engine(tree.exe, std::nullopt);
  ASSERT_FALSE(found.ok());
  EXPECT_EQ(found.error(), "Korvane's Telegram engine is missing from this installation (" +
                               (tree.bin / "node").string() + " not found). Reinstall the latest build to fix it.");
}

TEST(LocateEngine, WithoutScriptListsEveryCandidateInSearchOrder) {
  Tree tree;
  // The resource folder is never created; it still heads the list of candidates.
  const fs::path resources = tree.root.path() / "lib" / "korvane";
  auto found = locate_engine(tree.exe, resources);
  ASSERT_FALSE(found.ok());
  const std::string r = tree.root.path().string();
  EXPECT_EQ(found.error(), "Korvane's Telegram engine is missing from this installation. " + r +
                               "/bin/node is present but sidecar/host.cjs was not found in any of:\n"
                               "  " + r + "/lib/korvane/sidecar-runtime\n"
                               "  " + r + "/bin/sidecar-runtime\n"
                               "  " + r + "/bin/resources/sidecar-runtime\n"
                               "  " + r + "/Resources/sidecar-runtime\n"
                               "Reinstall the app to restore it.");
}

// When the resource folder equals `bin`, the `bin` candidate appears once, leaving three lines.
TEST(LocateEngine, ResourceFolderEqualToExecutableFolderIsListedOnce) {
  Tree tree;
  const std::string r = tree.root.path().string();
  const std::string expected = "Korvane's Telegram engine is missing from this installation. " + r +
                               "/bin/node is present but sidecar/host.cjs was not found in any of:\n"
                               "  " + r + "/bin/sidecar-runtime\n"
                               "  " + r + "/bin/resources/sidecar-runtime\n"
                               "  " + r + "/Resources/sidecar-runtime\n"
                               "Reinstall the app to restore it.";
  auto found = locate_engine(tree.exe, tree.bin);
  ASSERT_FALSE(found.ok());
  EXPECT_EQ(found.error(), expected);
  // Spelled differently, the same folder is still the same candidate.
  for (const fs::path& resources : {fs::path(tree.bin.string() + "/"), tree.bin / "."}) {
    auto again = locate_engine(tree.exe, resources);
    ASSERT_FALSE(again.ok());
    const std::string& text = again.error();
    std::size_t listed = 0;
    for (std::size_t at = text.find("\n  "); at != std::string::npos; at = text.find("\n  ", at + 1)) ++listed;
    EXPECT_EQ(listed, 3u) << text;
  }
}

TEST(LocateEngine, TakesTheFirstCandidateHoldingTheScript) {
  struct Case {
    std::vector<std::string> with_script;  // relative to the root
    bool with_resources;
    std::string expected;
  };
  // The first candidate in search order wins. `lib/korvane` is searched only when it is passed as
  // the resource folder, so the last case, without it, fails.
  const Case cases[] = {
      {{"bin/sidecar-runtime", "bin/resources/sidecar-runtime"}, false, "bin/sidecar-runtime"},
      {{"bin/resources/sidecar-runtime", "Resources/sidecar-runtime"}, false, "bin/resources/sidecar-runtime"},
      {{"Resources/sidecar-runtime"}, false, "Resources/sidecar-runtime"},
      {{"lib/korvane/sidecar-runtime", "bin/sidecar-runtime"}, true, "lib/korvane/sidecar-runtime"},
      {{"lib/korvane/sidecar-runtime"}, false, ""},
  };
  for (const auto& c : cases) {
    Tree tree;
    for (const auto& folder : c.with_script) tree.add_script(tree.root.path() / folder);
    std::optional<fs::path> resources;
    if (c.with_resources) resources = tree.root.path() / "lib" / "korvane";
    auto found = locate_engine(tree.exe, resources);
    if (c.expected.empty()) {
      EXPECT_FALSE(found.ok());
      continue;
    }
    ASSERT_TRUE(found.ok()) << found.error();
    EXPECT_EQ(found.value().folder, tree.root.path() / c.expected);
    EXPECT_EQ(found.value().script, tree.root.path() / c.expected / "sidecar" / "host.cjs");
    EXPECT_EQ(found.value().runtime, tree.bin / "node");
  }
}

TEST(LocateEngine, FollowsLinksAndAcceptsAnyKindOfEntry) {
  Tree tree;
  // Existence is tested through links and for any kind of entry. A folder named `host.cjs` counts
  // as the script, but a link to a missing file does not count as the runtime until its target
  // exists.
  fs::create_directories(tree.bin / "sidecar-runtime" / "sidecar" / "host.cjs");  // a folder still "exists"
  fs::remove(tree.bin / "node");
  fs::create_symlink(tree.root.path() / "missing-node", tree.bin / "node");  // dangling link does not
  EXPECT_FALSE(locate_engine(tree.exe, std::nullopt).ok());
  write_file(tree.root.path() / "missing-node", "");
  EXPECT_TRUE(locate_engine(tree.exe, std::nullopt).ok());
}

TEST(LocateEngine, PassesOnWhyTheExecutableIsUnknown) {
  // A failed executable lookup is returned as the locator's own error, text unchanged.
  auto found = locate_engine(Result<fs::path>::failure("current_exe: No such file or directory"), std::nullopt);
  ASSERT_FALSE(found.ok());
  EXPECT_EQ(found.error(), "current_exe: No such file or directory");
}

TEST(LocateEngine, TheExecutablePathIsThisProgram) {
  const auto& exe = platform::executable_path();
  ASSERT_TRUE(exe.ok()) << exe.error();
  // The tests run inside the `engine_tests` binary, so that must be the file name reported.
  EXPECT_EQ(exe.value().filename(), "engine_tests");
}

}  // namespace
}  // namespace korvane::engine
