#pragma once
// The computer-use glow: the backend poll, the overlay windows and the status pill.
#include "../framework/app.hpp"

namespace korvi::glow {

// Starts the poll thread (once, from the setup hook).
void start(fw::App& app);
// Commands: `glow_stop` and `glow_preview` {seconds}.
void glow_stop(fw::App& app, const fw::InvocationPtr& inv);
void glow_preview(fw::App& app, const fw::InvocationPtr& inv);

}  // namespace korvi::glow
