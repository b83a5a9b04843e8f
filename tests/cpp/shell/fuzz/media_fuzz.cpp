// libFuzzer target: whatever URL text arrives, the media scheme and the
// local-file scheme serve only files inside the media folder. Any outside file
// reaching a 200 answer aborts the run.
#include "shell/media.hpp"
#include "tests/cpp/support/scheme_body.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;
using korvane::shell::SchemeResponse;

namespace {
fs::path g_root;
fs::path g_media;
std::vector<fs::path> g_roots;

void put(const fs::path& path, const std::string& content) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

void check(const SchemeResponse& answer, const char* scheme, const std::string& input) {
  if (answer.status != 200) {
    if (!answer.body.empty() || !answer.headers.empty() || answer.file) {
      std::fprintf(stderr, "%s: refusal with content for %s\n", scheme, input.c_str());
      std::abort();
    }
    return;
  }
  std::string body = korvane::testing::body_of(answer);
  if (body != "inside-a" && body != "inside-b") {
    std::fprintf(stderr, "%s served an outside file (%s) for %s\n", scheme, body.c_str(),
                 input.c_str());
    std::abort();
  }
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::string pattern = (fs::temp_directory_path() / "korvane-fuzz-XXXXXX").string();
  fs::path root = g_root = mkdtemp(pattern.data());
  std::atexit([] {
    std::error_code ignored;
    fs::remove_all(g_root, ignored);
  });
  g_media = root / "Korvane/media";
  put(g_media / "a.jpg", "inside-a");
  put(g_media / "sub/b.png", "inside-b");
  put(root / "Korvane/secret.png", "SECRET-BESIDE");
  put(root / "other/x.png", "SECRET-OTHER");
  fs::create_symlink(root / "Korvane/secret.png", g_media / "link-out.jpg");
  fs::create_symlink(root / "Korvane", g_media / "up");
  fs::create_symlink(g_media / "sub", g_media / "sub-link");
  g_roots = {g_media};
  std::printf("fuzzing against %s\n", g_media.c_str());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  check(korvane::shell::serve_media_request("korvane-media://" + input, g_media), "korvane-media",
        input);
  check(korvane::shell::serve_local_file_request("korvane-file://" + input, g_roots),
        "korvane-file", input);
  // Absolute inputs aimed at the media folder exercise the containment check
  // with real paths rather than random ones.
  check(korvane::shell::serve_local_file_request(
            "korvane-file://" + g_media.string() + "/" + input, g_roots),
        "korvane-file", input);
  return 0;
}
