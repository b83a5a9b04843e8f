/*
 * Looks up members of a command's JSON argument object and builds the invalid-argument texts the
 * page receives. Every accessor goes through member(), so an argument value that is not an object
 * reads as having no keys. The returned pointers point into `args` and are only valid while that
 * object is alive and unchanged.
 */
#include "shell/platform/args.hpp"

namespace korvane::platform {

namespace {

// Shared opening of every refusal, e.g. "invalid args `path` for command `save`: ".
std::string prefix(std::string_view command, std::string_view key) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: ";
}

// For command "save" and key "path" this yields "invalid args `path` for command `save`: command
// save missing required key path".
std::string missing(std::string_view command, std::string_view key) {
  return prefix(command, key) + "command " + std::string(command) + " missing required key " + std::string(key);
}

// Describes the value actually received. Scalars are shown as JSON text, so the string x appears
// as "string \"x\"" and the integer 3 as "integer `3`". Arrays and objects are named only by their
// kind.
std::string unexpected(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return "boolean `" + value.dump() + "`";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return "integer `" + value.dump() + "`";
    case Json::value_t::number_float: return "floating point `" + value.dump() + "`";
    case Json::value_t::string: return "string " + value.dump();
    case Json::value_t::array: return "sequence";
    case Json::value_t::object: return "map";
    default: return "value";
  }
}

Result<const Json*> wrong_type(std::string_view command, std::string_view key, const Json& value,
                               std::string_view expected) {
  return Result<const Json*>::failure(prefix(command, key) + "invalid type: " + unexpected(value) +
                                      ", expected " + std::string(expected));
}

// A non-object `args` (null, array, scalar) yields null here, so every required accessor reports
// the key as missing rather than as a type error.
const Json* member(const Json& args, std::string_view key) {
  if (!args.is_object()) return nullptr;
  auto it = args.find(key);
  return it == args.end() ? nullptr : &*it;
}

}  // namespace

Result<const Json*> required_value(std::string_view command, const Json& args, std::string_view key) {
  if (const Json* v = member(args, key)) return v;
  return Result<const Json*>::failure(missing(command, key));
}

Result<const Json*> required_string(std::string_view command, const Json& args, std::string_view key) {
  const Json* v = member(args, key);
  if (!v) return Result<const Json*>::failure(missing(command, key));
  if (!v->is_string()) return wrong_type(command, key, *v, "a string");
  return v;
}

Result<const Json*> optional_string(std::string_view command, const Json& args, std::string_view key) {
  const Json* v = member(args, key);
  // Absent and explicit null both succeed with a null pointer; callers must check the pointer
  // before use.
  if (!v || v->is_null()) return static_cast<const Json*>(nullptr);
  if (!v->is_string()) return wrong_type(command, key, *v, "a string");
  return v;
}

Result<const Json*> required_integer(std::string_view command, const Json& args, std::string_view key) {
  const Json* v = member(args, key);
  if (!v) return Result<const Json*>::failure(missing(command, key));
  // Only JSON integers pass; a float such as 1.5 or 2.0 is refused as "floating point".
  if (!v->is_number_integer()) return wrong_type(command, key, *v, "an integer");
  return v;
}

}  // namespace korvane::platform
