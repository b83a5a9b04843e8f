/*
 * Defines a private GInputStream subclass that serves a byte range of an open file descriptor.
 * file_slice_stream_new takes the descriptor out of the FileSlice and sets the start offset and
 * remaining count. Each read clamps to what remains and advances both. Close and finalize both
 * close the descriptor once, marking it -1 so neither repeats it.
 */
#include "shell/platform/gtk/file_stream.hpp"

#include <gio/gio.h>

#include <algorithm>
#include <cerrno>

#include <unistd.h>

namespace korvane::platform::gtk {
namespace {

// GInputStream must be the first member so GObject casts between the two layouts work. `offset` is
// the absolute file position of the next read; `remaining` counts the bytes still owed.
struct KorvaneSliceStream {
  GInputStream parent;
  int fd;
  guint64 offset;
  guint64 remaining;
};
struct KorvaneSliceStreamClass {
  GInputStreamClass parent_class;
};

GType slice_stream_get_type();
#define KORVANE_SLICE_STREAM(obj) (G_TYPE_CHECK_INSTANCE_CAST((obj), slice_stream_get_type(), KorvaneSliceStream))

// Generates slice_stream_get_type and slice_stream_parent_class, and requires the
// slice_stream_class_init and slice_stream_init functions below.
G_DEFINE_TYPE(KorvaneSliceStream, slice_stream, G_TYPE_INPUT_STREAM)

gssize slice_stream_read(GInputStream* stream, void* buffer, gsize count, GCancellable* cancellable,
                         GError** error) {
  auto* self = KORVANE_SLICE_STREAM(stream);
  if (g_cancellable_set_error_if_cancelled(cancellable, error)) return -1;
  // Never reads past the slice: with 10 bytes remaining and a 4096-byte request, want is 10.
  gsize want = static_cast<gsize>(std::min<guint64>(count, self->remaining));
  // A used-up slice reports end of stream.
  if (want == 0) return 0;
  ssize_t n;
  do {
    // pread leaves the descriptor's own position alone, so `offset` here is the only position.
    // Reads interrupted by a signal are retried.
    n = ::pread(self->fd, buffer, want, static_cast<off_t>(self->offset));
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    int code = errno;
    g_set_error_literal(error, G_IO_ERROR, g_io_error_from_errno(code), g_strerror(code));
    return -1;
  }
  // A file cut short meanwhile ends the stream early.
  if (n == 0) self->remaining = 0;
  self->offset += static_cast<guint64>(n);
  // The min keeps `remaining` from wrapping below zero if pread returned more than expected.
  self->remaining -= std::min<guint64>(self->remaining, static_cast<guint64>(n));
  return n;
}

gboolean slice_stream_close(GInputStream* stream, GCancellable*, GError**) {
  auto* self = KORVANE_SLICE_STREAM(stream);
  // Marking the descriptor -1 makes finalize skip it, so it is closed only once.
  if (self->fd >= 0) ::close(self->fd);
  self->fd = -1;
  return TRUE;
}

void slice_stream_finalize(GObject* object) {
  auto* self = KORVANE_SLICE_STREAM(object);
  // Covers a stream dropped without being closed.
  if (self->fd >= 0) ::close(self->fd);
  self->fd = -1;
  G_OBJECT_CLASS(slice_stream_parent_class)->finalize(object);
}

void slice_stream_class_init(KorvaneSliceStreamClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = slice_stream_finalize;
  auto* stream_class = G_INPUT_STREAM_CLASS(klass);
  stream_class->read_fn = slice_stream_read;
  stream_class->close_fn = slice_stream_close;
}

void slice_stream_init(KorvaneSliceStream* self) {
  self->fd = -1;
  self->offset = 0;
  self->remaining = 0;
}

}  // namespace

GInputStream* file_slice_stream_new(FileSlice slice) {
  auto* self = KORVANE_SLICE_STREAM(g_object_new(slice_stream_get_type(), nullptr));
  // The stream takes ownership of the descriptor, so the FileSlice no longer closes it.
  self->fd = slice.fd.release();
  self->offset = slice.offset;
  self->remaining = slice.length;
  return G_INPUT_STREAM(self);
}

}  // namespace korvane::platform::gtk
