// Whether the page is drawn with GPU compositing. WebKit composites layers
// with OpenGL; on a machine without a usable GPU, Mesa answers with its
// software rasteriser and every layer is drawn and kept by the CPU. There the
// page is lighter and quicker drawn without compositing: on a machine with no
// GPU, a returning user's dashboard showed in about 1.15 s instead of 1.5 s,
// and the web process held about 90 MiB less.
#pragma once

#include <string>
#include <string_view>

namespace korvane::platform {

/// What the choice is made from.
struct RenderingProbe {
  /// KORVANE_GPU_COMPOSITING: "1" or "0" settles it; anything else is ignored.
  std::string_view override_value;
  /// LIBGL_ALWAYS_SOFTWARE: Mesa is told to draw in software.
  std::string_view libgl_always_software;
  /// A DRM render node this user may open.
  bool has_render_node = false;
};

struct RenderingChoice {
  bool gpu_compositing = true;
  /// Why, for the log.
  std::string reason;
};

RenderingChoice choose_rendering(const RenderingProbe& probe);

/// Whether `dri_dir` holds a render node ("renderD…") this process can read and write.
bool has_render_node(const std::string& dri_dir = "/dev/dri");

/// The choice for this process, from its environment and /dev/dri.
RenderingChoice rendering_for_this_machine();

}  // namespace korvane::platform
