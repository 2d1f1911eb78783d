#pragma once
// The computer-use glow: the backend poll, the overlay windows and the status pill.
#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>

#include "../framework/app.hpp"
#include "../framework/command.hpp"

namespace korvi {

// The glow's managed state, shared by the poll thread and the commands.
struct GlowState {
  std::string shell_token;
  std::optional<std::chrono::steady_clock::time_point> preview_until;
  bool capturable = false;
  std::atomic<bool> shown{false};
  std::mutex mu;
  std::string last_state;
};

}  // namespace korvi

namespace korvi::glow {

// Reads KORVI_GLOW_PREVIEW and KORVI_GLOW_CAPTURABLE into a GlowState being built (before it is
// registered as managed state; the shell token is set by the caller).
void init_state(GlowState& state);

// Starts the poll thread (once, from the setup hook). Stops the process with "failed to spawn
// thread" when the thread cannot be created.
void start(fw::App& app);

// Commands: `glow_stop` and `glow_preview` {seconds}. Main thread (the dispatcher's).
void glow_stop(fw::App& app, const fw::InvocationPtr& inv);
void glow_preview(fw::App& app, const fw::InvocationPtr& inv);
// Their rows.
fw::Commands commands();

// True while a preview deadline is set and not reached; a reached deadline is cleared. Any thread.
bool previewing(GlowState& state);

// Shows the glow in `state` ("running" or "waiting"): builds the windows on the hidden-to-shown
// change and hands a changed state to the pill. Main loop.
void show(fw::App& app, const std::string& state);
// Destroys the glow windows when they exist, and logs it once. Main loop.
void hide(fw::App& app);

// True when the state differs from the last one pushed; records it. Any thread.
bool take_state_change(GlowState& state, const std::string& next);

}  // namespace korvi::glow
