#include "shell/commands.hpp"

#include "shell/media.hpp"

namespace korvane::shell {

using platform::App;
using platform::CommandThread;
using platform::InvokeResolver;
using platform::Json;

void register_commands(platform::CommandTable& table) {
  table.add("get_media_dir", CommandThread::Immediate,
            [](App&, const Json&, InvokeResolver reply) {
              reply.resolve(utf8_lossy(media_dir().string()));
            });
  table.add("open_external", CommandThread::Immediate,
            [](App& app, const Json& args, InvokeResolver reply) {
              auto url = args.find("url");
              if (url == args.end()) {
                return reply.reject(
                    "invalid args `url` for command `open_external`: command open_external "
                    "missing required key url");
              }
              if (!url->is_string()) {
                return reply.reject("invalid args `url` for command `open_external`: expected a string");
              }
              // A refused or failed open is not the page's concern.
              app.open_url(url->get<std::string>());
              reply.resolve(nullptr);
            });
}

}  // namespace korvane::shell
