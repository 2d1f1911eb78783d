#pragma once
// Sharing a reply's text and files from a small picker anchored in the main window
// (`share_items`). No Linux desktop has a system share sheet, so the picker offers the targets
// every desktop has: the clipboard, the mail client and the file manager.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "../framework/app.hpp"
#include "../framework/command.hpp"

namespace korvi::share {

struct Request {
  std::string text;
  std::vector<std::string> files;
  double x = 0;  // from the left edge of the main window's content
  double y = 0;  // from the top edge
};

struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const Rect&) const = default;
};

enum class Target { copy_text, copy_files, mail, show_in_folder };

struct FileItem {
  std::string path;
  std::string uri;
  bool operator==(const FileItem&) const = default;
};

// What the picker offers: the items and the targets that can take them.
struct Offer {
  std::string text;  // empty: no text item
  std::vector<FileItem> files;
  Rect anchor;  // in the content's coordinates, origin top left
  std::vector<Target> targets;
};

// The 1 x 1 rectangle the picker points at, kept inside a content of the given size so that an
// anchor from outside it (or no anchor at all) still points into the window.
Rect anchor_rect(double x, double y, int content_width, int content_height);
std::string strip_nul(std::string_view text);
Offer make_offer(const Request& req, int content_width, int content_height);

// Shows an offer to the user. Main thread.
class Presenter {
 public:
  virtual ~Presenter() = default;
  virtual void present(fw::Window& main, const Offer& offer) = 0;
};
// The desktop's picker: a popup menu at the anchor in the main window's webview.
std::shared_ptr<Presenter> desktop_presenter();

using MainWindow = std::function<fw::Window*()>;
// Main thread. Fails with "no window" when there is no main window; otherwise the offer is
// presented from the main loop a moment later and nothing of the user's choice comes back.
fw::result<void> show(MainWindow main, Request req, std::shared_ptr<Presenter> presenter);

// Command `share_items` {text, files, x, y}: null, or the failure's text.
void share_items(fw::App& app, const fw::InvocationPtr& inv);
// Its row.
fw::Commands commands();

}  // namespace korvi::share
