#include "shell/platform/gtk/reply.hpp"

#include "shell/platform/gtk/main_loop.hpp"

#include <atomic>

namespace korvane::platform::gtk {
namespace {

class ReplySink final : public InvokeReplySink {
public:
  ReplySink(WebKitScriptMessageReply* reply, JSCContext* context)
      : handles_(new Handles{webkit_script_message_reply_ref(reply),
                             JSC_CONTEXT(g_object_ref(context))}) {}
  ~ReplySink() override {
    if (!answered_.exchange(true)) finish(false, "the command ended without an answer");
  }
  void resolve(Json value) override {
    resolve_json_text(value.dump(-1, ' ', false, Json::error_handler_t::replace));
  }
  void resolve_json_text(std::string json_text) override {
    if (!answered_.exchange(true)) finish(true, std::move(json_text));
  }
  void reject(std::string message) override {
    if (!answered_.exchange(true)) finish(false, std::move(message));
  }

private:
  struct Handles {
    WebKitScriptMessageReply* reply;
    JSCContext* context;
  };
  void finish(bool ok, std::string text) {
    Handles* h = handles_;
    auto send = [h, ok, text = std::move(text)] {
      if (ok) {
        // The result travels as its JSON text and the page's bridge parses it:
        // WebKit copies a structured value to the web process member by member,
        // which took 1.6 s for a 340 KB post cache (start to a cached dashboard),
        // against 60 ms as one text.
        JSCValue* value = jsc_value_new_string(h->context, text.c_str());
        webkit_script_message_reply_return_value(h->reply, value);
        g_object_unref(value);
      } else {
        webkit_script_message_reply_return_error_message(h->reply, text.c_str());
      }
      webkit_script_message_reply_unref(h->reply);
      g_object_unref(h->context);
      delete h;
    };
    // A command answered on the main thread replies at once instead of after
    // another turn of the main loop (invoke round trip).
    if (g_main_context_is_owner(g_main_context_default())) send();
    else post_to_main(std::move(send));
  }
  Handles* handles_;
  std::atomic<bool> answered_{false};
};

}  // namespace

std::shared_ptr<InvokeReplySink> make_reply_sink(WebKitScriptMessageReply* reply, JSCContext* context) {
  return std::make_shared<ReplySink>(reply, context);
}

}  // namespace korvane::platform::gtk
