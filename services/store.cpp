// The key-value store as the page sees it: each command is relayed to the
// engine, which keeps the data.
#include "engine/engine.hpp"
#include "services/services.hpp"

namespace korvane::services {

using platform::App;
using platform::InvokeResolver;
using platform::Json;

namespace {

// Rejects the call with the argument's own error and tells the caller to return. Because each
// command checks its arguments in order, the first bad one is the one reported.
template <class T>
bool rejected(const platform::Result<T>& arg, const InvokeResolver& reply) {
  if (!arg.ok()) {
    reply.reject(arg.error());
    return true;
  }
  return false;
}

void store_get(App& app, const Json& args, InvokeResolver reply) {
  auto key = platform::required_string("store_get", args, "key");
  if (rejected(key, reply)) return;
  // Only the checked key is forwarded, so extra fields the page sent never reach the engine. The
  // engine's answer goes to the page's reply.
  engine::relay_call(app, "store_get", {{"key", key.value()}}, std::move(reply));
}

void store_set(App& app, const Json& args, InvokeResolver reply) {
  auto key = platform::required_string("store_set", args, "key");
  if (rejected(key, reply)) return;
  // This is checked after the key, so a call that lacks both reports the key.
  auto value = platform::required_value("store_set", args, "value");
  if (rejected(value, reply)) return;
  engine::relay_call(app, "store_set",
                     {{"key", key.value()}, {"value", value.value()}},
                     std::move(reply));
}

void store_delete(App& app, const Json& args, InvokeResolver reply) {
  auto key = platform::required_string("store_delete", args, "key");
  if (rejected(key, reply)) return;
  engine::relay_call(app, "store_delete", {{"key", key.value()}}, std::move(reply));
}

}  // namespace

void register_store_commands(platform::CommandTable& table) {
  // All three run on the pool rather than on the main thread.
  table.add("store_get", platform::CommandThread::Pool, store_get);
  table.add("store_set", platform::CommandThread::Pool, store_set);
  table.add("store_delete", platform::CommandThread::Pool, store_delete);
}

}  // namespace korvane::services
