/*
 * Makes, splits and checks access tokens with libsodium. make_token draws a random selector and
 * secret, keeps only the secret's hash from verifier_of, and returns the full text once.
 * parse_token accepts only the exact shape, so the selector can be looked up and the secret
 * hashed, and same_verifier then compares that hash with the stored one.
 */
#include "tokens.hpp"

#include <sodium.h>

#include <array>

namespace korvane::server {
namespace {

constexpr size_t kSelectorBytes = 8;
constexpr size_t kSecretBytes = 32;

std::string hex(const unsigned char* data, size_t size) {
  // The extra byte holds the terminating NUL that sodium_bin2hex writes; it is dropped afterwards.
  std::string out(size * 2 + 1, '\0');
  sodium_bin2hex(out.data(), out.size(), data, size);
  out.pop_back();
  return out;
}

std::string random_hex(size_t bytes) {
  // 64 bytes covers both sizes drawn here, 8 and 32.
  std::array<unsigned char, 64> buf{};
  randombytes_buf(buf.data(), bytes);
  return hex(buf.data(), bytes);
}

bool lower_hex(std::string_view s, size_t size) {
  if (s.size() != size) return false;
  for (char ch : s)
    if (!((ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f'))) return false;
  return true;
}

}  // namespace

NewToken make_token(std::string_view kind) {
  NewToken t;
  t.selector = random_hex(kSelectorBytes);
  const std::string secret = random_hex(kSecretBytes);
  t.verifier = verifier_of(secret);
  // Any kind other than "reader" gets the node prefix. The length is 4 + 16 + 1 + 64 = 85
  // characters, exactly what parse_token requires.
  t.text = std::string(kind == "reader" ? "kvr_" : "kvn_") + t.selector + "_" + secret;
  return t;
}

std::optional<PresentedToken> parse_token(std::string_view text) {
  if (text.size() != 4 + kSelectorBytes * 2 + 1 + kSecretBytes * 2) return std::nullopt;
  PresentedToken t;
  if (text.substr(0, 4) == "kvn_") t.kind = "node";
  else if (text.substr(0, 4) == "kvr_") t.kind = "reader";
  else return std::nullopt;
  const auto selector = text.substr(4, kSelectorBytes * 2);
  const auto secret = text.substr(5 + kSelectorBytes * 2);
  if (text[4 + kSelectorBytes * 2] != '_' || !lower_hex(selector, kSelectorBytes * 2) || !lower_hex(secret, kSecretBytes * 2)) return std::nullopt;
  t.selector = selector;
  t.secret = secret;
  return t;
}

std::string verifier_of(std::string_view secret) {
  std::array<unsigned char, crypto_hash_sha256_BYTES> digest{};
  crypto_hash_sha256(digest.data(), reinterpret_cast<const unsigned char*>(secret.data()), secret.size());
  return hex(digest.data(), digest.size());
}

bool same_verifier(std::string_view a, std::string_view b) {
  return a.size() == b.size() && sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace korvane::server
