// A GInputStream over a part of an open file: what the web view reads a
// streamed scheme answer from.
#pragma once

#include "shell/platform/gtk/compat.hpp"
#include "shell/platform/scheme.hpp"

namespace korvane::platform::gtk {

/// A stream of `slice`'s bytes, read with pread in the pieces the consumer
/// asks for (asynchronous reads run on GIO's worker threads); it owns the
/// descriptor and closes it with the stream.
GInputStream* file_slice_stream_new(FileSlice slice);

}  // namespace korvane::platform::gtk
