// Node and reader tokens: random, shown once, kept only as a hash.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace korvane::server {

/** A token just made: `text` goes to the user once; the database keeps `selector` and `verifier`. */
struct NewToken {
  std::string text;
  std::string selector;
  std::string verifier;
};

/** The parts of a token as presented in a request. */
struct PresentedToken {
  std::string kind;  // "node" or "reader"
  std::string selector;
  std::string secret;
};

/** Makes a token of `kind` ("node" or "reader") from the system's random source. */
NewToken make_token(std::string_view kind);

/** Splits "kvn_<selector>_<secret>" (node) or "kvr_..." (reader); nullopt when it has another form. */
std::optional<PresentedToken> parse_token(std::string_view text);

/** What the database keeps of a secret: its SHA-256 in hex. */
std::string verifier_of(std::string_view secret);

/** Compares two verifiers in time that does not depend on where they differ. */
bool same_verifier(std::string_view a, std::string_view b);

}  // namespace korvane::server
