#pragma once
// Minisign signatures, checked with libsodium. A package is trusted only when the signature was
// made by the configured key (same key id, valid Ed25519 signature over the file, or over its
// BLAKE2b-512 for the pre-hashed form) and the trusted comment carries a valid global signature.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "../framework/result.hpp"

namespace korvi::updates {

struct PublicKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> key{};
};

// `text` is a minisign public-key file: an untrusted-comment line and the key line.
fw::result<PublicKey> parse_public_key_file(std::string_view text);
// The configured form: the public-key file as one line of standard Base64.
fw::result<PublicKey> parse_public_key(std::string_view base64_file);

// Standard Base64 with padding; white space is skipped.
fw::result<std::string> base64_decode(std::string_view text);

// `signature_file` is the text of a .minisig file (four lines). Answers the trusted comment, whose
// text the key holder signed along with the file.
fw::result<std::string> verify(const PublicKey& key, std::string_view signature_file,
                               std::span<const std::uint8_t> data);

// Whether a trusted comment names `version` as one of its words ("korvi 0.3.1237", maybe followed
// by more): a package signed for one version is not taken as another.
bool comment_names_version(std::string_view comment, std::string_view version);

}  // namespace korvi::updates
