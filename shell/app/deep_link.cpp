/*
 * Sorts an incoming link by its prefix and acts on it: both known kinds raise the main window if
 * there is one and emit an event, while any other link is dropped.
 */
#include "deep_link.hpp"

namespace korvi {

LinkKind classify_link(const std::string& l) {
  const std::string signed_in = "korvi://signed-in";
  if (l == signed_in || l.rfind(signed_in + "?", 0) == 0 || l.rfind(signed_in + "/", 0) == 0)
    return LinkKind::signed_in;
  if (l.rfind("korvi://import", 0) == 0) return LinkKind::import;
  return LinkKind::ignored;
}

void handle_deep_link(fw::App& app, const std::string& link) {
  auto bring_forward = [&] {
    if (fw::Window* w = app.window("main")) {
      w->show();
      w->focus();
    }
  };
  switch (classify_link(link)) {
    case LinkKind::signed_in:
      bring_forward();
      app.emit("korvi-signed-in", true);
      break;
    case LinkKind::import: {
      auto& pending = app.state<PendingLink>();
      {
        // Stored before the event goes out, so take_deep_link already finds the link when the page
        // reacts.
        std::lock_guard lk(pending.mu);
        pending.link = link;
      }
      bring_forward();
      app.emit("korvi-deep-link", link);
      break;
    }
    case LinkKind::ignored:
      break;
  }
}

}  // namespace korvi
