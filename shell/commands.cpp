/*
 * Registers the shell's two native commands, both answered immediately, each replying through its
 * InvokeResolver.
 */
#include "shell/commands.hpp"

#include "shell/media.hpp"
#include "shell/platform/utf8.hpp"

namespace korvane::shell {

using platform::App;
using platform::CommandThread;
using platform::InvokeResolver;
using platform::Json;

void register_commands(platform::CommandTable& table) {
  table.add("get_media_dir", CommandThread::Immediate,
            [](App&, const Json&, InvokeResolver reply) {
              // utf8_lossy still yields a string when the folder name is not valid UTF-8.
              reply.resolve(platform::utf8_lossy(media_dir().string()));
            });
  table.add("open_external", CommandThread::Immediate,
            [](App& app, const Json& args, InvokeResolver reply) {
              auto url = platform::required_string("open_external", args, "url");
              // When required_string reports an error, the call rejects with it and nothing is
              // opened.
              if (!url.ok()) return reply.reject(url.error());
              // A refused or failed open is not the page's concern.
              app.open_url(url.value()->get<std::string>());
              reply.resolve(nullptr);
            });
}

}  // namespace korvane::shell
