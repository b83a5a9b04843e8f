#include "services/export_csv.hpp"

#include "engine/args.hpp"
#include "services/services.hpp"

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
  auto content = engine::required_string(kCommand, args, "content");
  if (auto* error = std::get_if<std::string>(&content)) return reply.reject(*error);
  auto suggested = engine::optional_string(kCommand, args, "suggestedName");
  if (auto* error = std::get_if<std::string>(&suggested)) return reply.reject(*error);

  platform::SaveDialogOptions options;
  const Json* name = std::get<const Json*>(suggested);
  options.suggested_name = name ? name->get<std::string>() : kDefaultName;
  options.filters = {{"CSV", {"csv"}}};

  // The arguments live only as long as this call; the text is kept for the write.
  auto text = std::make_shared<const std::string>(std::get<const Json*>(content)->get<std::string>());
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

  while (!content.empty()) {
    ssize_t n = ::write(fd, content.data(), content.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      std::string message = n < 0 ? std::strerror(errno) : "failed to write whole buffer";
      ::close(fd);
      return error_result(std::move(message));
    }
    content.remove_prefix(static_cast<std::size_t>(n));
  }
  // Some file systems report a failed write only here; that is not "saved".
  if (::close(fd) != 0 && errno != EINTR) return error_result(std::strerror(errno));
  return Json{{"status", "saved"}, {"path", utf8_lossy(path.native())}};
}

std::string utf8_lossy(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  std::size_t i = 0;
  while (i < s.size()) {
    unsigned char c = byte(i);
    std::size_t len = 0;
    unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    if (c < 0x80) len = 1;
    else if (c >= 0xC2 && c <= 0xDF) len = 2;
    else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    }
    if (len == 0) {
      out.append("\xEF\xBF\xBD");
      ++i;
      continue;
    }
    // Take the longest valid prefix; an incomplete one becomes one U+FFFD.
    std::size_t got = 1;
    while (got < len && i + got < s.size()) {
      unsigned char b = byte(i + got);
      unsigned char min = got == 1 ? lo : 0x80, max = got == 1 ? hi : 0xBF;
      if (b < min || b > max) break;
      ++got;
    }
    if (got == len) {
      out.append(s.substr(i, len));
    } else {
      out.append("\xEF\xBF\xBD");
    }
    i += got;
  }
  return out;
}

void register_export_command(platform::CommandTable& table) {
  table.add("export_csv", platform::CommandThread::Pool, export_csv);
}

}  // namespace korvane::services
