#include "services/export_csv.hpp"

#include "services/services.hpp"
#include "shell/platform/utf8.hpp"
#include "shell/platform/write_all.hpp"

#include <cerrno>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <unistd.h>

namespace korvane::services {

using platform::App;
using platform::InvokeResolver;
using platform::Json;

namespace {

constexpr std::string_view kCommand = "export_csv";
constexpr const char* kDefaultName = "korvane-export.csv";

Json error_result(std::string message) { return Json{{"status", "error"}, {"message", std::move(message)}}; }

// Answers the call with "channel closed" if the dialog's answer never comes
// (the callback is dropped unanswered, e.g. when the main loop has ended).
struct DialogAnswer {
  explicit DialogAnswer(InvokeResolver r) : reply(std::move(r)) {}
  ~DialogAnswer() {
    if (!answered) reply.reject("channel closed");
  }
  InvokeResolver reply;
  bool answered = false;
};

void export_csv(App& app, const Json& args, InvokeResolver reply) {
  auto content = platform::required_string(kCommand, args, "content");
  if (!content.ok()) return reply.reject(content.error());
  auto suggested = platform::optional_string(kCommand, args, "suggestedName");
  if (!suggested.ok()) return reply.reject(suggested.error());

  platform::SaveDialogOptions options;
  const Json* name = suggested.value();
  options.suggested_name = name ? name->get<std::string>() : kDefaultName;
  options.filters = {{"CSV", {"csv"}}};

  // The arguments live only as long as this call; the text is kept for the write.
  auto text = std::make_shared<const std::string>(content.value()->get<std::string>());
  auto answer = std::make_shared<DialogAnswer>(std::move(reply));

  app.run_on_main([&app, options = std::move(options), text, answer]() mutable {
    app.dialogs().save_file(options, [&app, text, answer](std::optional<std::filesystem::path> chosen) {
      answer->answered = true;
      InvokeResolver reply = answer->reply;
      if (!chosen) {
        reply.resolve(Json{{"status", "cancelled"}});
        return;
      }
      // The file is written off the main thread.
      app.spawn([reply, text, path = std::move(*chosen)] { reply.resolve(write_export(path, *text)); });
    });
  });
}

}  // namespace

Json write_export(const std::filesystem::path& path, std::string_view content) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return error_result(std::strerror(errno));

  if (int error = platform::write_all(fd, content)) {
    ::close(fd);
    return error_result(std::strerror(error));
  }
  // Some file systems report a failed write only here; that is not "saved".
  if (::close(fd) != 0 && errno != EINTR) return error_result(std::strerror(errno));
  return Json{{"status", "saved"}, {"path", platform::utf8_lossy(path.native())}};
}

void register_export_command(platform::CommandTable& table) {
  table.add("export_csv", platform::CommandThread::Pool, export_csv);
}

}  // namespace korvane::services
