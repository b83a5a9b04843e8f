#include "engine/protocol.hpp"

#include "shell/platform/utf8.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <map>


namespace korvane::engine {

namespace {

using Writer = nlohmann::detail::serializer<Json>;

// The bytes a JSON string cannot hold as they are: the quote, the backslash
// and the control characters.
constexpr std::array<bool, 256> kEscapedInString = [] {
  std::array<bool, 256> table{};
  for (int c = 0; c < 0x20; ++c) table[static_cast<std::size_t>(c)] = true;
  table['"'] = true;
  table['\\'] = true;
  return table;
}();

// Writes `text` as the library's writer writes a string: UTF-8 as it is, the
// short escapes, \u00xx in lower case for the other control characters. The
// runs between escapes are copied whole; the library's writer decodes every
// character and, measured alone, took twice as long over a 1 MB post cache
// (bench_large_values, store_set, target <= 5 ms/MB). Text that is not UTF-8 is left to that
// writer, which fails with its own message.
void write_string(std::string& out, Writer& writer, std::string_view text) {
  if (!platform::is_valid_utf8(text)) {
    writer.dump(Json(text), false, false, 0);
    return;
  }
  out += '"';
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::size_t run = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned char c = p[i];
    if (!kEscapedInString[c]) continue;
    out.append(text.substr(run, i - run));
    run = i + 1;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default: {
        constexpr char kHex[] = "0123456789abcdef";
        const char escape[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
        out.append(escape, sizeof escape);
      }
    }
  }
  out.append(text.substr(run));
  out += '"';
}

// Writes `value` compact, as dump() writes it: objects in the order they keep
// their members (by name), numbers and literals by the library's own writer.
void write_value(std::string& out, Writer& writer, const Json& value) {
  switch (value.type()) {
    case Json::value_t::object: {
      out += '{';
      bool first = true;
      for (const auto& [name, member] : value.get_ref<const Json::object_t&>()) {
        if (!first) out += ',';
        first = false;
        write_string(out, writer, name);
        out += ':';
        write_value(out, writer, member);
      }
      out += '}';
      return;
    }
    case Json::value_t::array: {
      out += '[';
      bool first = true;
      for (const Json& element : value.get_ref<const Json::array_t&>()) {
        if (!first) out += ',';
        first = false;
        write_value(out, writer, element);
      }
      out += ']';
      return;
    }
    case Json::value_t::string:
      write_string(out, writer, value.get_ref<const std::string&>());
      return;
    default:
      writer.dump(value, false, false, 0);
  }
}

}  // namespace

Result<std::string> build_request_line(std::uint64_t id, std::string_view op,
                                       std::vector<RequestMember> members) {
  try {
    // The members are written where they stand, in byte order of their names
    // (a later member of a name replaces an earlier one), as a request object
    // would be written; copying a 1 MB value into such an object first cost
    // as much again as writing it.
    const Json id_value = id;
    const Json op_value = op;
    std::map<std::string_view, const Json*> sorted;
    for (const auto& member : members) sorted[member.key] = member.value;
    sorted["id"] = &id_value;
    sorted["op"] = &op_value;
    std::string line = "{";
    // The library's writer (for numbers) writes into the line itself.
    Writer writer(nlohmann::detail::output_adapter<char, std::string>(line), ' ');
    for (const auto& [key, value] : sorted) {
      if (line.size() > 1) line += ',';
      write_string(line, writer, key);
      line += ':';
      write_value(line, writer, *value);
    }
    line += "}\n";
    return line;
  } catch (const Json::exception& e) {
    return Result<std::string>::failure(e.what());
  }
}

// ---------------------------------------------------------------------------
// Trimming

namespace {

// Length of the Unicode white-space character that starts `s`, or 0.
std::size_t leading_space(std::string_view s) {
  auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  if (s.empty()) return 0;
  unsigned char c = b(0);
  if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return 1;
  if (s.size() >= 2 && c == 0xC2 && (b(1) == 0x85 || b(1) == 0xA0)) return 2;
  if (s.size() >= 3) {
    unsigned char c1 = b(1), c2 = b(2);
    if (c == 0xE1 && c1 == 0x9A && c2 == 0x80) return 3;                       // U+1680
    if (c == 0xE2 && c1 == 0x80 && ((c2 >= 0x80 && c2 <= 0x8A) || c2 == 0xA8 || c2 == 0xA9 || c2 == 0xAF))
      return 3;                                                                 // U+2000..200A, 2028, 2029, 202F
    if (c == 0xE2 && c1 == 0x81 && c2 == 0x9F) return 3;                       // U+205F
    if (c == 0xE3 && c1 == 0x80 && c2 == 0x80) return 3;                       // U+3000
  }
  return 0;
}

// Length of the Unicode white-space character that ends `s`, or 0.
std::size_t trailing_space(std::string_view s) {
  if (s.empty()) return 0;
  if (leading_space(s.substr(s.size() - 1)) == 1) return 1;
  if (s.size() >= 2 && leading_space(s.substr(s.size() - 2)) == 2) return 2;
  if (s.size() >= 3 && leading_space(s.substr(s.size() - 3)) == 3) return 3;
  return 0;
}

}  // namespace

std::string_view trim_unicode_space(std::string_view text) {
  while (std::size_t n = leading_space(text)) text.remove_prefix(n);
  while (std::size_t n = trailing_space(text)) text.remove_suffix(n);
  return text;
}

// ---------------------------------------------------------------------------
// Classifying output lines

namespace {

// Bytes that stand for themselves inside a string: not the quote, the
// backslash or a control character.
constexpr std::array<bool, 256> kPlainInString = [] {
  std::array<bool, 256> table{};
  for (int c = 0x20; c < 0x100; ++c) table[static_cast<std::size_t>(c)] = c != '"' && c != '\\';
  return table;
}();

// Whether `text` is one JSON value exactly as nlohmann would write it back
// after reading it: no white space, no member name twice in an object, only
// the escapes the writer uses (\" \\ \b \f \n \r \t and \u00xx below 0x20),
// integers without leading zeros that fit 64 bits, and doubles in exactly the
// writer's digits for them (JSON.stringify's shortest digits mostly are),
// in well-formed UTF-8.
bool is_canonical_json(std::string_view text) {
  struct Open {
    bool object;
    std::vector<std::string_view> names;  // of an object, so far
  };
  std::vector<Open> open;
  std::size_t depth = 0;  // entries of `open` in use; kept to reuse their name lists
  std::size_t i = 0;
  const std::size_t n = text.size();
  // Reads the string starting at i (on its quote); returns false when it is not canonical.
  auto string = [&](std::string_view* out) {
    const std::size_t start = i;
    // A local index and pointer: with the captured `i` the compiler stored
    // the index on every byte, and strings are most of a post cache
    // (bench_large_values, store_get).
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t k = i + 1;
    unsigned char seen = 0;  // every plain byte or'ed together: its high bit tells of non-ASCII
    for (;;) {
      while (k < n && kPlainInString[p[k]]) seen |= p[k++];
      if (k >= n) return false;
      const unsigned char c = p[k];
      if (c == '"') break;
      if (c < 0x20) return false;
      // A backslash.
      if (k + 1 >= n) return false;
      const char e = text[k + 1];
      if (e == '"' || e == '\\' || e == 'b' || e == 'f' || e == 'n' || e == 'r' || e == 't') {
        // \b and the like stand for control characters, never written otherwise.
        k += 2;
        continue;
      }
      if (e != 'u' || k + 6 > n || text.substr(k + 2, 2) != "00") return false;
      const char h = text[k + 4], l = text[k + 5];
      const bool low_hex = (l >= '0' && l <= '9') || (l >= 'a' && l <= 'f');
      if ((h != '0' && h != '1') || !low_hex) return false;
      // The writer uses the short forms for these five.
      const int code = (h - '0') * 16 + (l <= '9' ? l - '0' : l - 'a' + 10);
      if (code == '\b' || code == '\f' || code == '\n' || code == '\r' || code == '\t') return false;
      k += 6;
    }
    // Outside strings the grammar admits ASCII only, so this is the whole UTF-8 check.
    if ((seen & 0x80) && !platform::is_valid_utf8(text.substr(start + 1, k - start - 1))) return false;
    if (out) *out = text.substr(start, k + 1 - start);
    i = k + 1;
    return true;
  };
  auto number = [&] {
    const std::size_t start = i;
    if (text[i] == '-') ++i;
    if (i >= n || text[i] < '0' || text[i] > '9') return false;
    if (text[i] == '0') {
      ++i;
    } else {
      while (i < n && text[i] >= '0' && text[i] <= '9') ++i;
    }
    const std::size_t int_digits = i - start - (text[start] == '-' ? 1 : 0);
    if (i >= n || (text[i] != '.' && text[i] != 'e' && text[i] != 'E')) {
      // -0 is written back as 0; 18 digits always fit 64 bits, longer
      // integers are left to the parser.
      return !(text[start] == '-' && text[start + 1] == '0') && int_digits <= 18;
    }
    // A double: canonical when the writer's digits for it are these.
    if (text[i] == '.') {
      ++i;
      const std::size_t frac = i;
      while (i < n && text[i] >= '0' && text[i] <= '9') ++i;
      if (i == frac) return false;
    }
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
      ++i;
      if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
      const std::size_t exp = i;
      while (i < n && text[i] >= '0' && text[i] <= '9') ++i;
      if (i == exp) return false;
    }
    const std::string_view token = text.substr(start, i - start);
    double value = 0;
    const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
    if (error != std::errc() || end != token.data() + token.size() || !std::isfinite(value)) return false;
    char written[64];
    const char* written_end = nlohmann::detail::to_chars(written, written + sizeof written, value);
    return token == std::string_view(written, static_cast<std::size_t>(written_end - written));
  };
  for (;;) {
    // A value.
    if (i >= n) return false;
    const char c = text[i];
    if (c == '{' || c == '[') {
      if (depth == open.size()) open.emplace_back();
      open[depth].object = c == '{';
      open[depth].names.clear();
      ++depth;
      ++i;
      if (i < n && text[i] == (c == '{' ? '}' : ']')) {
        --depth;
        ++i;
      } else if (c == '{') {
        std::string_view name;
        if (i >= n || text[i] != '"' || !string(&name)) return false;
        open[depth - 1].names.push_back(name);
        if (i >= n || text[i] != ':') return false;
        ++i;
        continue;
      } else {
        continue;
      }
    } else if (c == '"') {
      if (!string(nullptr)) return false;
    } else if (c == '-' || (c >= '0' && c <= '9')) {
      if (!number()) return false;
    } else if (text.substr(i, 4) == "true" || text.substr(i, 4) == "null") {
      i += 4;
    } else if (text.substr(i, 5) == "false") {
      i += 5;
    } else {
      return false;
    }
    // After a value: close what ends here, then a separator.
    for (;;) {
      if (depth == 0) return i == n;
      Open& inner = open[depth - 1];
      if (i >= n) return false;
      if (text[i] == (inner.object ? '}' : ']')) {
        --depth;
        ++i;
        continue;
      }
      if (text[i] != ',') return false;
      ++i;
      if (inner.object) {
        std::string_view name;
        if (i >= n || text[i] != '"' || !string(&name)) return false;
        for (std::string_view seen : inner.names)
          if (seen == name) return false;  // the reader keeps the last, the writer writes one
        inner.names.push_back(name);
        if (i >= n || text[i] != ':') return false;
        ++i;
      }
      break;
    }
  }
}

}  // namespace

// A reply in the form the engine writes, {"id":N,"ok":true,"result":R}, whose
// result nlohmann would write back unchanged, is classified without being
// read into a document and written again: a 1 MB store_get reply then costs
// the shell about 3 ms/MB instead of about 60 (build/bench/bench_large_values,
// target <= 5 ms/MB), and a returning user's 340 KB post cache reaches the
// page about 20 ms sooner. The result is exactly what the parser would give.
std::optional<EngineLine> plain_reply(std::string_view text) {
  constexpr std::string_view head = "{\"id\":";
  constexpr std::string_view middle = ",\"ok\":true,\"result\":";
  if (!text.starts_with(head) || text.back() != '}') return std::nullopt;
  std::size_t i = head.size();
  std::uint64_t id = 0;
  const std::size_t digits = i;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    if (i - digits == 19) return std::nullopt;  // longer ids are left to the parser
    id = id * 10 + static_cast<std::uint64_t>(text[i] - '0');
    ++i;
  }
  if (i == digits || (text[digits] == '0' && i - digits > 1)) return std::nullopt;
  if (text.substr(i, middle.size()) != middle) return std::nullopt;
  const std::string_view result = text.substr(i + middle.size(), text.size() - 1 - i - middle.size());
  if (!is_canonical_json(result)) return std::nullopt;
  EngineLine line;
  line.kind = EngineLine::Kind::Reply;
  line.id = id;
  line.ok = true;
  line.result = std::string(result);
  return line;
}

EngineLine classify_line(std::string_view raw) {
  // Trimming only removes well-formed white space, so a line that is not
  // UTF-8 still fails to parse below.
  const std::string_view text = trim_unicode_space(raw);
  if (text.empty()) return {};
  if (auto line = plain_reply(text)) return std::move(*line);
  return classify_parsed(text);
}

EngineLine classify_parsed(std::string_view raw) {
  EngineLine line;
  const std::string_view text = trim_unicode_space(raw);
  if (text.empty()) return line;
  const auto value = nlohmann::ordered_json::parse(text, nullptr, false);
  if (!value.is_object()) return line;  // not JSON at all, or not an object

  if (auto progress = value.find("progress"); progress != value.end()) {
    line.kind = EngineLine::Kind::Progress;
    line.progress = progress->dump();
    return line;
  }
  auto id = value.find("id");
  if (id == value.end() || !id->is_number_unsigned()) return line;
  line.kind = EngineLine::Kind::Reply;
  line.id = id->get<std::uint64_t>();
  auto ok = value.find("ok");
  line.ok = ok != value.end() && ok->is_boolean() && ok->get<bool>();
  if (line.ok) {
    auto result = value.find("result");
    line.result = result == value.end() ? "null" : result->dump();
  } else {
    auto error = value.find("error");
    line.error = error != value.end() && error->is_string() ? error->get<std::string>() : "sidecar error";
  }
  return line;
}

}  // namespace korvane::engine
