/*
 * Turns a share request into an offer and has a presenter show it. The command handler builds the
 * request and calls show, which checks the window and queues the rest on the main loop; there
 * make_offer cleans the input, clamps the anchor and picks the targets. The command is therefore
 * answered before anything is presented.
 */
#include "share.hpp"

#include <algorithm>

#include "../clipboard/uri_list.hpp"
#include "../framework/pool.hpp"

namespace korvi::share {

namespace {

// Clamps to 0..size-1: with size 800, 812.5 gives 799 and -3 gives 0; a size of 0 gives 0. The
// cast comes last because converting an out-of-range double to int is undefined.
int fit(double v, int size) {
  const int last = std::max(size - 1, 0);
  if (!(v >= 0)) return 0;  // negative or not a number
  if (v >= last) return last;
  return int(v);
}

}  // namespace

Rect anchor_rect(double x, double y, int content_width, int content_height) {
  return {fit(x, content_width), fit(y, content_height), 1, 1};
}

std::string strip_nul(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text)
    if (c != '\0') out.push_back(c);
  return out;
}

Offer make_offer(const Request& req, int content_width, int content_height) {
  Offer offer;
  offer.text = strip_nul(req.text);
  for (const auto& p : req.files) {
    std::string path = strip_nul(p);
    // Converted one at a time so each URI stays paired with its own path; a path that yields no
    // URI is dropped.
    auto uri = clipboard::file_uris({path});
    if (!uri.empty()) offer.files.push_back({std::move(path), std::move(uri.front())});
  }
  offer.anchor = anchor_rect(req.x, req.y, content_width, content_height);
  // The push order is the menu order. Text alone gives copy_text and mail; files alone give
  // copy_files, mail and show_in_folder.
  if (!offer.text.empty()) offer.targets.push_back(Target::copy_text);
  if (!offer.files.empty()) offer.targets.push_back(Target::copy_files);
  if (!offer.text.empty() || !offer.files.empty()) offer.targets.push_back(Target::mail);
  if (!offer.files.empty()) offer.targets.push_back(Target::show_in_folder);
  return offer;
}

fw::result<void> show(MainWindow main, Request req, std::shared_ptr<Presenter> presenter) {
  fw::Window* w = main();
  if (!w) return fw::error{"no window"};
  if (!w->native_window() || !w->native_webview()) return fw::error{"the main window has no native view"};
  // Presented from the loop, after the reply; the window is looked up again then, since it may
  // have gone in between (and then there is nothing to anchor to).
  fw::post_main([main = std::move(main), req = std::move(req), presenter = std::move(presenter)] {
    fw::Window* w = main();
    if (!w || !w->native_webview()) return;
    int width = 0, height = 0;
    w->size(width, height);
    presenter->present(*w, make_offer(req, width, height));
  });
  return {};
}

void share_items(fw::App& app, const fw::InvocationPtr& inv) {
  const auto& a = inv->args();
  Request req{a.at("text").get<std::string>(), a.at("files").get<std::vector<std::string>>(), a.at("x").get<double>(),
              a.at("y").get<double>()};
  // The lambda refers to `app` and is called again from the loop, so `app` must outlive that
  // queued call.
  auto shown = show([&app] { return app.window("main"); }, std::move(req), desktop_presenter());
  if (shown)
    inv->resolve(nullptr);
  else
    inv->reject(shown.err());
}

fw::Commands commands() {
  using fw::ArgType;
  return {{"share_items",
           {{"text", ArgType::string}, {"files", ArgType::string_list}, {"x", ArgType::number}, {"y", ArgType::number}},
           share_items}};
}

}  // namespace korvi::share
