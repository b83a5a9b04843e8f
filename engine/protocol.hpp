// The engine's line protocol: request lines written by the shell, and the
// classification of the lines the engine writes back.
#pragma once

#include "engine/result.hpp"
#include "shell/platform/platform.hpp"

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::engine {

using Json = platform::Json;

/// One member of a request object; the value is borrowed, never copied.
struct RequestMember {
  std::string_view key;
  const Json* value;
};

/// Appends `value` as compact JSON: object members in byte order of their keys,
/// UTF-8 written as is, only the escapes JSON requires. The output is
/// byte-identical to nlohmann's compact dump, without its slow UTF-8 walk.
/// Throws nlohmann::json::type_error on text that is not valid UTF-8.
void write_compact_json(std::string& out, const Json& value);

/// Appends one request line (with its line feed) to `line`: `members` plus
/// `id` and `op`, which replace members of the same name. Returns the
/// serializer's error text on failure (`line` then holds a partial line).
std::optional<std::string> append_request_line(std::string& line, std::uint64_t id, std::string_view op,
                                               std::span<const RequestMember> members);

/// Builds one request line (with its line feed): `members` plus `id` and `op`,
/// which replace members of the same name. Fails with the serializer's text.
Result<std::string> build_request_line(std::uint64_t id, std::string_view op,
                                       std::vector<RequestMember> members);

/// What one engine output line means to the shell.
struct EngineLine {
  enum class Kind { Ignored, Progress, Reply };
  Kind kind = Kind::Ignored;
  /// Progress: the raw JSON text of the `progress` member.
  std::string_view progress;
  /// Reply: the call number.
  std::uint64_t id = 0;
  /// Reply: whether `ok` is exactly true.
  bool ok = false;
  /// Reply with ok: raw JSON text of `result` ("null" when missing).
  std::string_view result;
  /// Reply without ok: the failure text.
  std::string error;
};

/// Classifies engine output lines. Holds a parser whose buffers are reused
/// from line to line, so one instance belongs to one thread.
class LineClassifier {
public:
  LineClassifier();
  ~LineClassifier();
  LineClassifier(const LineClassifier&) = delete;
  LineClassifier& operator=(const LineClassifier&) = delete;

  /// Readable bytes that must follow every line handed to `classify`.
  static std::size_t padding();

  /// `data` must stay readable for `padding()` bytes past `size`; the views in
  /// the result point into `data`.
  EngineLine classify(const char* data, std::size_t size);

private:
  struct Parser;
  std::unique_ptr<Parser> parser_;
};

/// Splits a byte stream into lines at line feeds (dropping a carriage return
/// right before one), without any length limit. Each line handed out is
/// followed by at least `LineClassifier::padding()` readable bytes.
class LineSplitter {
public:
  /// `on_line(const char* data, std::size_t size)` for each complete line.
  template <class OnLine>
  void feed(const char* data, std::size_t size, OnLine&& on_line);
  /// The last line when the stream ended without a line feed.
  template <class OnLine>
  void finish(OnLine&& on_line);

private:
  void append_carry(const char* data, std::size_t size);
  void release_large_carry();

  std::vector<char> carry_;  // sized to carry_size_ + padding
  std::size_t carry_size_ = 0;
  bool carrying_ = false;
};

/// Trims Unicode white space from both ends of valid UTF-8 text.
std::string_view trim_unicode_space(std::string_view text);

// ---------------------------------------------------------------------------

template <class OnLine>
void LineSplitter::feed(const char* data, std::size_t size, OnLine&& on_line) {
  const char* end = data + size;
  while (data < end) {
    const char* lf = static_cast<const char*>(std::memchr(data, '\n', static_cast<std::size_t>(end - data)));
    if (!lf) {
      append_carry(data, static_cast<std::size_t>(end - data));
      return;
    }
    std::size_t part = static_cast<std::size_t>(lf - data);
    if (!carrying_) {
      // The whole line sits in the caller's buffer, which carries its own padding.
      std::size_t n = part;
      if (n > 0 && data[n - 1] == '\r') --n;
      on_line(data, n);
    } else {
      append_carry(data, part);
      std::size_t n = carry_size_;
      if (n > 0 && carry_[n - 1] == '\r') --n;
      on_line(carry_.data(), n);
      carry_size_ = 0;
      carrying_ = false;
      release_large_carry();
    }
    data = lf + 1;
  }
}

template <class OnLine>
void LineSplitter::finish(OnLine&& on_line) {
  if (!carrying_) return;
  std::size_t n = carry_size_;
  if (n > 0 && carry_[n - 1] == '\r') --n;
  on_line(carry_.data(), n);
  carry_size_ = 0;
  carrying_ = false;
  release_large_carry();
}

}  // namespace korvane::engine
