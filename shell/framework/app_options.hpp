#pragma once
// What the framework is built from: the application's identity, its page scheme and policy, its
// windows, and how a page request is answered. The app fills these from its own configuration.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvi::fw {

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

// How one download into the download folder is going.
struct DownloadNews {
  std::string id;     // the same for every report of one download
  std::string name;   // the file's name in the folder, once chosen
  std::string path;   // where it lands
  double progress = 0;  // 0 to 1
  std::string state;  // "started", "progress", "done" or "failed"
};

// One answer of the page scheme.
struct ServedPage {
  std::vector<std::uint8_t> body;
  std::string content_type;
  std::optional<std::string> csp;  // HTML pages only
};

struct AppOptions {
  std::string identifier;  // the desktop's application id and the data folders' name
  std::string product_name;
  unsigned version_major = 0, version_minor = 0, version_patch = 0;
  std::string page_scheme;  // the pages' origin is <scheme>://localhost
  std::string policy;       // the content security policy pages are completed from
  std::vector<WindowConfig> windows;
  // Called on the pool: the answer for one URL of the page scheme, or nothing for a 404.
  std::function<std::optional<ServedPage>(std::string_view url, std::string_view origin, const std::string& policy)>
      serve;
  // Where a link or window that leaves the app's own pages goes (the desktop's browser, when the
  // app allows that address); unset, it goes nowhere. The app's windows never leave their pages.
  std::function<void(const std::string& url)> open_outside;
  // Told how each download is going; downloads land in the desktop's download folder either way.
  std::function<void(const DownloadNews&)> on_download;
};

}  // namespace korvi::fw
