/*
 * Checks how the shell chooses between GPU and software compositing, and how it finds a usable
 * render node. The first test walks a table of probes through choose_rendering. Each probe holds
 * an override value, a software-GL setting and whether a render node exists. An override of "1" or
 * "0" decides outright. Otherwise a software-GL value other than "0" forces software, and then the
 * render node decides. Every choice must carry a reason. The second test checks has_render_node
 * against a scratch device folder.
 */
#include "shell/platform/rendering.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace korvane::platform {
namespace {

TEST(Rendering, CompositesOnTheGpuOnlyWhenThereIsOneOrTheUserSaysSo) {
  struct Case {
    RenderingProbe probe;
    bool gpu;
  } cases[] = {
      {{"", "", true}, true},
      {{"", "", false}, false},
      {{"", "1", true}, false},      // Mesa would draw in software anyway
      {{"", "true", true}, false},
      {{"", "0", true}, true},
      {{"1", "", false}, true},      // the user's word wins both ways
      {{"1", "1", false}, true},
      {{"0", "", true}, false},
      {{"yes", "", false}, false},   // not a value the override knows
  };
  for (const auto& c : cases) {
    RenderingChoice choice = choose_rendering(c.probe);
    // The probe's fields are streamed after a failure because the table rows have no names of
    // their own.
    EXPECT_EQ(choice.gpu_compositing, c.gpu) << c.probe.override_value << "|" << c.probe.libgl_always_software << "|"
                                            << c.probe.has_render_node;
    EXPECT_FALSE(choice.reason.empty());
  }
}

TEST(Rendering, FindsOnlyRenderNodesThisUserCanOpen) {
  namespace fs = std::filesystem;
  // The process id keeps parallel runs from sharing one folder, and remove_all first clears
  // anything an earlier run left behind.
  fs::path dir = fs::temp_directory_path() / ("korvane-dri-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  EXPECT_FALSE(has_render_node(dir.string())) << "a missing folder";
  fs::create_directories(dir);
  std::ofstream(dir / "card0").put('x');
  EXPECT_FALSE(has_render_node(dir.string())) << "a display node is not a render node";
  std::ofstream(dir / "renderD128").put('x');
  EXPECT_TRUE(has_render_node(dir.string()));
  if (::geteuid() != 0) {  // root may open anything
    ::chmod((dir / "renderD128").c_str(), 0);
    EXPECT_FALSE(has_render_node(dir.string())) << "a node the user may not open";
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace korvane::platform
