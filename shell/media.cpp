#include "shell/media.hpp"

#include "shell/platform/utf8.hpp"

#include "shell/byte_range.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <iterator>
#include <system_error>

namespace korvane::shell {
namespace fs = std::filesystem;

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

/// Opens the resolved file for streaming `range` of it ("" for all): 404
/// when it is not a regular file or cannot be read.
SchemeResponse serve_file(const fs::path& path, std::string_view content_type, std::string_view range) {
  // Non-blocking, so that a FIFO placed in the folder cannot stall the open;
  // the flag means nothing to the regular file that is read afterwards.
  platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW));
  struct stat st {};
  if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return {404, {}, {}};
  auto size = static_cast<std::uint64_t>(st.st_size);

  SchemeResponse answer;
  answer.headers = {{"Content-Type", std::string(content_type)}, {"Access-Control-Allow-Origin", "*"}};
  RangeRequest part = parse_byte_range(range, size);
  switch (part.kind) {
    case RangeRequest::Kind::Whole:
      answer.file = platform::FileSlice{std::move(fd), 0, size};
      break;
    case RangeRequest::Kind::Part:
      answer.status = 206;
      answer.headers.emplace_back("Accept-Ranges", "bytes");
      answer.headers.emplace_back("Content-Range", "bytes " + std::to_string(part.first) + "-" +
                                                       std::to_string(part.last) + "/" + std::to_string(size));
      answer.file = platform::FileSlice{std::move(fd), part.first, part.last - part.first + 1};
      break;
    case RangeRequest::Kind::Unsatisfiable:
      return {416, {{"Content-Range", "bytes */" + std::to_string(size)}}, {}};
  }
  return answer;
}

fs::path weak_canonical_or_empty(const fs::path& p) {
  std::error_code ec;
  auto c = fs::canonical(p, ec);
  return ec ? fs::path() : c;
}

}  // namespace

fs::path media_dir(const EnvLookup& env) { return app_data_dir(env) / "media"; }

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      int hi = hex_value(text[i + 1]), lo = hex_value(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

std::string_view media_content_type(std::string_view relative_path) {
  std::string l = lower(relative_path);
  if (l.ends_with(".png")) return "image/png";
  if (l.ends_with(".webp")) return "image/webp";
  if (l.ends_with(".gif")) return "image/gif";
  if (l.ends_with(".mp4")) return "video/mp4";
  return "image/jpeg";
}

bool path_within(const fs::path& path, const fs::path& folder) {
  auto p = path.begin();
  for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
    // A trailing separator shows up as an empty last component; it matches anything.
    if (f->empty() && std::next(f) == folder.end()) return true;
    if (p == path.end() || *p != *f) return false;
  }
  return true;
}

SchemeResponse serve_media_request(std::string_view url, const fs::path& folder, std::string_view range) {
  static constexpr std::string_view kPrefix = "korvane-media://";
  while (url.starts_with(kPrefix)) url.remove_prefix(kPrefix.size());
  std::string relative = platform::utf8_lossy(percent_decode(url));
  // A NUL cannot be part of a file name; the system would cut the path there.
  if (relative.find('\0') != std::string::npos) return {403, {}, {}};

  fs::path resolved = weak_canonical_or_empty(folder / fs::path(relative));
  if (resolved.empty()) return {403, {}, {}};
  fs::path root = weak_canonical_or_empty(folder);
  if (root.empty() || !path_within(resolved, root)) return {403, {}, {}};

  return serve_file(resolved, media_content_type(relative), range);
}

std::vector<fs::path> local_file_roots(std::span<const std::string_view> patterns, const EnvLookup& env) {
  std::vector<fs::path> roots;
  std::string home;
  if (auto h = env("HOME"); h && platform::is_valid_utf8(*h)) home = *h;
  for (std::string_view pattern : patterns) {
    std::string text(pattern);
    if (text.starts_with("$HOME")) {
      // Without a home folder "$HOME" cannot name anything; a relative root
      // would follow the current directory, so the pattern is skipped.
      if (home.empty()) continue;
      text.replace(0, 5, home);
    }
    if (text.ends_with("/**")) text.resize(text.size() - 3);
    roots.emplace_back(text);
  }
  fs::path current = media_dir(env);
  if (current.is_absolute() &&
      std::find(roots.begin(), roots.end(), current) == roots.end()) {
    roots.push_back(current);
  }
  return roots;
}

std::string_view local_file_content_type(std::string_view path) {
  std::string l = lower(path);
  struct Row {
    std::string_view ext, type;
  };
  static constexpr Row kTypes[] = {
      {".png", "image/png"},   {".jpg", "image/jpeg"},  {".jpeg", "image/jpeg"},
      {".webp", "image/webp"}, {".gif", "image/gif"},   {".svg", "image/svg+xml"},
      {".mp4", "video/mp4"},   {".webm", "video/webm"}, {".mov", "video/quicktime"},
  };
  for (const auto& row : kTypes) {
    if (l.ends_with(row.ext)) return row.type;
  }
  return "application/octet-stream";
}

SchemeResponse serve_local_file_request(std::string_view url, const std::vector<fs::path>& roots,
                                        std::string_view range) {
  static constexpr std::string_view kPrefix = "korvane-file://";
  if (!url.starts_with(kPrefix)) return {403, {}, {}};
  url.remove_prefix(kPrefix.size());
  // korvane-file:///abs/path or korvane-file://localhost/abs/path.
  if (url.starts_with("localhost/")) url.remove_prefix(9);
  if (!url.starts_with('/')) return {403, {}, {}};
  // A literal "?" or "#" ends the path; those characters inside a file name
  // arrive percent-encoded.
  url = url.substr(0, url.find_first_of("?#"));
  std::string path = percent_decode(url);
  if (path.find('\0') != std::string::npos || !platform::is_valid_utf8(path)) return {403, {}, {}};

  fs::path resolved = weak_canonical_or_empty(fs::path(path));
  if (resolved.empty()) return {403, {}, {}};
  bool allowed = false;
  for (const auto& root : roots) {
    fs::path canonical_root = weak_canonical_or_empty(root);
    // Strictly inside: the pattern "folder/**" names what the folder holds.
    if (!canonical_root.empty() && resolved != canonical_root &&
        path_within(resolved, canonical_root)) {
      allowed = true;
      break;
    }
  }
  if (!allowed) return {403, {}, {}};

  return serve_file(resolved, local_file_content_type(path), range);
}

}  // namespace korvane::shell
