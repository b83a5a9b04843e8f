// The engine bridge's surface for the rest of the shell: starting the engine,
// and relaying one call to it on behalf of a native command.
#pragma once

#include "engine/notices.hpp"
#include "engine/process.hpp"
#include "engine/relay.hpp"
#include "engine/sidecar.hpp"
#include "engine/watch.hpp"

#include <memory>

namespace korvane::engine {

/// The version passed to the engine as KORVANE_VERSION.
std::string_view program_version();

/// Locates the engine for the executable at `exe`, starts it and its reader,
/// error-copier and exit-watcher threads, and attaches the `Sidecar` and its
/// `EngineWatch` to `app`. On failure: one "[sidecar] " line on standard
/// error, a `Sidecar` holding the error, and an information box queued on the
/// main thread. Returns the state. Must be called on the main thread.
std::shared_ptr<Sidecar> start_engine(platform::App& app, const Result<fs::path>& exe,
                                      RestartPolicy policy = {});

/// Relays one operation for a native command and answers `reply` when the
/// engine has answered; returns at once. Fails with "sidecar is not running"
/// when no `Sidecar` is attached yet.
void relay_call(platform::App& app, std::string_view op, std::initializer_list<RequestMember> members,
                platform::InvokeResolver reply);

}  // namespace korvane::engine
