#pragma once
#include <filesystem>
#include <string>

#include "../framework/app.hpp"

namespace korvi {

// The one-time start-up step inside the event loop.
fw::result<void> setup(fw::App& app);

// Moves open at login from the product's old name to this one. The new entry is written before
// the old one is removed, so a failure never leaves the user without open at login.
void migrate_login_item(const std::string& package_name, const std::string& exe);

// Runs the whole process; never returns.
[[noreturn]] void run(int argc, char** argv);

}  // namespace korvi
