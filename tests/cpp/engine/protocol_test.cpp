/*
 * Tests the line protocol between the shell and the engine. `build_request_line` must write a
 * compact, key-sorted object with the call's id and op, byte for byte what the JSON library's
 * `dump` writes for the same object. Its error on invalid UTF-8 must be the library's own
 * exception text. `classify_line` sorts each engine output line into Progress, Reply or Ignored
 * and extracts the id, ok flag, result text and error. Randomly damaged lines check that only
 * whole JSON values are ever passed on. `LineSplitter` must give the same lines however the stream
 * is chunked, and `trim_unicode_space` must strip only Unicode white space.
 */
#include "engine/protocol.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace korvane::engine {
namespace {

// Each member holds a key and a pointer into `members`, so the list is valid only while that
// object lives. A failed build is recorded as a non-fatal failure and gives an empty string, so
// the comparison also fails.
std::string line_for(std::uint64_t id, std::string_view op, const Json& members) {
  std::vector<RequestMember> list;
  for (const auto& [key, value] : members.items()) list.push_back({key, &value});
  auto line = build_request_line(id, op, list);
  EXPECT_TRUE(line.ok()) << line.error();
  return line.ok() ? line.value() : std::string();
}

TEST(RequestLine, IsCompactSortedUtf8WithOnlyRequiredEscapes) {
  struct Case {
    std::uint64_t id;
    std::string op;
    Json members;
    std::string expected;
  };
  // The expected lines show keys sorted by byte with id and op merged among them, no spaces, and a
  // final newline.
  const Case cases[] = {
      {7, "telethon", Json::object({{"command", "sync_status"}, {"args", Json::object()}}),
       "{\"args\":{},\"command\":\"sync_status\",\"id\":7,\"op\":\"telethon\"}\n"},
      {12, "store_get", Json::object({{"key", "language"}}), "{\"id\":12,\"key\":\"language\",\"op\":\"store_get\"}\n"},
      // Nested members in byte order; upper case sorts before lower case.
      {3, "telethon",
       Json::object({{"command", "scan_channel"},
                     {"args", {{"b", {{"z", 1}, {"a", {{{"y", 2}, {"x", true}}}}}}, {"B", nullptr}}}}),
       "{\"args\":{\"B\":null,\"b\":{\"a\":[{\"x\":true,\"y\":2}],\"z\":1}},\"command\":\"scan_channel\",\"id\":3,"
       "\"op\":\"telethon\"}\n"},
      // Non-ASCII as UTF-8, slash and DEL unescaped, control characters escaped.
      {1, "store_set", Json::object({{"key", "scan:@канал"}, {"value", "a\"b\\c/\x7f\n\r\t\b\f\x01\x1f😀"}}),
       "{\"id\":1,\"key\":\"scan:@канал\",\"op\":\"store_set\",\"value\":\"a\\\"b\\\\c/\x7f\\n\\r\\t\\b\\f\\u0001"
       "\\u001f😀\"}\n"},
      // Members named id or op are replaced by the call's own.
      {9, "store_get", Json::object({{"id", "mine"}, {"op", 5}, {"key", "k"}}), "{\"id\":9,\"key\":\"k\",\"op\":\"store_get\"}\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(line_for(c.id, c.op, c.members), c.expected);
}

// Makes a random JSON value. Past depth 3 only the six scalar choices remain, so nesting stops by
// depth 4. The text pieces include a NUL byte, control characters, DEL, U+2028, multi-byte
// characters and JSON punctuation.
Json random_json(std::mt19937& rng, int depth) {
  auto text = [&] {
    const std::string_view pieces[] = {"a", "Пост", "😀", "\"", "\\", "/", "\x7f", "\n", "\r", "\t", "\b", "\f",
                                       std::string_view("\0", 1), "\x01", "\x1f", " ", "\u2028", "é", "}", ","};
    std::string out;
    for (int k = static_cast<int>(rng() % 6); k > 0; --k) out += pieces[rng() % std::size(pieces)];
    return out;
  };
  switch (rng() % (depth > 3 ? 6 : 8)) {
    case 0: return text();
    // `rng()` gives 32 bits, so this spans -2^31 up to 2^31-1.
    case 1: return static_cast<std::int64_t>(rng()) - (1ll << 31);
    // The three largest unsigned 64-bit values, which fit no signed type.
    case 2: return std::uint64_t{18446744073709551615u} - rng() % 3;
    case 3: {
      // Includes negative zero, a huge exponent, a value with no exact decimal form and NaN, all
      // written as the library writes them.
      const double doubles[] = {0.0123, -2.5, 1500.0, 1e21, 5e-7, 1.0 / 3, -0.0, 1e300, 0.1 + 0.2, std::nan("")};
      return doubles[rng() % std::size(doubles)];
    }
    case 4: return rng() % 2 == 0;
    case 5: return nullptr;
    case 6: {
      Json array = Json::array();
      for (int k = static_cast<int>(rng() % 4); k > 0; --k) array.push_back(random_json(rng, depth + 1));
      return array;
    }
    default: {
      Json object = Json::object();
      for (int k = static_cast<int>(rng() % 4); k > 0; --k) object[text()] = random_json(rng, depth + 1);
      return object;
    }
  }
}

TEST(RequestLine, IsWhatTheLibraryWritesForTheSameRequestObject) {
  std::mt19937 rng(7);
  for (int round = 0; round < 5000; ++round) {
    Json members = Json::object();
    // Keys are "value" or k0 to k4, so repeats overwrite and objects hold at most four members.
    // The reference line is the library's dump of the same members plus id and op, whose object
    // keys come out sorted.
    for (int k = static_cast<int>(rng() % 4); k > 0; --k) members[rng() % 2 ? "value" : "k" + std::to_string(rng() % 5)] = random_json(rng, 0);
    Json request = members;
    request["id"] = round;
    request["op"] = "store_set";
    ASSERT_EQ(line_for(round, "store_set", members), request.dump() + "\n") << request.dump();
  }
}

TEST(RequestLine, FailsWithTheSerializersTextOnInvalidUtf8) {
  // The 0xFF byte sits at index 2, after "ok".
  Json bad = std::string("ok\xff");
  auto line = build_request_line(1, "store_get", {{"key", &bad}});
  ASSERT_FALSE(line.ok());
  EXPECT_EQ(line.error(), "[json.exception.type_error.316] invalid UTF-8 byte at index 2: 0xFF");
  // Deep inside a value, and in a member name: what the library says of the same request.
  const Json values[] = {{{"posts", {{{"text", "fine"}}, {{"text", std::string("caf\xc3")}}}}},
                         {{std::string("n\xe9x"), 1}}};
  for (const Json& value : values) {
    std::string said;
    try {
      Json({{"id", 2}, {"op", "store_set"}, {"value", value}}).dump();
    } catch (const Json::exception& e) {
      said = e.what();
    }
    line = build_request_line(2, "store_set", {{"value", &value}});
    ASSERT_FALSE(line.ok());
    EXPECT_EQ(line.error(), said);
    EXPECT_NE(said, "");
  }
}

TEST(OutputLine, IsClassifiedAsProgressReplyOrIgnored) {
  using K = EngineLine::Kind;
  struct Case {
    std::string line;
    K kind;
    std::uint64_t id = 0;
    bool ok = false;
    std::string text = {};  // progress or result JSON text, or the error
  };
  // The result keeps the engine's key order but loses spaces, and a missing result reads as
  // "null". An error that is not a string becomes "sidecar error". A missing ok with a string
  // error gives a failure with that error, while a non-boolean ok gives a failure with "sidecar
  // error". A progress member wins over everything else. An id must be a non-negative integer
  // literal that fits 64 bits, and any line that is not valid UTF-8 is ignored.
  const Case cases[] = {
      // Results and progress pass on compact, members in the engine's order.
      {R"({"id":4,"ok":true,"result":{"z":[1, 2],"a":{"y":1,"b":2}}})", K::Reply, 4, true, R"({"z":[1,2],"a":{"y":1,"b":2}})"},
      {R"({"id":4,"ok":true})", K::Reply, 4, true, "null"},
      {R"({"ok":true,"result":null,"id":18446744073709551615})", K::Reply, 18446744073709551615u, true, "null"},
      {R"({"id":5,"ok":false,"error":"FLOOD_WAIT_30"})", K::Reply, 5, false, "FLOOD_WAIT_30"},
      {R"({"id":5,"ok":false,"error":"say \"no\"\n\u00e9"})", K::Reply, 5, false, "say \"no\"\né"},
      {R"({"id":5,"ok":false,"error":42})", K::Reply, 5, false, "sidecar error"},
      {R"({"id":5,"error":"missing ok"})", K::Reply, 5, false, "missing ok"},
      {R"({"id":5,"ok":"true","result":1})", K::Reply, 5, false, "sidecar error"},
      {R"({"id":5,"ok":1,"result":1})", K::Reply, 5, false, "sidecar error"},
      // Progress wins over id, whatever the progress value is.
      {R"({"progress":{"type":"background"},"id":4,"ok":true})", K::Progress, 0, false, R"({"type":"background"})"},
      {R"({"progress":null})", K::Progress, 0, false, "null"},
      {R"({"progress":"text"})", K::Progress, 0, false, R"("text")"},
      {R"({"progress":12.5})", K::Progress, 0, false, "12.5"},
      // Escaped member names mean the same member.
      {R"({"\u0069d":6,"ok":true})", K::Reply, 6, true, "null"},
      // Padding, carriage returns and Unicode spaces around the object.
      {"  \t{\"id\":7,\"ok\":true}\r", K::Reply, 7, true, "null"},
      {"\u00a0\u3000{\"id\":7,\"ok\":true}\u2028\u205f", K::Reply, 7, true, "null"},
      // The last of repeated members counts.
      {R"({"id":1,"id":2,"ok":true})", K::Reply, 2, true, "null"},
      // Integers beyond 64 bits are valid JSON; the reply still arrives, with
      // the number as the page would read it anyway (a double).
      {R"({"id":8,"ok":true,"result":[18446744073709551616]})", K::Reply, 8, true, "[1.8446744073709552e+19]"},
      // Not usable ids.
      {R"({"id":3.0,"ok":true})", K::Ignored},
      {R"({"id":3e0,"ok":true})", K::Ignored},
      {R"({"id":"3","ok":true})", K::Ignored},
      {R"({"id":-3,"ok":true})", K::Ignored},
      {R"({"id":18446744073709551616,"ok":true})", K::Ignored},
      {R"({"ok":true})", K::Ignored},
      // Not objects, not JSON, nothing.
      {R"([{"id":1,"ok":true}])", K::Ignored},
      {R"("id")", K::Ignored},
      {R"({"id":1,"ok":true)", K::Ignored},
      {R"({"id":1,"ok":true} {})", K::Ignored},
      {"", K::Ignored},
      {" \t ", K::Ignored},
      {"{\"id\":1,\"ok\":true,\"result\":\"\xff\"}", K::Ignored},
      {"{\"id\":1,\"ok\":true,\"result\":\"\xed\xa0\x80\"}", K::Ignored},
      // Broken UTF-8 right beside white space that is trimmed away.
      {"\xe2\x80\xa8\x80{\"id\":1,\"ok\":true}", K::Ignored},
      {"{\"id\":1,\"ok\":true}\xf0\xe2\x80\xa8", K::Ignored},
      // A number too large for 64 bits, in a line that is not UTF-8.
      {"{\"id\":1,\"ok\":true,\"result\":123456789012345678901234567890,\"x\":\"\xc0\xaf\"}", K::Ignored},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EngineLine line = classify_line(c.line);
    ASSERT_EQ(line.kind, c.kind);
    if (c.kind == K::Progress) EXPECT_EQ(line.progress, c.text);
    // A Reply's compared text is its result when ok and its error otherwise.
    if (c.kind != K::Reply) continue;
    EXPECT_EQ(line.id, c.id);
    EXPECT_EQ(line.ok, c.ok);
    EXPECT_EQ(line.ok ? std::string(line.result) : line.error, c.text);
  }
}

TEST(OutputLine, DeepNestingIsStillRead) {
  // 3000 nested arrays must parse, and the result must be passed through as written.
  std::string deep = std::string(3000, '[') + std::string(3000, ']');
  EngineLine line = classify_line("{\"id\":1,\"ok\":true,\"result\":" + deep + "}");
  ASSERT_EQ(line.kind, EngineLine::Kind::Reply);
  EXPECT_EQ(line.result, deep);
}

TEST(OutputLine, WhateverTheEngineWritesOnlyCompleteJsonIsPassedOn) {
  // Results and progress values reach the page as text: they must always be
  // whole JSON values, however damaged the line around them.
  const std::string seeds[] = {
      R"({"id":12,"ok":true,"result":{"posts":[{"text":"a\"b","views":1.5e3}],"n":null}})",
      R"({"progress":{"type":"background","posts":[1,2,{"x":"}"}]}})",
      R"({"id":3,"ok":false,"error":"FLOOD_WAIT_\u0033"})",
  };
  // The alphabet mixes JSON punctuation, digits, the letters of true, false and null, two invalid
  // UTF-8 bytes, carriage return and tab.
  const std::string alphabet = "{}[]\",:\\ 0123456789.eE+-truefalsnl\x80\xff\r\t";
  std::mt19937 rng(7);
  int replies = 0;
  for (int round = 0; round < 30000; ++round) {
    std::string line = seeds[round % 3];
    // One to four random inserts, deletes or replacements per round; a delete or replacement that
    // falls at the end position is skipped.
    const int edits = 1 + static_cast<int>(rng() % 4);
    for (int e = 0; e < edits; ++e) {
      const std::size_t at = rng() % (line.size() + 1);
      switch (rng() % 3) {
        case 0: line.insert(at, 1, alphabet[rng() % alphabet.size()]); break;
        case 1: if (at < line.size()) line.erase(at, 1); break;
        default: if (at < line.size()) line[at] = alphabet[rng() % alphabet.size()];
      }
    }
    EngineLine out = classify_line(line);
    // `Json::accept` confirms the passed-on text is one complete JSON value.
    if (out.kind == EngineLine::Kind::Progress) EXPECT_TRUE(Json::accept(out.progress)) << line;
    if (out.kind == EngineLine::Kind::Reply && out.ok) {
      ++replies;
      EXPECT_TRUE(Json::accept(out.result)) << line;
    }
    // Any line not ignored must itself be valid JSON once trimmed, so damage elsewhere in the line
    // cannot slip through.
    if (out.kind != EngineLine::Kind::Ignored) EXPECT_TRUE(Json::accept(trim_unicode_space(line))) << line;
  }
  // Guards against a classifier that ignores everything, which would pass the checks above
  // trivially.
  EXPECT_GT(replies, 0);  // the mutations leave some lines intact
}

// Feeds the stream in random chunks of 1 to `max_chunk` bytes, the last clipped to what remains.
// `finish` then flushes a final line that has no line feed.
std::vector<std::string> split_in_chunks(const std::string& stream, std::mt19937& rng, std::size_t max_chunk) {
  std::vector<std::string> lines;
  LineSplitter splitter;
  auto on_line = [&](std::string_view line) { lines.emplace_back(line); };
  std::size_t pos = 0;
  std::uniform_int_distribution<std::size_t> pick(1, max_chunk);
  while (pos < stream.size()) {
    std::size_t n = std::min(pick(rng), stream.size() - pos);
    splitter.feed(std::string_view(stream).substr(pos, n), on_line);
    pos += n;
  }
  splitter.finish(on_line);
  return lines;
}

TEST(LineSplitter, GivesTheSameLinesWhateverTheChunking) {
  const std::string long_line(100000, 'y');
  // CRLF and LF both end a line, and "\n\n\r\n" yields two empty lines. A lone CR inside a line is
  // kept, and the unterminated last line still arrives through `finish`.
  const std::string stream = "first\r\nsecond\n\n\r\n" + long_line + "\nmid\rdle\r\nlast without feed";
  const std::vector<std::string> expected = {"first", "second", "", "", long_line, "mid\rdle", "last without feed"};
  std::mt19937 rng(20261215);
  // A chunk size of 1 splits every CRLF pair. 200000 exceeds the stream's length of about 100040
  // bytes, so the whole stream arrives in one chunk.
  for (std::size_t max_chunk : {1u, 2u, 7u, 8192u, 200000u}) {
    for (int round = 0; round < 5; ++round) {
      EXPECT_EQ(split_in_chunks(stream, rng, max_chunk), expected) << "chunks up to " << max_chunk;
    }
  }
}

// The CR ends one chunk and the LF starts the next, so the splitter must hold the CR until it sees
// the following byte.
TEST(LineSplitter, CarriageReturnSplitFromItsLineFeedIsStillDropped) {
  std::vector<std::string> lines;
  LineSplitter splitter;
  auto on_line = [&](std::string_view line) { lines.emplace_back(line); };
  splitter.feed("abc\r", on_line);
  splitter.feed("\ndef", on_line);
  splitter.finish(on_line);
  EXPECT_EQ(lines, (std::vector<std::string>{"abc", "def"}));
}

TEST(Trim, RemovesUnicodeWhiteSpaceOnly) {
  // ASCII white space including vertical tab and form feed is trimmed, as are the Unicode space
  // characters. Zero-width space and BOM are kept, and a string of white space alone becomes
  // empty.
  const std::pair<std::string, std::string> cases[] = {
      {" \t\n\v\f\r{}\r\n ", "{}"},
      {"\u0085\u00a0\u1680\u2000\u200a\u2028\u2029\u202f\u205f\u3000{}\u3000", "{}"},
      {"\u200b{}\ufeff", "\u200b{}\ufeff"},  // zero-width space and BOM are not white space
      {"\u00a0", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(trim_unicode_space(in), out) << in;
}

}  // namespace
}  // namespace korvane::engine
