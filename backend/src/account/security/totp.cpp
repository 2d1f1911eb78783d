// One-time codes for two-step sign-in, computed the way authenticator apps do.
#include <glib.h>
#include <sodium.h>

#include <cstdint>
#include <vector>

#include "account/security/cloud_account.hpp"
#include "http.hpp"

namespace korvi_api::handlers {

namespace {

// A letter's position is its five-bit value, so the order must stay as it is: base32 indexes into
// it and unbase32 searches it.
constexpr const char* kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
constexpr int64_t kStep = 30;

std::string base32(const std::vector<uint8_t>& bytes) {
  std::string out;
  uint32_t buffer = 0;
  int bits = 0;
  for (uint8_t b : bytes) {
    buffer = (buffer << 8) | b;
    bits += 8;
    while (bits >= 5) {
      out.push_back(kAlphabet[(buffer >> (bits - 5)) & 31]);
      bits -= 5;
    }
  }
  // Leftover bits are padded with zeros on the right. The single byte 0xff gives '7' (31), then
  // its last three bits become 28, which is '4'.
  if (bits > 0) out.push_back(kAlphabet[(buffer << (5 - bits)) & 31]);
  return out;
}

std::vector<uint8_t> unbase32(const std::string& text) {
  std::vector<uint8_t> out;
  uint32_t buffer = 0;
  int bits = 0;
  for (char c : text) {
    if (c == '=' || c == ' ') continue;
    char up = static_cast<char>(g_ascii_toupper(c));
    const char* at = std::char_traits<char>::find(kAlphabet, 32, up);
    // One character outside the alphabet voids the whole secret; callers take the empty key as a
    // failure.
    if (!at) return {};
    buffer = (buffer << 5) | static_cast<uint32_t>(at - kAlphabet);
    bits += 5;
    if (bits >= 8) {
      out.push_back(static_cast<uint8_t>((buffer >> (bits - 8)) & 0xff));
      bits -= 8;
    }
  }
  return out;
}

std::string code_at(const std::vector<uint8_t>& key, int64_t counter) {
  uint8_t msg[8];
  // The counter goes in with its highest byte first, as the HOTP standard requires.
  for (int i = 7; i >= 0; --i) {
    msg[i] = static_cast<uint8_t>(counter & 0xff);
    counter >>= 8;
  }
  GHmac* mac = g_hmac_new(G_CHECKSUM_SHA1, key.data(), key.size());
  g_hmac_update(mac, msg, sizeof msg);
  uint8_t digest[20];
  gsize len = sizeof digest;
  g_hmac_get_digest(mac, digest, &len);
  g_hmac_unref(mac);
  // The low four bits give 0 to 15, so the four bytes read from there end at index 18 at most,
  // inside the 20-byte digest.
  int offset = digest[19] & 0x0f;
  uint32_t value = (static_cast<uint32_t>(digest[offset] & 0x7f) << 24) | (digest[offset + 1] << 16) |
                   (digest[offset + 2] << 8) | digest[offset + 3];
  std::string code = std::to_string(value % 1000000);
  // Short values get leading zeros: 42 becomes "000042".
  return std::string(6 - code.size(), '0') + code;
}

}  // namespace

std::string new_totp_secret() {
  std::vector<uint8_t> bytes(20);
  randombytes_buf(bytes.data(), bytes.size());
  return base32(bytes);
}

std::string totp_code(const std::string& secret, int64_t unix_seconds) {
  auto key = unbase32(secret);
  if (key.empty()) return {};
  return code_at(key, unix_seconds / kStep);
}

bool totp_matches(const std::string& secret, const std::string& code, int64_t unix_seconds) {
  auto key = unbase32(secret);
  if (key.empty() || code.size() != 6) return false;
  // The steps before and after are accepted too. At second 59 the counter is 1, so codes for 0, 1
  // and 2 pass.
  for (int64_t d = -1; d <= 1; ++d)
    if (code_at(key, unix_seconds / kStep + d) == code) return true;
  return false;
}

}  // namespace korvi_api::handlers
