#pragma once
// The tray icon: a StatusNotifierItem on the session bus with a dbusmenu menu. Main thread only;
// one Tray per process at a time (the item's object paths on the bus are fixed).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "result.hpp"

namespace korvi::fw {

struct TrayMenuItem {
  std::string id;    // empty for a separator
  std::string text;  // empty for a separator
  bool separator = false;
};

struct TrayOptions {
  std::string id;                 // e.g. "korvi-tray"
  std::string tooltip;            // e.g. "Korvi Control"
  std::vector<std::uint8_t> png;  // the icon image (PNG bytes)
  bool icon_is_template = true;   // monochrome glyph the host may tint to its panel colours
  std::string symbolic_svg;       // the same glyph as SVG, offered as a "-symbolic" theme icon
                                  // when icon_is_template, so hosts can recolour it
  std::vector<TrayMenuItem> menu;
  bool menu_on_left_click = false;
  // Both run on the main loop, never inside a D-Bus call that is still waiting for its reply.
  std::function<void(const std::string& item_id)> on_menu;  // a menu item was activated
  std::function<void()> on_left_click;                      // primary activation (left click released)
};

class Tray {
 public:
  // Fails only when the menu or the image cannot be built; a missing tray host is not an error
  // (the item registers itself whenever a host appears on the bus).
  static result<std::unique_ptr<Tray>> create(TrayOptions opts);
  ~Tray();
  Tray(const Tray&) = delete;
  Tray& operator=(const Tray&) = delete;

  struct impl;

 private:
  explicit Tray(std::unique_ptr<impl> p);
  std::unique_ptr<impl> p_;
};

}  // namespace korvi::fw
