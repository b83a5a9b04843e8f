// minisign signatures: the public key line, the detached signature file, and
// their verification with libsodium (Ed25519 over BLAKE2b-512 of the file for
// "ED" signatures, over the file itself for legacy "Ed" ones).
#pragma once

#include "shell/platform/result.hpp"

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace korvane::updates {

struct PublicKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> key{};
};

struct Signature {
  bool prehashed = true;  // "ED"; false for the legacy "Ed"
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;
  std::array<std::uint8_t, 64> global_signature{};
};

/// Parses the compiled-in key form: Base64 of a minisign public-key file (a
/// comment line, then the key line). Also takes the file's text itself.
platform::Result<PublicKey> parse_public_key(std::string_view text);

/// Parses a minisign signature file (four lines), given as its text or as
/// Base64 of it (the update manifest's form).
platform::Result<Signature> parse_signature(std::string_view text);

/// The key id as minisign prints it (16 upper-case hex digits).
std::string key_id_text(const std::array<std::uint8_t, 8>& key_id);

/// Checks `signature` against the bytes of `file` with `key`: key id, file
/// signature and the signature over the trusted comment.
/// Fails with the text the user sees.
platform::Result<void> verify_file(const std::filesystem::path& file, const Signature& signature,
                                   const PublicKey& key);

/// Same for bytes in memory.
platform::Result<void> verify_bytes(std::string_view message, const Signature& signature, const PublicKey& key);

}  // namespace korvane::updates
