#pragma once
// The framework's own commands that pages may call (as far as the capability table allows):
// events, window theme and queries, app information, the URL opener and open at login.
#include "app.hpp"

namespace korvi::fw {

void register_framework_commands(App& app);

// Starts the desktop's opener for a URL the opener scope allows, with an argument vector.
result<void> open_url_with_desktop(const std::string& url);

}  // namespace korvi::fw
