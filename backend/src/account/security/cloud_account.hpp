#pragma once
// The cloud account this computer may be signed in to, kept per local account: who it is, how it
// signs in, its e-mail choices, the places it is signed in and its two-step sign-in.
#include <cstdint>
#include <string>

#include "app.hpp"

namespace korvi_api::handlers {

inline constexpr const char* kCloudKey = "cloud_account";

// The stored record with every field present (a fresh, signed-out account when nothing is stored).
json cloud_record(App& app, const std::string& user);
bool save_cloud(App& app, const std::string& user, const json& record);
// What the web UI sees of the record (never a hash or a secret).
json account_view(App& app, const json& record);

// Signs this computer in to the cloud account of `user` (logging in to the app with a Korvi account
// is that sign-in); false when the record could not be saved.
bool cloud_sign_in(App& app, const User& user);
// Signs this computer out of the cloud account; false when it was not signed in.
bool cloud_sign_out(App& app, const std::string& user, json& view);

// Where `user`'s answers come from, as /v1/ai/status tells the page: "cloud" while this computer is
// signed in to their cloud account (or test control holds it there), "own_keys" when they chose
// their own keys, else "local".
std::string ai_mode_of(App& app, const std::string& user);

// When this computer signed in to `user`'s cloud account (an ISO time), or "" when it is not signed
// in or signed in before the time was kept.
std::string cloud_signed_in_at(App& app, const std::string& user);

// The minimum length of a cloud-account password, checked here whatever the page checked.
inline constexpr size_t kMinPassword = 10;
size_t text_length(const std::string& utf8);

// Time-based one-time codes (RFC 6238: HMAC-SHA1, 30 s steps, six digits) over a base32 secret.
std::string new_totp_secret();
std::string totp_code(const std::string& base32_secret, int64_t unix_seconds);
// True when the code matches the step of `unix_seconds` or the one before or after it.
bool totp_matches(const std::string& base32_secret, const std::string& code, int64_t unix_seconds);

}  // namespace korvi_api::handlers
