#pragma once
// The official skills that come with the app, shared by the library and the project skills.
#include <string>

#include "app.hpp"

namespace korvi_api::handlers {

// Adds them to an account once; false when they could not be stored.
bool seed_official_skills(App& app, const std::string& user);

}  // namespace korvi_api::handlers
