// The crash log: one entry in <app data dir>/panic.log for every unrecoverable
// failure (a fatal error raised in our code, an uncaught exception, a fatal
// signal), written before the standard report, from whichever thread failed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <source_location>
#include <string>
#include <string_view>

namespace korvane::shell {

/// One crash-log entry: "[<secs>] v<version> panicked at <location>:\n<message>\n".
/// Negative clock readings are written as 0.
std::string crash_entry(std::int64_t unix_seconds, std::string_view location,
                        std::string_view message);

/// "file:line:column" with the file relative to the source tree.
std::string source_location_text(const std::source_location& where);

/// Creates `dir` with its parents and appends `entry` to dir/panic.log.
/// Every failure is ignored: a crash report must never fail in turn.
void append_crash_entry(const std::filesystem::path& dir, std::string_view entry);

/// Installs the hooks for uncaught exceptions and fatal signals. Keeps the
/// previous terminate handler and signal actions and hands over to them after
/// the entry is written. Call first thing in main.
void install_crash_hook();

/// Raises a fatal error: writes the entry, prints the standard report
/// ("thread '<name>' panicked at <location>:\n<message>") and aborts.
[[noreturn]] void fatal(std::string_view message,
                        std::source_location where = std::source_location::current());

}  // namespace korvane::shell
