#pragma once
// The application the glow tests drive, and how they read it: the shell's log, a window's page,
// a shell command called from a page, the pill's look, and the windows' places and X shapes.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <climits>
#include <filesystem>
#include <future>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "../../shell/framework/app.hpp"
#include "../../shell/glow/glow.hpp"
#include "../../shell/glow/glow_windows.hpp"
#include "glow_fake_backend.hpp"
#include "support/main_loop.hpp"
#include "support/stderr_tap.hpp"

// Last: Xlib's macros (None, Bool, Status...) would break the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/shape.h>
#include <gdk/gdkx.h>
#undef None
#undef Bool
#undef Status
#undef True
#undef False

namespace korvi::glow_world {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using json = nlohmann::json;
using test::FakeBackend;
using test::FakeReply;
using test::poll_until;

// The shell's log (standard error, captured for the whole run) as the glow tests read it.
class LogTap {
 public:
  // Everything logged before this call is in; the number of lines so far.
  size_t mark() const { return tap_.lines().size(); }
  // The glow's lines from index `from` on, without the prefix.
  std::vector<std::string> glow_lines(size_t from, size_t to = SIZE_MAX) const {
    const std::vector<std::string> lines = tap_.lines();
    std::vector<std::string> out;
    const std::string prefix = "[korvi-desktop] glow";
    for (size_t i = from; i < std::min(to, lines.size()); ++i)
      if (lines[i].rfind(prefix, 0) == 0) out.push_back(lines[i].substr(16));
    return out;
  }

 private:
  test::StderrTap tap_;
};

struct World {
  fw::App* app = nullptr;
  FakeBackend* fake = nullptr;
  LogTap* log = nullptr;
  std::string token;
  fs::path home;
};
inline World& world() {
  static World w;
  return w;
}
inline fw::App& app() { return *world().app; }
inline FakeBackend& fake() { return *world().fake; }
inline LogTap& logs() { return *world().log; }

// Runs f on the main loop and waits for its value.
template <typename F>
auto on_main(F f) -> decltype(f()) {
  using T = decltype(f());
  auto p = std::make_shared<std::promise<T>>();
  auto fut = p->get_future();
  fw::post_main([p, f] { p->set_value(f()); });
  if (fut.wait_for(10s) != std::future_status::ready) {
    ADD_FAILURE() << "the main loop did not answer";
    return T{};
  }
  return fut.get();
}

inline WebKitWebView* view_of(const std::string& label) {
  fw::Window* w = app().window(label);
  return w ? static_cast<WebKitWebView*>(w->native_webview()) : nullptr;
}

// A script's value as text, from a window's page; nothing when there is no window or it failed.
inline std::optional<std::string> page_value(const std::string& label, const std::string& script) {
  using P = std::promise<std::optional<std::string>>;
  auto* p = new P;
  auto fut = p->get_future();
  fw::post_main([label, script, p] {
    WebKitWebView* v = view_of(label);
    if (!v) {
      p->set_value(std::nullopt);
      delete p;
      return;
    }
    webkit_web_view_evaluate_javascript(
        v, script.c_str(), -1, nullptr, nullptr, nullptr,
        [](GObject* src, GAsyncResult* res, gpointer d) {
          auto* p = static_cast<P*>(d);
          JSCValue* val = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(src), res, nullptr);
          std::optional<std::string> out;
          if (val) {
            char* s = jsc_value_to_string(val);
            out = s ? s : "";
            g_free(s);
            g_object_unref(val);
          }
          p->set_value(out);
          delete p;
        },
        p);
  });
  if (fut.wait_for(10s) != std::future_status::ready) return std::nullopt;
  return fut.get();
}

// Calls a shell command from a page and returns the bridge's reply envelope.
inline json command(const std::string& label, const json& call) {
  using P = std::promise<json>;
  auto* p = new P;
  auto fut = p->get_future();
  // Through the shell's relay, as the pages call (a DOM event out, a DOM event back), or straight
  // to a message handler the page can see.
  const std::string body =
      "const call = " + call.dump() +
      ";"
      "if (window.dispatchEvent(new CustomEvent('korvi-ping', {cancelable: true})))"
      "  return await window.webkit.messageHandlers.korvi.postMessage(call);"
      "return await new Promise((resolve) => {"
      "  const id = Math.floor(Math.random() * 1e9);"
      "  window.addEventListener('korvi-reply', function on(e) {"
      "    const m = JSON.parse(e.detail);"
      "    if (m.id !== id) return;"
      "    window.removeEventListener('korvi-reply', on);"
      "    resolve(m.reply);"
      "  });"
      "  window.dispatchEvent(new CustomEvent('korvi-invoke', {detail: JSON.stringify({id, ...call})}));"
      "});";
  fw::post_main([label, body, p] {
    WebKitWebView* v = view_of(label);
    if (!v) {
      p->set_value(nullptr);
      delete p;
      return;
    }
    webkit_web_view_call_async_javascript_function(
        v, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
        [](GObject* src, GAsyncResult* res, gpointer d) {
          auto* p = static_cast<P*>(d);
          JSCValue* val = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(src), res, nullptr);
          json out;
          if (val) {
            char* s = jsc_value_to_json(val, 0);
            out = json::parse(s ? s : "null", nullptr, false);
            g_free(s);
            g_object_unref(val);
          }
          p->set_value(out);
          delete p;
        },
        p);
  });
  if (fut.wait_for(10s) != std::future_status::ready) return nullptr;
  return fut.get();
}

const char* const kRunningLook = "Korvi is using your computer|Esc pauses|false";
const char* const kWaitingLook = "Korvi is paused, waiting for you|Resume in Korvi|true";

inline std::string pill_look() {
  // Read only once the page's script has run.
  return page_value("glow-pill",
                    "document.readyState !== 'complete' ? '' : "
                    "document.getElementById('pill-text').textContent + '|' + "
                    "document.getElementById('pill-hint').textContent + '|' + "
                    "document.body.classList.contains('waiting')")
      .value_or("");
}

inline bool glow_hidden() {
  return !app().state<GlowState>().shown.load() &&
         on_main([] { return app().window("glow-pill") == nullptr && app().window("glow-0") == nullptr; });
}

struct Geometry {
  glow::Rect rect;
  std::string title;
  int bounding_rects = -1;  // the window's visible shape, as X rectangles
  int input_rects = -1;     // where it takes clicks
  int shape_width = 0;      // the visible shape's extent across
  bool operator==(const Geometry&) const = default;
};

inline std::optional<Geometry> geometry_of(const std::string& label) {
  return on_main([label]() -> std::optional<Geometry> {
    fw::Window* w = app().window(label);
    if (!w) return std::nullopt;
    auto* win = static_cast<GtkWindow*>(w->native_window());
    GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(win));
    if (!gw || !gtk_widget_get_mapped(GTK_WIDGET(win))) return std::nullopt;
    Geometry g;
    gdk_window_get_origin(gw, &g.rect.x, &g.rect.y);
    g.rect.width = gdk_window_get_width(gw);
    g.rect.height = gdk_window_get_height(gw);
    g.title = w->title();
    Display* dpy = GDK_DISPLAY_XDISPLAY(gdk_window_get_display(gw));
    int n = 0, order = 0;
    if (XRectangle* r = XShapeGetRectangles(dpy, GDK_WINDOW_XID(gw), ShapeBounding, &n, &order)) {
      int left = INT_MAX, right = INT_MIN;
      for (int i = 0; i < n; ++i) {
        left = std::min(left, int(r[i].x));
        right = std::max(right, r[i].x + int(r[i].width));
      }
      g.shape_width = n ? right - left : 0;
      XFree(r);
    }
    g.bounding_rects = n;
    n = 0;
    if (XRectangle* r = XShapeGetRectangles(dpy, GDK_WINDOW_XID(gw), ShapeInput, &n, &order)) XFree(r);
    g.input_rects = n;
    return g;
  });
}

}  // namespace korvi::glow_world
