// A program that relaunches itself once through `app_relaunch`, recording
// each start in the file named by KORVANE_RELAUNCH_LOG: one line per start,
// "start <pid> <cwd> <descriptors> <args...>" with fields separated by tabs,
// and the first start's answer as "reply <kind> <text>".
#include "app/relaunch_command.hpp"
#include "support/fake_app.hpp"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

using namespace korvane;

namespace {

std::string open_descriptors() {
  std::string out;
  DIR* dir = ::opendir("/proc/self/fd");
  if (!dir) return "?";
  const int own = ::dirfd(dir);
  std::vector<int> fds;
  while (dirent* e = ::readdir(dir)) {
    if (e->d_name[0] == '.') continue;
    int fd = std::atoi(e->d_name);
    if (fd != own) fds.push_back(fd);
  }
  ::closedir(dir);
  std::sort(fds.begin(), fds.end());
  for (int fd : fds) out += (out.empty() ? "" : ",") + std::to_string(fd);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  const char* log_path = std::getenv("KORVANE_RELAUNCH_LOG");
  if (!log_path) return 2;
  std::ifstream existing(log_path);
  const bool first = !existing.good() || existing.peek() == std::ifstream::traits_type::eof();
  existing.close();

  std::ostringstream line;
  char cwd[4096] = {0};
  line << "start\t" << ::getpid() << '\t' << (::getcwd(cwd, sizeof cwd) ? cwd : "?") << '\t' << open_descriptors();
  for (int i = 0; i < argc; ++i) line << '\t' << argv[i];
  std::ofstream(log_path, std::ios::app) << line.str() << '\n';
  if (!first) return 0;

  // A descriptor without close-on-exec, which the new instance must not get.
  int leaked[2];
  if (::pipe(leaked) != 0) return 2;

  testing::FakeApp app(1);
  platform::CommandTable table;
  app::register_relaunch_command(table);
  auto reply = testing::invoke(app, table, "app_relaunch", platform::Json::object());
  testing::Reply r = testing::await(reply);
  std::ofstream(log_path, std::ios::app)
      << "reply\t" << (r.kind == testing::Reply::Kind::Value ? "value" : "error") << '\t' << r.text << '\n';
  // The command ends this process; still running after this is a failure.
  std::this_thread::sleep_for(std::chrono::seconds(10));
  return 3;
}
