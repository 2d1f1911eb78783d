#pragma once
// Signed self-update: check, stage, install now or at exit.
#include <mutex>
#include <optional>

#include "../framework/app.hpp"
#include "../framework/command.hpp"
#include "check.hpp"

namespace korvi {

// The update checked and downloaded, waiting to be installed, as managed state.
struct UpdateState {
  std::mutex mu;
  std::optional<StagedUpdate> staged;
};

}  // namespace korvi

namespace korvi::updates {

// Whether the compiled-in updater key can be used; with a key that is not real, updates are off.
bool key_is_real(const fw::App& app);

// Command `update_check`: answers UpdateInfo, or rejects with null. The network work runs on
// the pool; the staged update is kept in UpdateState.
void update_check(fw::App& app, const fw::InvocationPtr& inv);
// Command `update_install_now`: installs the staged update and restarts, or rejects with null.
void update_install_now(fw::App& app, const fw::InvocationPtr& inv);
// Their rows.
fw::Commands commands();
// On the final exit: installs a staged update, if any. Main thread, blocking.
void install_on_exit(fw::App& app);

}  // namespace korvi::updates
