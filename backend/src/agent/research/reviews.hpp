#pragma once
// Reviews that finished since the messages were last read are brought up to date on the way out.
#include "app.hpp"

namespace korvi_api::handlers {

// Moves every running review of these messages that is due to its outcome, in place and in the store.
void settle_reviews(App& app, const std::string& user, std::vector<json>& messages);

}  // namespace korvi_api::handlers
