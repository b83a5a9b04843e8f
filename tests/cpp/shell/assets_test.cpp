/*
 * Tests serve_asset's path lookup on a small hand-built table and on the compiled-in table. The
 * fixture compresses each body with Brotli through compress and appends an Asset built from the
 * stored key and buffer. The CompiledAssets tests compare the built-in table with the files in the
 * UI build folder on disk. They also recompute the SHA-256 hash of each script and compare it with
 * script_hashes.
 */
#include "shell/assets.hpp"

#include "support/temp_dir.hpp"

#include <brotli/encode.h>
#include <gtest/gtest.h>
#include <sodium.h>

#include <deque>

namespace korvane::shell {
namespace {

std::vector<unsigned char> compress(std::string_view text) {
  // The encoder's worst-case bound plus some slack. size is in and out: capacity going in, written
  // length coming back, which resize then trims to.
  std::vector<unsigned char> out(BrotliEncoderMaxCompressedSize(text.size()) + 16);
  size_t size = out.size();
  BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                        text.size(), reinterpret_cast<const uint8_t*>(text.data()), &size, out.data());
  out.resize(size);
  return out;
}

// A table with one entry for each step of the lookup.
class AssetLookup : public ::testing::Test {
protected:
  void SetUp() override {
    add("/index.html", "<doc>");
    add("/about.html", "<about>");
    add("/docs/index.html", "<docs>");
    add("/assets/app.js", "js();");
    add("/logo.svg", "<svg/>");
    add("/data.bin", "raw");
  }
  void add(std::string_view key, std::string_view text) {
    keys.emplace_back(key);
    data.push_back(compress(text));
    table.push_back({keys.back(), data.back()});
  }
  // Deques keep earlier elements in place as later ones are added, so whatever an Asset refers to
  // from an earlier add stays valid.
  std::deque<std::string> keys;
  std::deque<std::vector<unsigned char>> data;
  std::vector<Asset> table;
};

// Lookup order: the exact key, then path + ".html", then path + "/index.html" with or without a
// trailing slash, and finally "/index.html" for anything else. The content type follows the served
// key's extension, and an unknown extension gives application/octet-stream.
TEST_F(AssetLookup, TriesPathThenHtmlThenIndexThenTheDocument) {
  struct Case {
    std::string_view path, key, body, type;
  } cases[] = {
      {"/assets/app.js", "/assets/app.js", "js();", "text/javascript"},
      {"/about", "/about.html", "<about>", "text/html"},
      {"/docs", "/docs/index.html", "<docs>", "text/html"},
      {"/docs/", "/docs/index.html", "<docs>", "text/html"},
      {"/", "/index.html", "<doc>", "text/html"},
      {"/channel/@durov/posts", "/index.html", "<doc>", "text/html"},
      {"/logo.svg", "/logo.svg", "<svg/>", "image/svg+xml"},
      {"/data.bin", "/data.bin", "raw", "application/octet-stream"},
  };
  for (const auto& c : cases) {
    auto served = serve_asset(table, c.path);
    ASSERT_TRUE(served) << c.path;
    EXPECT_EQ(served->key, c.key) << c.path;
    EXPECT_EQ(served->body, c.body) << c.path;
    EXPECT_EQ(served->content_type, c.type) << c.path;
  }
}

// Bytes that fail Brotli decompression give no answer rather than raw data. An empty table also
// gives nothing, because the document fallback needs a decodable "/index.html".
TEST_F(AssetLookup, CorruptDataIsNotServed) {
  static const unsigned char garbage[] = {0xff, 0x00, 0x13, 0x37};
  std::vector<Asset> broken{{"/index.html", garbage}};
  EXPECT_FALSE(serve_asset(broken, "/"));
  EXPECT_FALSE(serve_asset(std::span<const Asset>{}, "/"));
}

// The compiled-in table holds exactly the files of the UI build.
TEST(CompiledAssets, DecompressToTheBuiltFiles) {
  namespace fs = std::filesystem;
  const fs::path dist = KORVANE_UI_DIST;
  size_t files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(dist)) {
    if (!entry.is_regular_file()) continue;
    ++files;
    // The key is "/" plus the file's path relative to the build folder, with forward slashes.
    std::string key = "/" + fs::relative(entry.path(), dist).generic_string();
    auto served = serve_asset(asset_table(), key);
    ASSERT_TRUE(served) << key;
    EXPECT_EQ(served->key, key);
    std::string built = testing::read_file(entry.path());
    // The size is compared first so a length mismatch reports plainly before the full body
    // comparison.
    EXPECT_EQ(served->body.size(), built.size()) << key;
    EXPECT_TRUE(served->body == built) << key << " differs from the built file";
  }
  // Every built file was found, and the counts match, so the table holds no extra entries.
  EXPECT_EQ(asset_table().size(), files);

  auto doc = serve_asset(asset_table(), "/");
  ASSERT_TRUE(doc);
  EXPECT_NE(doc->body.find("<title>Korvane</title>"), std::string::npos);
  EXPECT_NE(doc->body.find("<div id=\"root\"></div>"), std::string::npos);
}

TEST(CompiledAssets, ScriptHashesMatchTheScripts) {
  ASSERT_GE(sodium_init(), 0);
  std::vector<std::string> expected;
  // Hashes are collected in table order for ".js" keys only, so script_hashes must list them in
  // that same order.
  for (const auto& asset : asset_table()) {
    if (!asset.key.ends_with(".js")) continue;
    auto body = brotli_decompress(asset.data);
    ASSERT_TRUE(body);
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(body->data()), body->size());
    char b64[sodium_base64_ENCODED_LEN(sizeof digest, sodium_base64_VARIANT_ORIGINAL)];
    sodium_bin2base64(b64, sizeof b64, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
    // Each hash is wrapped as 'sha256-' followed by the base64 digest, in single quotes.
    expected.push_back("'sha256-" + std::string(b64) + "'");
  }
  ASSERT_FALSE(expected.empty());
  std::vector<std::string> actual(script_hashes().begin(), script_hashes().end());
  EXPECT_EQ(actual, expected);
}

}  // namespace
}  // namespace korvane::shell
