#pragma once
// Signed self-update: check, stage, install now or at exit.
#include "../framework/app.hpp"

namespace korvi::updates {

// Whether the compiled-in updater key can be used; with a key that is not real, updates are off.
bool key_is_real(const fw::App& app);

// Command `update_check`: answers UpdateInfo, or rejects with null. The network work runs on
// the pool; the staged update is kept in UpdateState.
void update_check(fw::App& app, const fw::InvocationPtr& inv);
// Command `update_install_now`: installs the staged update and restarts, or rejects with null.
void update_install_now(fw::App& app, const fw::InvocationPtr& inv);
// On the final exit: installs a staged update, if any. Main thread, blocking.
void install_on_exit(fw::App& app);

}  // namespace korvi::updates
