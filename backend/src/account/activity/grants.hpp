#pragma once
// The apps Korvi may always use without asking, as "Always allow" on an approval adds them.
#include <string>

#include "app.hpp"

namespace korvi_api::handlers {

// Adds the app once; false when it could not be stored.
bool add_computer_grant(App& app, const std::string& user, const std::string& name);

}  // namespace korvi_api::handlers
