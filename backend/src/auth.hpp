#pragma once
#include <optional>

#include "app.hpp"

namespace korvi_api {

// Checks the credentials a row's kind asks for and fills req.user. Returns the refusal, if any.
std::optional<Reply> authenticate(App& app, Kind kind, Request& req);

// Issues a session for a user; the raw token is returned once and stored only as a hash.
std::optional<std::string> issue_session(App& app, const std::string& user_id);

// Password hashing for the local account (Argon2id through libsodium).
std::optional<std::string> hash_password(const std::string& password);
bool check_password(const std::string& hash, const std::string& password);

}  // namespace korvi_api
