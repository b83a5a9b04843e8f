/*
 * Checks the GLib input stream that serves one slice of an open file. file_slice_stream_new takes
 * a FileSlice of descriptor, offset and length. The stream yields only those bytes, ends early
 * when the file is shorter, and owns the descriptor until it is closed. drain reads the stream as
 * a consumer would, in fixed-size chunks, until a read returns zero or less.
 */
#include "shell/platform/gtk/file_stream.hpp"

#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>

namespace korvane::platform::gtk {
namespace {

using testing::TempDir;
using testing::write_file;

/// Everything the stream yields, read in pieces of `chunk` bytes as a consumer would.
std::string drain(GInputStream* stream, gsize chunk) {
  std::string out;
  std::string buffer(chunk, '\0');
  for (;;) {
    GError* error = nullptr;
    gssize n = g_input_stream_read(stream, buffer.data(), buffer.size(), nullptr, &error);
    EXPECT_EQ(error, nullptr) << (error ? error->message : "");
    if (error) g_error_free(error);
    // Zero marks the end of the stream; a negative count means an error, already flagged by the
    // EXPECT above, so either one stops the loop.
    if (n <= 0) return out;
    out.append(buffer.data(), static_cast<std::size_t>(n));
  }
}

FileSlice slice_of(const std::filesystem::path& path, std::uint64_t offset, std::uint64_t length) {
  // The freshly opened descriptor is handed to UniqueFd, and through it to the slice.
  return {UniqueFd(::open(path.c_str(), O_RDONLY | O_CLOEXEC)), offset, length};
}

TEST(FileSliceStream, YieldsExactlyTheSliceWhateverTheReadSize) {
  TempDir tmp;
  write_file(tmp / "f", "0123456789");
  struct Case {
    std::uint64_t offset, length;
    gsize chunk;
    std::string bytes;
  } cases[] = {
      {0, 10, 4096, "0123456789"},
      {2, 4, 4096, "2345"},  // stops at the slice's end, not the file's
      {2, 4, 3, "2345"},
      {7, 3, 1, "789"},
      {6, 100, 4096, "6789"},  // a file cut short ends the stream early
      {10, 0, 4096, ""},
  };
  for (const auto& c : cases) {
    GInputStream* stream = file_slice_stream_new(slice_of(tmp / "f", c.offset, c.length));
    EXPECT_EQ(drain(stream, c.chunk), c.bytes) << c.offset << "+" << c.length << " by " << c.chunk;
    g_object_unref(stream);
  }
}

TEST(FileSliceStream, OwnsTheDescriptorAndClosesItWithTheStream) {
  TempDir tmp;
  write_file(tmp / "f", "abc");
  FileSlice slice = slice_of(tmp / "f", 0, 3);
  // The raw number is saved before the move so it can still be checked once the slice is gone;
  // fcntl with F_GETFD returning -1 shows the descriptor was closed.
  int fd = slice.fd.get();
  GInputStream* stream = file_slice_stream_new(std::move(slice));
  EXPECT_NE(::fcntl(fd, F_GETFD), -1);
  EXPECT_TRUE(g_input_stream_close(stream, nullptr, nullptr));
  EXPECT_EQ(::fcntl(fd, F_GETFD), -1);
  g_object_unref(stream);
}

}  // namespace
}  // namespace korvane::platform::gtk
