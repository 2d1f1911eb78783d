#pragma once
// The configuration compiled into the executable. Built once on the context thread and read-only
// afterwards, so every thread may read it without locks.
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "assets.hpp"
#include "capability.hpp"

namespace korvi::context {

struct SemVer {
  unsigned major = 0, minor = 0, patch = 0;
  std::string pre, build;
};
// Strict MAJOR.MINOR.PATCH[-pre][+build]; false on anything else.
bool parse_semver(const std::string& text, SemVer& out);

struct WindowConfig {
  std::string label;
  std::string url;  // app-relative page
  std::string title;
  int width = 0, height = 0;
  int min_width = 0, min_height = 0;
  bool resizable = true, minimizable = true, maximizable = true, closable = true;
  bool visible = true, focus = true, decorations = true, transparent = false;
  bool always_on_top = false, fullscreen = false, maximized = false;
  bool file_drop_handler = false;  // drops reach the page as DOM drag-and-drop events
  bool zoom_hotkeys = false;
  bool devtools = false;
  // Options of windows made in code (the glow overlays and the status pill).
  bool skip_taskbar = false;
  bool accept_focus = true;
  bool click_through = false;   // input passes to whatever is below
  bool counts_for_exit = true;  // closing the last such window ends the application
  bool in_application = true;   // listed among the GtkApplication's windows
  int x = -1, y = -1;           // position on the screen; -1 lets the system place it
};

// One directive: its name and its sources, in order.
using CspDirective = std::pair<std::string, std::vector<std::string>>;

struct UpdaterConfig {
  std::vector<std::string> endpoints;
  std::string pubkey;
};

struct AppContext {
  // identity
  std::string product_name;
  std::string version;
  SemVer semver;
  std::string identifier;
  std::string description;
  std::string program_name;
  std::vector<std::string> authors;

  std::vector<WindowConfig> windows;
  std::vector<CspDirective> csp;
  std::string dev_url;
  std::vector<std::string> deep_link_schemes;
  UpdaterConfig updater;
  std::string page_scheme;  // the custom scheme the webviews are served from

  Capability capability;
  const AssetTable* assets = nullptr;

  const WindowConfig* window(const std::string& label) const;
};

// The policy text: directives joined by "; ", each its name and sources separated by blanks.
std::string csp_to_string(const std::vector<CspDirective>& csp);

// Never fails on its compiled-in constants; throws only on allocation failure or if a constant
// were malformed (the caller turns that into the process's exit status).
AppContext build_app_context(const AssetTable& assets);

}  // namespace korvi::context
