#pragma once
#include <functional>
#include <optional>

#include "app.hpp"

namespace korvi_api {

// Checks the credentials a row's kind asks for and fills req.user. Returns the refusal, if any.
std::optional<Reply> authenticate(App& app, Kind kind, Request& req);

// Issues a session for a user; the raw token is returned once and stored only as a hash.
std::optional<std::string> issue_session(App& app, const std::string& user_id);

// Password hashing for the local account (Argon2id through libsodium). Each takes a good part of
// a second on purpose: handlers run them through off_loop, never on the main loop.
std::optional<std::string> hash_password(const std::string& password);
bool check_password(const std::string& hash, const std::string& password);

// Tests only: runs on the hashing thread before each hash or check, so a test can hold one there.
void set_password_hook(std::function<void()> hook);

}  // namespace korvi_api
