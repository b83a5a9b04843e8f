#include "engine/protocol.hpp"

#include <simdjson.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

namespace korvane::engine {

namespace {

constexpr char kHex[] = "0123456789abcdef";

// Bytes that must be escaped inside a JSON text: quotation mark, reverse
// solidus and the control characters.
constexpr bool needs_escape(unsigned char c) { return c < 0x20 || c == '"' || c == '\\'; }

// Whether eight bytes are all ASCII that is written as is (word-at-a-time
// test; the common case for keys and most texts).
inline bool all_plain(std::uint64_t x) {
  constexpr std::uint64_t ones = 0x0101010101010101ULL, highs = 0x8080808080808080ULL;
  const std::uint64_t quote = x ^ (ones * '"'), backslash = x ^ (ones * '\\');
  const std::uint64_t control = (x - ones * 0x20) & ~x;
  const std::uint64_t has_quote = (quote - ones) & ~quote;
  const std::uint64_t has_backslash = (backslash - ones) & ~backslash;
  return ((control | has_quote | has_backslash | x) & highs) == 0;
}

// Length of the well-formed UTF-8 sequence at p, or 0.
inline std::size_t sequence_length(const unsigned char* p, const unsigned char* end) {
  const unsigned char c = p[0];
  std::size_t len;
  unsigned char lo = 0x80, hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;  // no surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  if (static_cast<std::size_t>(end - p) < len) return 0;
  if (p[1] < lo || p[1] > hi) return 0;
  for (std::size_t i = 2; i < len; ++i) {
    if (p[i] < 0x80 || p[i] > 0xBF) return 0;
  }
  return len;
}

void write_string(std::string& out, std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  const auto* run = p;
  auto flush = [&] { out.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(p - run)); };
  // Keys and most texts are short plain ASCII: one resize and copy then.
  if (text.size() <= 64) {
    const auto* q = p;
    while (q < end && *q < 0x80 && !needs_escape(*q)) ++q;
    if (q == end) {
      const std::size_t at = out.size();
      out.resize(at + text.size() + 2);
      char* dst = out.data() + at;
      dst[0] = '"';
      std::memcpy(dst + 1, text.data(), text.size());
      dst[text.size() + 1] = '"';
      return;
    }
  }
  out.push_back('"');
  while (p < end) {
    if (end - p >= 8) {
      std::uint64_t word;
      std::memcpy(&word, p, 8);
      if (all_plain(word)) {
        p += 8;
        continue;
      }
    }
    const unsigned char c = *p;
    if (c >= 0x80) {
      std::size_t n = sequence_length(p, end);
      if (n == 0) {
        // Let the library produce its own error (with the offending byte and index).
        (void)Json(std::string(text)).dump();
        throw Json::type_error::create(316, "invalid UTF-8", nullptr);
      }
      p += n;
      continue;
    }
    if (!needs_escape(c)) {
      ++p;
      continue;
    }
    flush();
    switch (c) {
      case '"': out.append("\\\""); break;
      case '\\': out.append("\\\\"); break;
      case '\b': out.append("\\b"); break;
      case '\f': out.append("\\f"); break;
      case '\n': out.append("\\n"); break;
      case '\r': out.append("\\r"); break;
      case '\t': out.append("\\t"); break;
      default: {
        const char u[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
        out.append(u, sizeof u);
      }
    }
    ++p;
    run = p;
  }
  flush();
  out.push_back('"');
}

template <class Int>
void write_integer(std::string& out, Int value) {
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, static_cast<std::size_t>(end - buf));
}

void write_float(std::string& out, double value) {
  if (!std::isfinite(value)) {
    out.append("null");
    return;
  }
  // The library's own shortest round-trip form, so numbers read as they did.
  char buf[64];
  char* end = nlohmann::detail::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, static_cast<std::size_t>(end - buf));
}

}  // namespace

void write_compact_json(std::string& out, const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: out.append("null"); return;
    case Json::value_t::boolean: out.append(value.get<bool>() ? "true" : "false"); return;
    case Json::value_t::number_integer: write_integer(out, value.get<std::int64_t>()); return;
    case Json::value_t::number_unsigned: write_integer(out, value.get<std::uint64_t>()); return;
    case Json::value_t::number_float: write_float(out, value.get<double>()); return;
    case Json::value_t::string: write_string(out, value.get_ref<const std::string&>()); return;
    case Json::value_t::array: {
      out.push_back('[');
      bool first = true;
      for (const auto& item : value.get_ref<const Json::array_t&>()) {
        if (!first) out.push_back(',');
        first = false;
        write_compact_json(out, item);
      }
      out.push_back(']');
      return;
    }
    case Json::value_t::object: {
      // The object type is an ordered map, so iteration is already byte order.
      out.push_back('{');
      bool first = true;
      for (const auto& [key, item] : value.get_ref<const Json::object_t&>()) {
        if (!first) out.push_back(',');
        first = false;
        write_string(out, key);
        out.push_back(':');
        write_compact_json(out, item);
      }
      out.push_back('}');
      return;
    }
    case Json::value_t::binary:
    case Json::value_t::discarded:
      out.append(value.dump());
      return;
  }
}

std::optional<std::string> append_request_line(std::string& line, std::uint64_t id, std::string_view op,
                                               std::span<const RequestMember> members) {
  // `id` and `op` are written in place rather than wrapped in JSON values, and
  // the member list is sorted on the stack: on the relay's path every heap
  // allocation per call shows. A null value marks them in the sorted list.
  constexpr std::size_t kOnStack = 8;
  std::array<RequestMember, kOnStack> local;
  std::vector<RequestMember> spill;
  RequestMember* list = local.data();
  if (members.size() + 2 > kOnStack) {
    spill.resize(members.size() + 2);
    list = spill.data();
  }
  std::size_t count = 0;
  for (const auto& m : members) {
    if (m.key != "id" && m.key != "op") list[count++] = m;
  }
  list[count++] = {"id", nullptr};
  list[count++] = {"op", nullptr};
  std::sort(list, list + count, [](const RequestMember& a, const RequestMember& b) { return a.key < b.key; });
  try {
    line.push_back('{');
    for (std::size_t i = 0; i < count; ++i) {
      const RequestMember& member = list[i];
      if (i > 0) line.push_back(',');
      write_string(line, member.key);
      line.push_back(':');
      if (member.value) {
        write_compact_json(line, *member.value);
      } else if (member.key == "id") {
        write_integer(line, id);
      } else if (member.key == "op") {
        write_string(line, op);
      } else {
        line.append("null");
      }
    }
    line.append("}\n");
  } catch (const std::exception& e) {
    return std::string(e.what());
  }
  return std::nullopt;
}

Result<std::string> build_request_line(std::uint64_t id, std::string_view op,
                                       std::vector<RequestMember> members) {
  std::string line;
  if (auto error = append_request_line(line, id, op, members)) {
    return Result<std::string>::failure(std::move(*error));
  }
  return line;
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

// Lines above this size get a parser of their own, dropped afterwards, so one
// huge line does not pin its buffers for the rest of the run.
constexpr std::size_t kKeepParserCapacity = 8u << 20;

bool is_json_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Scanner over text already known to be valid JSON.
struct Scanner {
  const char* p;
  const char* end;

  void skip_space() {
    while (p < end && is_json_space(*p)) ++p;
  }
  // p at the opening quote; leaves p after the closing quote.
  void skip_string() {
    ++p;
    while (p < end) {
      char c = *p;
      if (c == '"') {
        ++p;
        return;
      }
      p += (c == '\\') ? 2 : 1;
    }
  }
  void skip_value() {
    char c = *p;
    if (c == '"') {
      skip_string();
      return;
    }
    if (c == '{' || c == '[') {
      std::size_t depth = 0;
      while (p < end) {
        c = *p;
        if (c == '"') {
          skip_string();
          continue;
        }
        if (c == '{' || c == '[') {
          ++depth;
        } else if (c == '}' || c == ']') {
          if (--depth == 0) {
            ++p;
            return;
          }
        }
        ++p;
      }
      return;
    }
    while (p < end && *p != ',' && *p != '}' && *p != ']' && !is_json_space(*p)) ++p;
  }
};

std::string decode_string(std::string_view quoted) {
  std::string_view inner = quoted.substr(1, quoted.size() - 2);
  if (inner.find('\\') == std::string_view::npos) return std::string(inner);
  return Json::parse(quoted).get<std::string>();
}

bool parse_unsigned(std::string_view raw, std::uint64_t& out) {
  if (raw.empty() || !std::all_of(raw.begin(), raw.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return false;
  auto [end, ec] = std::from_chars(raw.data(), raw.data() + raw.size(), out);
  return ec == std::errc() && end == raw.data() + raw.size();
}

}  // namespace

struct LineClassifier::Parser {
  simdjson::dom::parser dom;
};

LineClassifier::LineClassifier() : parser_(std::make_unique<Parser>()) {}
LineClassifier::~LineClassifier() = default;

std::size_t LineClassifier::padding() { return simdjson::SIMDJSON_PADDING; }

EngineLine LineClassifier::classify(const char* data, std::size_t size) {
  EngineLine line;
  // No separate UTF-8 pass: the parser's first stage checks the whole text
  // before anything else, and trimming only removes well-formed white space,
  // so a line that is not UTF-8 still fails below (never reaching the
  // fallback parser).
  std::string_view text = trim_unicode_space(std::string_view(data, size));
  if (text.empty()) return line;

  // Full validation first: the scan below assumes well-formed JSON.
  bool valid;
  {
    auto parsed = parser_->dom.parse(text.data(), text.size(), false);
    auto error = parsed.error();
    if (error == simdjson::SUCCESS) {
      valid = true;
    } else if (error == simdjson::NUMBER_ERROR || error == simdjson::DEPTH_ERROR) {
      // Integers beyond 64 bits and very deep nesting are valid JSON that this
      // parser declines; the slower general parser decides.
      valid = Json::accept(text.begin(), text.end());
    } else {
      valid = false;
    }
    if (text.size() > kKeepParserCapacity) parser_->dom = simdjson::dom::parser();
  }
  if (!valid || text.front() != '{') return line;

  std::string_view progress, id, ok, result, error;
  bool has_progress = false, has_id = false, has_ok = false, has_result = false, has_error = false;
  Scanner s{text.data(), text.data() + text.size()};
  ++s.p;
  s.skip_space();
  while (s.p < s.end && *s.p == '"') {
    const char* key_start = s.p;
    s.skip_string();
    std::string_view key(key_start, static_cast<std::size_t>(s.p - key_start));
    s.skip_space();
    ++s.p;  // ':'
    s.skip_space();
    const char* value_start = s.p;
    s.skip_value();
    std::string_view value(value_start, static_cast<std::size_t>(s.p - value_start));
    // A repeated member counts with its last value. The key is decoded once
    // (rarely needed: escapes in a key) rather than once per name tried.
    std::string_view name = key.substr(1, key.size() - 2);
    std::string decoded;
    if (name.find('\\') != std::string_view::npos) {
      decoded = decode_string(key);
      name = decoded;
    }
    if (name == "progress") {
      progress = value;
      has_progress = true;
    } else if (name == "id") {
      id = value;
      has_id = true;
    } else if (name == "ok") {
      ok = value;
      has_ok = true;
    } else if (name == "result") {
      result = value;
      has_result = true;
    } else if (name == "error") {
      error = value;
      has_error = true;
    }
    s.skip_space();
    if (s.p < s.end && *s.p == ',') {
      ++s.p;
      s.skip_space();
    }
  }

  if (has_progress) {
    line.kind = EngineLine::Kind::Progress;
    line.progress = progress;
    return line;
  }
  if (!has_id || !parse_unsigned(id, line.id)) return line;
  line.kind = EngineLine::Kind::Reply;
  line.ok = has_ok && ok == "true";
  if (line.ok) {
    line.result = has_result ? result : std::string_view("null");
  } else {
    line.error = (has_error && error.front() == '"') ? decode_string(error) : std::string("sidecar error");
  }
  return line;
}

// ---------------------------------------------------------------------------
// Line splitting

void LineSplitter::append_carry(const char* data, std::size_t size) {
  std::size_t need = carry_size_ + size + LineClassifier::padding();
  if (carry_.size() < need) carry_.resize(std::max(need, carry_.size() * 2));
  std::memcpy(carry_.data() + carry_size_, data, size);
  carry_size_ += size;
  carrying_ = true;
}

void LineSplitter::release_large_carry() {
  if (carry_.size() > kKeepParserCapacity) std::vector<char>().swap(carry_);
}

}  // namespace korvane::engine
