#include "shell/media.hpp"

#include "shell/config.hpp"

#include <algorithm>
#include <fstream>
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

bool read_whole_file(const fs::path& path, std::string& out) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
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

std::string utf8_lossy(std::string_view s) {
  static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      ++i;
      continue;
    }
    // Length and the valid range of the second byte, per the well-formed table.
    size_t len = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) len = 2;
    else if (c == 0xE0) len = 3, lo = 0xA0;
    else if (c >= 0xE1 && c <= 0xEC) len = 3;
    else if (c == 0xED) len = 3, hi = 0x9F;
    else if (c >= 0xEE && c <= 0xEF) len = 3;
    else if (c == 0xF0) len = 4, lo = 0x90;
    else if (c >= 0xF1 && c <= 0xF3) len = 4;
    else if (c == 0xF4) len = 4, hi = 0x8F;
    if (len == 0) {
      out += kReplacement;
      ++i;
      continue;
    }
    // A maximal valid prefix of a sequence is replaced by one U+FFFD.
    size_t k = 1;
    for (; k < len && i + k < s.size(); ++k) {
      auto cc = static_cast<unsigned char>(s[i + k]);
      bool ok = k == 1 ? (cc >= lo && cc <= hi) : (cc >= 0x80 && cc <= 0xBF);
      if (!ok) break;
    }
    if (k == len) {
      out.append(s.substr(i, len));
    } else {
      out += kReplacement;
    }
    i += k;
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

SchemeAnswer serve_media_request(std::string_view url, const fs::path& folder) {
  static constexpr std::string_view kPrefix = "korvane-media://";
  while (url.starts_with(kPrefix)) url.remove_prefix(kPrefix.size());
  std::string relative = utf8_lossy(percent_decode(url));
  // A NUL cannot be part of a file name; the system would cut the path there.
  if (relative.find('\0') != std::string::npos) return {403, {}, {}};

  fs::path resolved = weak_canonical_or_empty(folder / fs::path(relative));
  if (resolved.empty()) return {403, {}, {}};
  fs::path root = weak_canonical_or_empty(folder);
  if (root.empty() || !path_within(resolved, root)) return {403, {}, {}};

  SchemeAnswer answer;
  if (!read_whole_file(resolved, answer.body)) return {404, {}, {}};
  answer.headers = {{"Content-Type", std::string(media_content_type(relative))},
                    {"Access-Control-Allow-Origin", "*"}};
  return answer;
}

std::vector<fs::path> local_file_roots(const EnvLookup& env) {
  std::vector<fs::path> roots;
  std::string home;
  if (auto h = env("HOME"); h && is_valid_utf8(*h)) home = *h;
  for (std::string_view pattern : config::kLocalFilePatterns) {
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

SchemeAnswer serve_local_file_request(std::string_view url, const std::vector<fs::path>& roots) {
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
  if (path.find('\0') != std::string::npos || !is_valid_utf8(path)) return {403, {}, {}};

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

  SchemeAnswer answer;
  if (!read_whole_file(resolved, answer.body)) return {404, {}, {}};
  answer.headers = {{"Content-Type", std::string(local_file_content_type(path))},
                    {"Access-Control-Allow-Origin", "*"}};
  return answer;
}

}  // namespace korvane::shell
