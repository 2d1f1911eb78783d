/*
 * Turns window, tray and application events into actions: showing or hiding the main window,
 * quitting, and stopping the backend at exit. The run events lead to shutdown_steps, which shares
 * ApiProcess with the backend's supervision and touches it under its lock.
 */
#include "events.hpp"

#include "../glow/backend_call.hpp"
#include "../glow/glow.hpp"
#include "../updates/updates.hpp"
#include "backend.hpp"

namespace korvi {

void show_main_window(fw::App& app) {
  if (fw::Window* w = app.window("main")) {
    w->show();
    w->unminimize();
    w->focus();
  }
}

bool on_window_close(fw::App& app, fw::Window& w) {
  if (!app.state<KeepInMenuBar>().enabled.load()) return false;
  w.hide();
  return true;
}

void on_tray_menu(fw::App& app, const std::string& id) {
  if (id == "open")
    show_main_window(app);
  else if (id == "quit")
    app.exit(0);
}

namespace {

// Both exit passes run these; the second finds no child, so it neither flushes nor kills it.
void shutdown_steps(fw::App& app) {
  auto& api = app.state<ApiProcess>();
  bool has_child;
  {
    std::lock_guard lk(api.mu);
    has_child = api.child != nullptr;
  }
  // The usage flush needs a backend that is still alive, so it comes before the kill. The lock is
  // released meanwhile, and the child is therefore looked up afresh below.
  if (has_child) glow::flush_usage(app.state<GlowState>().shell_token);
  {
    std::lock_guard lk(api.mu);
    // Set under the same lock that takes the child, so no start can slip in between the two.
    api.ended = true;
    if (auto child = std::exchange(api.child, nullptr)) child->kill();
  }
  // Runs even when no child was held, for a backend known only by its pid file.
  if (auto dir = app.app_data_dir()) kill_backend_by_pidfile(*dir);
}

}  // namespace

void on_run_event(fw::App& app, fw::RunEvent e) {
  switch (e) {
    case fw::RunEvent::exit_requested:
      shutdown_steps(app);
      break;
    case fw::RunEvent::exit:
      shutdown_steps(app);
      updates::install_on_exit(app);
      break;
    case fw::RunEvent::reopen:
      show_main_window(app);
      break;
    case fw::RunEvent::ready:
      break;
  }
}

}  // namespace korvi
