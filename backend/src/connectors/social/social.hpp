#pragma once
// Social accounts and messaging: what the two connector files and the chat's prepared post share.
#include <string>
#include <vector>

#include "app.hpp"

namespace korvi_api::handlers {

// The arguments of a prepared post as a chat raises it: drafts for several platforms (one of them
// can't be posted), the platforms Korvi chose and no schedule.
json sample_social_post();

// "A", "A and B", "A, B and C".
std::string join_names(const std::vector<std::string>& names);

// The address a service sends the browser back to after its sign-in, on this backend.
std::string social_callback_address(const Request& req, const std::string& service);

// The user's setting `key` as an object (empty when unset).
json feature_state(App& app, const std::string& user, const char* key);

// Takes the account `id` out of state["accounts"]; returns its platform, or "" when there was none.
std::string take_account(json& state, const std::string& id);

// Splits a sign-in target id "key|extra" into the key and the extra text ("" when there is none).
std::pair<std::string, std::string> split_target(const std::string& id);

}  // namespace korvi_api::handlers
