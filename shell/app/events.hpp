#pragma once
#include <atomic>

#include "../framework/app.hpp"

namespace korvi {

// Whether closing the main window only hides it (the app stays in the tray), as managed state.
struct KeepInMenuBar {
  std::atomic<bool> enabled{false};
};

void show_main_window(fw::App& app);
// Returns true to prevent the close (the window is hidden instead).
bool on_window_close(fw::App& app, fw::Window& w);
void on_tray_menu(fw::App& app, const std::string& id);
void on_run_event(fw::App& app, fw::RunEvent e);

}  // namespace korvi
