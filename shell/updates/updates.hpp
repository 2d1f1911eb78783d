#pragma once
// Signed self-update: check, stage, install now or at exit.
#include "../framework/app.hpp"

namespace korvi::updates {

// Command `update_check`: answers UpdateInfo, or rejects with null.
void update_check(fw::App& app, const fw::InvocationPtr& inv);
// Command `update_install_now`: installs the staged update and restarts, or rejects with null.
void update_install_now(fw::App& app, const fw::InvocationPtr& inv);
// On the final exit: installs a staged update, if any.
void install_on_exit(fw::App& app);

}  // namespace korvi::updates
