// The engine's line protocol: request lines written by the shell, and the
// classification of the lines the engine writes back.
#pragma once

#include "shell/platform/platform.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::engine {

using Json = platform::Json;
using platform::Result;

/// One member of a request object; the value is borrowed.
struct RequestMember {
  std::string_view key;
  const Json* value;
};

/// Builds one request line (with its line feed): `members` plus `id` and `op`,
/// which replace members of the same name, as the library's compact dump (the
/// members of every object in byte order of their keys). Fails with the
/// serializer's text (a text that is not UTF-8).
Result<std::string> build_request_line(std::uint64_t id, std::string_view op,
                                       std::vector<RequestMember> members);

/// What one engine output line means to the shell.
struct EngineLine {
  enum class Kind { Ignored, Progress, Reply };
  Kind kind = Kind::Ignored;
  /// Progress: the JSON text of the `progress` member.
  std::string progress;
  /// Reply: the call number.
  std::uint64_t id = 0;
  /// Reply: whether `ok` is exactly true.
  bool ok = false;
  /// Reply with ok: JSON text of `result` ("null" when missing).
  std::string result;
  /// Reply without ok: the failure text.
  std::string error;
};

/// Classifies one engine output line. Members keep the order the engine wrote
/// them in, so what reaches the page reads as the engine wrote it.
EngineLine classify_line(std::string_view line);

/// Splits a byte stream into lines at line feeds (dropping a carriage return
/// right before one), without any length limit.
class LineSplitter {
public:
  /// `on_line(std::string_view)` for each complete line.
  template <class OnLine>
  void feed(std::string_view data, OnLine&& on_line) {
    for (;;) {
      const std::size_t lf = data.find('\n');
      if (lf == std::string_view::npos) {
        carry_.append(data);
        return;
      }
      if (carry_.empty()) {
        on_line(without_cr(data.substr(0, lf)));
      } else {
        carry_.append(data.substr(0, lf));
        on_line(without_cr(carry_));
        carry_.clear();
      }
      data.remove_prefix(lf + 1);
    }
  }
  /// The last line when the stream ended without a line feed.
  template <class OnLine>
  void finish(OnLine&& on_line) {
    if (!carry_.empty()) on_line(without_cr(carry_));
    std::string().swap(carry_);
  }

private:
  static std::string_view without_cr(std::string_view line) {
    return !line.empty() && line.back() == '\r' ? line.substr(0, line.size() - 1) : line;
  }
  std::string carry_;
};

/// Trims Unicode white space from both ends of valid UTF-8 text.
std::string_view trim_unicode_space(std::string_view text);

}  // namespace korvane::engine
