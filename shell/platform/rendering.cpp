/*
 * Picks GPU compositing from an explicit override, Mesa's software flag and the presence of an
 * accessible render node, checked in that order, with a reason text for each outcome.
 */
#include "shell/platform/rendering.hpp"

#include <dirent.h>
#include <unistd.h>

#include <cstdlib>

namespace korvane::platform {

namespace {

std::string_view env(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string_view(value) : std::string_view();
}

// Any non-empty value but "0" or "false" counts, so "FALSE" or "no" still mean yes.
bool set_true(std::string_view value) { return !value.empty() && value != "0" && value != "false"; }

}  // namespace

RenderingChoice choose_rendering(const RenderingProbe& probe) {
  if (probe.override_value == "1") return {true, "GPU compositing on (KORVANE_GPU_COMPOSITING=1)"};
  if (probe.override_value == "0") return {false, "GPU compositing off (KORVANE_GPU_COMPOSITING=0)"};
  if (set_true(probe.libgl_always_software))
    return {false, "GPU compositing off: LIBGL_ALWAYS_SOFTWARE asks for software drawing"};
  if (!probe.has_render_node) return {false, "GPU compositing off: no GPU render node in /dev/dri"};
  return {true, "GPU compositing on"};
}

bool has_render_node(const std::string& dri_dir) {
  DIR* dir = opendir(dri_dir.c_str());
  if (!dir) return false;
  bool found = false;
  while (const dirent* entry = readdir(dir)) {
    std::string_view name = entry->d_name;
    // The first accessible node settles it; access tests read and write permission with the real
    // user and group ids.
    if (name.starts_with("renderD") && access((dri_dir + "/" + entry->d_name).c_str(), R_OK | W_OK) == 0) {
      found = true;
      break;
    }
  }
  closedir(dir);
  return found;
}

RenderingChoice rendering_for_this_machine() {
  // Unset variables read as empty, which neither the override nor the software check treats as
  // set.
  return choose_rendering({env("KORVANE_GPU_COMPOSITING"), env("LIBGL_ALWAYS_SOFTWARE"), has_render_node()});
}

}  // namespace korvane::platform
