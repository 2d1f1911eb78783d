#pragma once
// The glow's windows: one click-through overlay per display and the status pill. Every function
// here runs on the main loop.
#include <string>
#include <vector>

#include "../framework/app.hpp"
#include "glow_rules.hpp"

namespace korvi::glow {

// The desktop's displays in the toolkit's order; empty when there is no display.
std::vector<Display> current_displays();

// Builds the overlays "glow-0", "glow-1", ... and "glow-pill" from `layout`. Without a
// compositing manager the overlays keep only their edge band, so nothing paints the screen black.
void build_windows(fw::App& app, const Layout& layout, bool capturable);

// Destroys every glow window this module built and forgets the pill's state.
void destroy_windows(fw::App& app);

// Hands `state` to the pill page, now or as soon as the page has loaded.
void push_pill_state(fw::App& app, const std::string& state);

}  // namespace korvi::glow
