// Signature check of a 100 MB update archive: the updater's verify_file
// against `minisign -V` on the same file and signature, in the same run.
// CPU time is compared (this process for ours, the child for minisign), so a
// busy machine skews both alike; the median of several alternating rounds.
// Last line: "verify ratio <ours / minisign>" (target at most 1.2).
#include "updates/minisign.hpp"

#include <sodium.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace korvane::updates;

namespace {

double cpu_ms(int who) {
  rusage u{};
  ::getrusage(who, &u);
  return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

int run(const std::string& command) { return std::system(command.c_str()); }

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main() {
  if (sodium_init() < 0) return 1;
  std::string pattern = (fs::temp_directory_path() / "korvane-bench-verify-XXXXXX").string();
  const fs::path dir = ::mkdtemp(pattern.data());
  const fs::path archive = dir / "Korvane-9.9.9-linux-x86_64.tar.gz";
  {
    std::vector<unsigned char> block(1 << 20);
    std::ofstream out(archive, std::ios::binary);
    for (int i = 0; i < 100; ++i) {
      randombytes_buf(block.data(), block.size());
      out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size()));
    }
  }
  const std::string d = dir.string();
  if (run("minisign -G -W -f -p " + d + "/k.pub -s " + d + "/k.sec >/dev/null") != 0 ||
      run("minisign -S -s " + d + "/k.sec -m " + archive.string() + " >/dev/null") != 0) {
    std::fprintf(stderr, "minisign is missing or failed\n");
    return 1;
  }
  std::string pub = read_file(dir / "k.pub");
  auto key = parse_public_key(pub);
  auto sig = parse_signature(read_file(archive.string() + ".minisig"));
  if (!key.ok() || !sig.ok()) return 1;
  const std::string minisign_command =
      "minisign -V -q -p " + d + "/k.pub -m " + archive.string() + " >/dev/null";

  std::vector<double> ours, theirs;
  for (int round = 0; round < 7; ++round) {
    double before = cpu_ms(RUSAGE_SELF);
    if (auto verified = verify_file(archive, sig.value(), key.value()); !verified.ok()) {
      std::fprintf(stderr, "verify failed: %s\n", verified.error().c_str());
      return 1;
    }
    ours.push_back(cpu_ms(RUSAGE_SELF) - before);
    before = cpu_ms(RUSAGE_CHILDREN);
    if (run(minisign_command) != 0) return 1;
    theirs.push_back(cpu_ms(RUSAGE_CHILDREN) - before);
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
  double a = median(ours), b = median(theirs);
  std::printf("verify_file 100 MB: %.1f ms CPU (median of %zu)\n", a, ours.size());
  std::printf("minisign -V 100 MB: %.1f ms CPU (median of %zu)\n", b, theirs.size());
  std::printf("verify ratio %.2f\n", a / b);
  return 0;
}
