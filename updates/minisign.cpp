/*
 * Turns minisign public-key and signature files into fixed-size byte arrays and checks a file or
 * buffer against them with libsodium. Both parsers accept the raw text or a one-line Base64
 * wrapping of it, which file_text unwraps. lines_of then splits it, and the payload lines are
 * Base64-decoded and sliced at fixed offsets: two algorithm bytes, an eight-byte key id, then the
 * key or signature. verify_file maps the file and passes its bytes to verify_bytes, which checks
 * the key id, then the file signature, then the global signature over the signature plus the
 * trusted comment.
 */
#include "updates/minisign.hpp"

#include <sodium.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvane::updates {

namespace {

// Prefixes of the first line of both file kinds and of the third line of a signature file; they
// are matched exactly as written, case and trailing space included.
constexpr std::string_view kUntrusted = "untrusted comment: ";
constexpr std::string_view kTrusted = "trusted comment: ";

void ensure_sodium() {
  // A function-local static runs sodium_init once, even when several threads arrive here together.
  static const int ready = sodium_init();
  (void)ready;  // -1 only when no randomness source exists; verification needs none
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

std::optional<std::string> base64_decode(std::string_view text) {
  ensure_sodium();
  text = trim(text);
  // Room for every full group of four characters plus slack; e.g. a 56-character key line gets 45
  // bytes and decodes to 42.
  std::string out(text.size() / 4 * 3 + 3, '\0');
  std::size_t length = 0;
  const char* end = nullptr;
  // Fails unless the decoder consumed the whole trimmed text, so trailing characters that are not
  // Base64 make the input invalid instead of being ignored.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(),
                        text.size(), nullptr, &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return std::nullopt;
  }
  out.resize(length);
  return out;
}

// Lines of a small text file; a final line break ends the last line.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    auto at = text.find('\n');
    std::string_view line = text.substr(0, at);
    // A CRLF ending loses its CR, e.g. "a\r\nb" gives "a" and "b"; blank lines in the middle stay
    // as empty entries.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (at == std::string_view::npos) break;
    text.remove_prefix(at + 1);
  }
  return lines;
}

template <std::size_t N>
void copy_to(std::array<std::uint8_t, N>& out, std::string_view bytes) {
  // Copies exactly N bytes, so the caller must pass at least N; every call here follows a size
  // check that guarantees this.
  std::memcpy(out.data(), bytes.data(), N);
}

// A key or signature file as given (starting with its comment line), or the
// same file Base64-encoded on one line; nullopt when it is neither.
std::optional<std::string> file_text(std::string_view text) {
  text = trim(text);
  // The text is trimmed first, so leading spaces or blank lines do not hide the comment prefix;
  // anything else is taken as Base64 of the whole file.
  if (text.starts_with(kUntrusted)) return std::string(text);
  return base64_decode(text);
}

}  // namespace

std::string key_id_text(const std::array<std::uint8_t, 8>& key_id) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string text;
  // Walks the bytes from last to first, so bytes {0x01, 0x02, ..., 0x08} print as
  // 0807060504030201.
  for (std::size_t i = key_id.size(); i-- > 0;) {
    text.push_back(kHex[key_id[i] >> 4]);
    text.push_back(kHex[key_id[i] & 15]);
  }
  return text;
}

platform::Result<PublicKey> parse_public_key(std::string_view text) {
  auto file = file_text(text);
  if (!file) return platform::Result<PublicKey>::failure("invalid public key: not Base64");
  auto lines = lines_of(*file);
  if (lines.size() < 2 || !lines[0].starts_with(kUntrusted)) {
    return platform::Result<PublicKey>::failure("invalid public key: expected a comment line and a key line");
  }
  auto key_line = base64_decode(lines[1]);
  // 42 bytes: two algorithm bytes, eight bytes of key id and 32 bytes of Ed25519 key.
  if (!key_line || key_line->size() != 42) return platform::Result<PublicKey>::failure("invalid public key: malformed key line");
  if (key_line->compare(0, 2, "Ed") != 0) return platform::Result<PublicKey>::failure("invalid public key: unsupported algorithm");
  PublicKey key;
  copy_to(key.key_id, std::string_view(*key_line).substr(2, 8));
  copy_to(key.key, std::string_view(*key_line).substr(10, 32));
  return key;
}

platform::Result<Signature> parse_signature(std::string_view text) {
  auto file = file_text(text);
  if (!file) return platform::Result<Signature>::failure("invalid signature: not Base64");
  auto lines = lines_of(*file);
  if (lines.size() < 4 || !lines[0].starts_with(kUntrusted) || !lines[2].starts_with(kTrusted)) {
    return platform::Result<Signature>::failure("invalid signature: expected four lines of a minisign signature file");
  }
  auto sig_line = base64_decode(lines[1]);
  // 74 bytes: two algorithm bytes, eight bytes of key id and 64 bytes of signature.
  if (!sig_line || sig_line->size() != 74) return platform::Result<Signature>::failure("invalid signature: malformed signature line");
  Signature sig;
  // "ED" means the file was hashed before signing, and the legacy "Ed" signs the file itself; any
  // other pair is refused.
  if (sig_line->compare(0, 2, "ED") == 0) {
    sig.prehashed = true;
  } else if (sig_line->compare(0, 2, "Ed") == 0) {
    sig.prehashed = false;
  } else {
    return platform::Result<Signature>::failure("invalid signature: unsupported algorithm");
  }
  copy_to(sig.key_id, std::string_view(*sig_line).substr(2, 8));
  copy_to(sig.signature, std::string_view(*sig_line).substr(10, 64));
  // Kept verbatim after the prefix, because the global signature covers these exact bytes.
  sig.trusted_comment = std::string(lines[2].substr(kTrusted.size()));
  auto global = base64_decode(lines[3]);
  if (!global || global->size() != 64) return platform::Result<Signature>::failure("invalid signature: malformed global signature");
  copy_to(sig.global_signature, *global);
  return sig;
}

platform::Result<void> verify_bytes(std::string_view message, const Signature& sig, const PublicKey& key) {
  ensure_sodium();
  // The key id is checked first, so a wrong key gives a message naming both ids instead of a plain
  // signature mismatch.
  if (sig.key_id != key.key_id) {
    return platform::Result<void>::failure("the signature was made with another key (key id " +
                                           key_id_text(sig.key_id) + ", expected " + key_id_text(key.key_id) + ")");
  }
  const auto* bytes = reinterpret_cast<const unsigned char*>(message.data());
  int outcome;
  if (sig.prehashed) {
    unsigned char digest[crypto_generichash_BYTES_MAX];
    // Unkeyed BLAKE2b with a 64-byte output, which is the digest an "ED" signature covers.
    crypto_generichash(digest, sizeof digest, bytes, message.size(), nullptr, 0);
    outcome = crypto_sign_verify_detached(sig.signature.data(), digest, sizeof digest, key.key.data());
  } else {
    outcome = crypto_sign_verify_detached(sig.signature.data(), bytes, message.size(), key.key.data());
  }
  if (outcome != 0) return platform::Result<void>::failure("the signature does not match the downloaded file");

  // The global signature covers the 64 file-signature bytes followed by the trusted comment, so
  // neither can be changed without the secret key; it is checked only after the file signature has
  // passed.
  std::string signed_comment(reinterpret_cast<const char*>(sig.signature.data()), sig.signature.size());
  signed_comment += sig.trusted_comment;
  if (crypto_sign_verify_detached(sig.global_signature.data(),
                                  reinterpret_cast<const unsigned char*>(signed_comment.data()),
                                  signed_comment.size(), key.key.data()) != 0) {
    return platform::Result<void>::failure("the signature's trusted comment does not verify");
  }
  return {};
}

platform::Result<void> verify_file(const std::filesystem::path& file, const Signature& sig, const PublicKey& key) {
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return platform::Result<void>::failure("cannot read " + file.string() + ": " + std::strerror(errno));
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    int error = errno;
    ::close(fd);
    return platform::Result<void>::failure("cannot read " + file.string() + ": " + std::strerror(error));
  }
  const auto size = static_cast<std::size_t>(st.st_size);
  // An empty file is verified as an empty message, because a zero-length mmap fails.
  if (size == 0) {
    ::close(fd);
    return verify_bytes({}, sig, key);
  }
  // One mapping instead of a copy: the whole file is hashed (or, for legacy
  // signatures, signed) in one call.
  void* data = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  // errno is saved before close so the mmap error is the one reported; closing the descriptor
  // leaves an existing mapping valid.
  int error = errno;
  ::close(fd);
  if (data == MAP_FAILED) return platform::Result<void>::failure("cannot read " + file.string() + ": " + std::strerror(error));
  ::madvise(data, size, MADV_SEQUENTIAL);
  auto outcome = verify_bytes(std::string_view(static_cast<const char*>(data), size), sig, key);
  ::munmap(data, size);
  return outcome;
}

}  // namespace korvane::updates
