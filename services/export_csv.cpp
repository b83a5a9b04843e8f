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

// The kinds of file the page exports: the save dialog's filter and the name
// proposed when the page gives none.
struct ExportFormat {
  std::string_view id;
  platform::FileFilter filter;
  const char* default_name;
};

const ExportFormat kFormats[] = {
    {"csv", {"CSV", {"csv"}}, "korvane-export.csv"},
    {"gexf", {"GEXF graph", {"gexf"}}, "korvane-network.gexf"},
    {"jsonl", {"JSON Lines", {"jsonl"}}, "korvane-archive.jsonl"},
};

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
  auto format_arg = platform::optional_string(kCommand, args, "format");
  if (!format_arg.ok()) return reply.reject(format_arg.error());
  const ExportFormat* format = &kFormats[0];
  if (const Json* f = format_arg.value()) {
    const std::string& wanted = f->get_ref<const std::string&>();
    format = nullptr;
    for (const auto& known : kFormats) {
      if (known.id == wanted) format = &known;
    }
    if (!format) {
      return reply.reject("invalid args `format` for command `export_csv`: unknown variant `" + wanted +
                          "`, expected one of `csv`, `gexf`, `jsonl`");
    }
  }

  platform::SaveDialogOptions options;
  const Json* name = suggested.value();
  options.suggested_name = name ? name->get<std::string>() : format->default_name;
  options.filters = {format->filter};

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
