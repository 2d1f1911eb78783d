/*
 * Reads minisign public keys and checks minisign signatures with libsodium. Text is split into
 * lines and the binary fields are decoded from Base64 and checked for exact size before use.
 * verify needs two signatures to match, one over the data and one over the first signature plus
 * the trusted comment, and only then returns the comment. A caller can then test that comment with
 * comment_names_version.
 */
#include "minisign.hpp"

#include <sodium.h>

#include <cstring>
#include <vector>

namespace korvi::updates {

namespace {

constexpr std::string_view kUntrusted = "untrusted comment:";
// The closing space belongs to the prefix, because the text after it is signed byte for byte.
constexpr std::string_view kTrusted = "trusted comment: ";
constexpr size_t kAlgLen = 2, kKeyIdLen = 8;

bool sodium_ready() {
  // Initialised once, on first use; sodium_init returns 1 when the library was already set up,
  // which also counts as success.
  static const bool ok = sodium_init() >= 0;
  return ok;
}

// Splits on "\n" (a trailing "\r" is dropped from each line); a final empty line is not counted.
std::vector<std::string_view> lines_of(std::string_view text) {
  // The views point into `text`, which must outlive them. "a\n" is one line but "a\n\n" is two, so
  // an extra blank line fails the callers' line counts.
  std::vector<std::string_view> out;
  while (!text.empty()) {
    size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    out.push_back(line);
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return out;
}

bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

}  // namespace

fw::result<std::string> base64_decode(std::string_view text) {
  if (!sodium_ready()) return fw::error{"libsodium did not initialise"};
  // Four characters give at most three bytes; the extra 3 leave room for an incomplete last group.
  std::string out(text.size() / 4 * 3 + 3, '\0');
  size_t len = 0;
  const char* end = nullptr;
  // Given an end pointer, the decoder can succeed after stopping at a foreign character, so `end`
  // must also be at the end of the text.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), " \t\r\n",
                        &len, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size())
    return fw::error{"not Base64"};
  out.resize(len);
  return out;
}

fw::result<PublicKey> parse_public_key_file(std::string_view text) {
  auto lines = lines_of(text);
  if (lines.size() != 2 || !starts_with(lines[0], kUntrusted)) return fw::error{"not a minisign public key"};
  auto raw = base64_decode(lines[1]);
  // 2 + 8 + 32 = 42 bytes: algorithm, key id, key. The exact size is what keeps the copies below
  // within `raw`.
  if (!raw || raw->size() != kAlgLen + kKeyIdLen + 32 || raw->compare(0, kAlgLen, "Ed") != 0)
    return fw::error{"not an Ed25519 minisign public key"};
  PublicKey k;
  std::memcpy(k.key_id.data(), raw->data() + kAlgLen, kKeyIdLen);
  std::memcpy(k.key.data(), raw->data() + kAlgLen + kKeyIdLen, k.key.size());
  return k;
}

fw::result<PublicKey> parse_public_key(std::string_view base64_file) {
  // Base64 is applied twice: this removes the outer layer, and the key line inside the file is
  // decoded separately.
  auto file = base64_decode(base64_file);
  if (!file) return fw::error{"public key is not Base64"};
  return parse_public_key_file(*file);
}

fw::result<std::string> verify(const PublicKey& key, std::string_view signature_file,
                               std::span<const std::uint8_t> data) {
  if (!sodium_ready()) return fw::error{"libsodium did not initialise"};
  auto lines = lines_of(signature_file);
  if (lines.size() != 4 || !starts_with(lines[0], kUntrusted) || !starts_with(lines[2], kTrusted))
    return fw::error{"not a minisign signature"};
  auto sig = base64_decode(lines[1]);
  if (!sig || sig->size() != kAlgLen + kKeyIdLen + crypto_sign_BYTES) return fw::error{"malformed signature line"};
  const std::string alg = sig->substr(0, kAlgLen);
  if (alg != "Ed" && alg != "ED") return fw::error{"unknown signature algorithm"};
  // The key id only gives a clearer error for a wrong key; the signature check below is what
  // decides.
  if (std::memcmp(sig->data() + kAlgLen, key.key_id.data(), kKeyIdLen) != 0)
    return fw::error{"signed with another key"};
  const auto* ed_sig = reinterpret_cast<const unsigned char*>(sig->data() + kAlgLen + kKeyIdLen);

  // "ED" signs the BLAKE2b-512 of the file, "Ed" the file itself.
  unsigned char digest[crypto_generichash_BYTES_MAX];
  const unsigned char* msg = data.data();
  unsigned long long msg_len = data.size();
  if (alg == "ED") {
    crypto_generichash(digest, sizeof digest, data.data(), data.size(), nullptr, 0);
    msg = digest;
    msg_len = sizeof digest;
  }
  if (crypto_sign_verify_detached(ed_sig, msg, msg_len, key.key.data()) != 0)
    return fw::error{"signature does not match"};

  // The global signature covers the file's signature followed by the trusted comment.
  auto global = base64_decode(lines[3]);
  if (!global || global->size() != crypto_sign_BYTES) return fw::error{"malformed global signature"};
  const std::string_view comment = lines[2].substr(kTrusted.size());
  // The raw 64 signature bytes come first, then the comment without its prefix. This ties the
  // comment to this one signature, so it cannot be moved to another file's.
  std::string signed_text(reinterpret_cast<const char*>(ed_sig), crypto_sign_BYTES);
  signed_text += comment;
  if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(global->data()),
                                  reinterpret_cast<const unsigned char*>(signed_text.data()), signed_text.size(),
                                  key.key.data()) != 0)
    return fw::error{"trusted comment signature does not match"};
  return std::string(comment);
}

bool comment_names_version(std::string_view comment, std::string_view version) {
  // Trailing blanks produce an empty word in the loop below, which would match an empty version.
  if (version.empty()) return false;
  auto space = [](char c) { return c == ' ' || c == '\t'; };
  size_t i = 0;
  while (i < comment.size()) {
    while (i < comment.size() && space(comment[i])) ++i;
    size_t end = i;
    while (end < comment.size() && !space(comment[end])) ++end;
    // Only a whole word matches: "1.5.0" is found in "korvi 1.5.0" but not in "korvi 11.5.0" or
    // "v1.5.0".
    if (comment.substr(i, end - i) == version) return true;
    i = end;
  }
  return false;
}

}  // namespace korvi::updates
