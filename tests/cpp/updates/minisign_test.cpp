/*
 * Tests parsing of minisign public keys and signatures, and verify_file, using keys and signatures
 * made by the minisign command through KeyPair. Before each test the fixture makes a "release"
 * pair and an "other" pair and writes a 200000-byte file into a temporary directory. The key and
 * signature helpers record a failed expectation and return an empty value, so a test keeps running
 * and reports its later checks. Each verification outcome is compared as text: "ok" or the error
 * message.
 */
#include "updates/minisign.hpp"

#include "updates/release_key.hpp"

#include "tests/cpp/updates/update_support.hpp"

namespace korvane::updates {
namespace {

using test::KeyPair;
using test::outcome_text;
using test::TempDir;

class Minisign : public ::testing::Test {
protected:
  void SetUp() override {
    release = KeyPair::make(dir / "release");
    other = KeyPair::make(dir / "other");
    file = dir / "Korvane-1.5.3-linux-x86_64.tar.gz";
    std::string bytes;
    // The bytes are deterministic, so every run signs the same content. At 200000 bytes the file
    // is long enough for flip_byte(123456).
    for (int i = 0; i < 200000; ++i) bytes.push_back(static_cast<char>(i * 7919 % 251));
    test::write_file(file, bytes);
  }
  PublicKey key(const KeyPair& pair) {
    auto parsed = parse_public_key(pair.line);
    EXPECT_TRUE(parsed.ok()) << parsed.error();
    // On a parse failure the expectation above has already failed; the default PublicKey only
    // keeps the test going.
    return parsed.ok() ? parsed.value() : PublicKey{};
  }
  Signature signature(const std::string& text) {
    auto parsed = parse_signature(text);
    EXPECT_TRUE(parsed.ok()) << parsed.error();
    return parsed.ok() ? parsed.value() : Signature{};
  }
  void flip_byte(std::size_t at) {
    std::string bytes = test::read_file(file);
    // XOR with 1 flips the lowest bit, so a second call at the same offset restores the original
    // file. RefusesATamperedFileOrTrustedComment relies on this.
    bytes[at] = static_cast<char>(bytes[at] ^ 1);
    test::write_file(file, bytes);
  }

  TempDir dir;
  KeyPair release, other;
  std::filesystem::path file;
};

TEST_F(Minisign, TheCompiledInFormIsOneLineOf152Base64Characters) {
  // The line is the Base64 of the whole public-key file, encoded on a single line, so it has no
  // newline.
  EXPECT_EQ(release.line.size(), 152u);
  EXPECT_EQ(release.line.find('\n'), std::string::npos);
  // The key id in the file's comment is the one the key line holds; minisign
  // writes it in hexadecimal without leading zeros.
  auto text = test::read_file(release.public_file);
  const std::string label = "minisign public key ";
  auto at = text.find(label);
  ASSERT_NE(at, std::string::npos) << text;
  // Takes up to 16 characters after the label and reads them in base 16. stoull stops at the first
  // non-hex character, such as the newline after an id written without leading zeros.
  const std::uint64_t shown = std::stoull(text.substr(at + label.size(), 16), nullptr, 16);
  std::uint64_t id = 0;
  const auto& bytes = key(release).key_id;
  // Walks key_id from the last byte to the first, so byte 0 ends up lowest: the bytes are read as
  // little-endian. For example, {0x01, 0x02} gives 0x0201.
  for (std::size_t i = bytes.size(); i-- > 0;) id = id << 8 | bytes[i];
  EXPECT_EQ(shown, id) << text;
}

TEST_F(Minisign, TheCompiledInReleaseKeyIsUsable) {
  // The built-in release key must have the same 152-character form as a freshly made key and must
  // parse.
  EXPECT_EQ(release_public_key().size(), 152u);
  auto key = parse_public_key(release_public_key());
  EXPECT_TRUE(key.ok()) << key.error();
}

TEST_F(Minisign, AcceptsPrehashedAndLegacySignaturesOfTheReleaseKey) {
  for (bool legacy : {false, true}) {
    // Signs once prehashed and once with -l. parse_signature must accept the manifest's Base64
    // form and also the raw .minisig text checked below.
    std::string sig_text = release.sign(file, legacy);
    Signature sig = signature(test::base64(sig_text));  // the manifest's form
    // The prehashed flag follows the signing mode: true for minisign's default, false for a legacy
    // signature.
    EXPECT_EQ(sig.prehashed, !legacy);
    EXPECT_EQ(outcome_text(verify_file(file, sig, key(release))), "ok") << (legacy ? "legacy" : "prehashed");
    EXPECT_EQ(outcome_text(verify_file(file, signature(sig_text), key(release))), "ok") << "as file text";
  }
}

TEST_F(Minisign, RefusesAnotherKeysSignatureByItsKeyId) {
  Signature sig = signature(other.sign(file));
  // A key-id mismatch is reported before any cryptographic check, and the message names both ids
  // as key_id_text prints them.
  EXPECT_EQ(outcome_text(verify_file(file, sig, key(release))),
            "the signature was made with another key (key id " + key_id_text(key(other).key_id) +
                ", expected " + key_id_text(key(release).key_id) + ")");
  // Same id, other key: the signature itself fails.
  PublicKey forged = key(other);
  // Gives the other key the release key's id, so the id check passes and the signature check is
  // the one that must fail.
  forged.key_id = key(release).key_id;
  EXPECT_EQ(outcome_text(verify_file(file, signature(release.sign(file)), forged)),
            "the signature does not match the downloaded file");
}

TEST_F(Minisign, RefusesATamperedFileOrTrustedComment) {
  for (bool legacy : {false, true}) {
    Signature sig = signature(release.sign(file, legacy));
    // With the file changed, verification fails; after restoring it, verification passes again.
    // Appending to the trusted comment then leaves the file matching but breaks the signature over
    // the comment.
    flip_byte(123456);
    EXPECT_EQ(outcome_text(verify_file(file, sig, key(release))), "the signature does not match the downloaded file");
    flip_byte(123456);
    EXPECT_EQ(outcome_text(verify_file(file, sig, key(release))), "ok");
    sig.trusted_comment += " file:other.tar.gz";
    EXPECT_EQ(outcome_text(verify_file(file, sig, key(release))), "the signature's trusted comment does not verify");
  }
  // A zero-length file can still be signed and verified.
  test::write_file(file, "");
  EXPECT_EQ(outcome_text(verify_file(file, signature(release.sign(file)), key(release))), "ok") << "empty file";
}

TEST_F(Minisign, RefusesMalformedKeysAndSignatures) {
  std::string pub = test::read_file(release.public_file);
  // The rejected keys are text that is not Base64, Base64 of a single line, a public-key file cut
  // short by 10 bytes, and empty text.
  for (const std::string& bad : {std::string("not base64 at all!"), test::base64("just one line\n"),
                                 test::base64(pub.substr(0, pub.size() - 10)), std::string()}) {
    EXPECT_FALSE(parse_public_key(bad).ok()) << bad;
  }
  std::string sig = release.sign(file);
  // Keeps the signature file only up to its trusted-comment line, in raw and in Base64 form. Both
  // must be refused, as must invalid Base64 and empty text.
  auto cut = sig.substr(0, sig.rfind("trusted comment"));
  for (const std::string& bad : {cut, test::base64(cut), std::string("%%%"), std::string()}) {
    EXPECT_FALSE(parse_signature(bad).ok()) << bad;
  }
  // rfind(prefix, 0) == 0 is a starts-with test: a file that cannot be read is reported as "cannot
  // read ..." and is not treated as a failed signature.
  EXPECT_EQ(verify_file(dir / "missing", signature(sig), key(release)).error().rfind("cannot read ", 0), 0u);
}

}  // namespace
}  // namespace korvane::updates
