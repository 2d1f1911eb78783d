#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>

#include "../context/config.hpp"
#include "../framework/gobject_ptr.hpp"
#include "../framework/log.hpp"
#include "glow_windows.hpp"

namespace korvi::glow {

namespace {

// Main-thread state of the windows (the managed GlowState holds what other threads share).
std::vector<std::string>& built_labels() {
  static std::vector<std::string> labels;
  return labels;
}
// The state the pill page should show; applied again when the page finishes loading.
std::string& pill_state() {
  static std::string state;
  return state;
}

constexpr int kEdgeBand = 4;  // the solid ring of glow.css

GdkRectangle to_gdk(const Rect& r) { return {r.x, r.y, r.width, r.height}; }
Rect from_gdk(const GdkRectangle& r) { return {r.x, r.y, r.width, r.height}; }

context::WindowConfig glow_window(const std::string& label, const std::string& page, const std::string& title,
                                  const Rect& where) {
  context::WindowConfig c;
  c.label = label;
  c.url = page;
  c.title = title;
  c.width = where.width;
  c.height = where.height;
  c.x = where.x;
  c.y = where.y;
  c.resizable = c.minimizable = c.maximizable = false;
  c.decorations = false;
  c.transparent = true;
  c.always_on_top = true;
  c.focus = false;
  c.skip_taskbar = true;
  c.counts_for_exit = false;
  c.in_application = false;
  c.visible = false;  // shown once the native settings below are in place
  return c;
}

// The settings the framework's options do not cover; applied before the window is mapped.
void place(fw::Window& w, const Rect& where, GdkWindowTypeHint hint) {
  auto* win = static_cast<GtkWindow*>(w.native_window());
  gtk_window_set_focus_on_map(win, FALSE);
  gtk_window_stick(win);  // on every workspace
  gtk_window_set_type_hint(win, hint);
  gtk_widget_set_size_request(GTK_WIDGET(w.native_webview()), where.width, where.height);
  gtk_window_resize(win, where.width, where.height);
  // The framework only places windows at non-negative positions; displays left of or above the
  // main one have negative ones.
  gtk_window_move(win, where.x, where.y);
}

bool composited() {
  GdkScreen* screen = gdk_screen_get_default();
  return screen && gdk_screen_is_composited(screen);
}

cairo_region_t* region_of(const std::vector<Rect>& rects) {
  cairo_region_t* region = cairo_region_create();
  for (const Rect& r : rects) {
    const GdkRectangle g = to_gdk(r);
    cairo_region_union_rectangle(region, &g);
  }
  return region;
}

void keep_edge_only(fw::Window& w, const Rect& where) {
  cairo_region_t* region = region_of(frame_rects(where.width, where.height, kEdgeBand));
  gtk_widget_shape_combine_region(GTK_WIDGET(w.native_window()), region);
  cairo_region_destroy(region);
}

// Without transparency the pill window would show a dark box around the pill: cut the window to
// the pill's outline, measured by the page after each change of its text.
void keep_pill_only(WebKitWebView* view) {
  if (composited()) return;
  static const char* const measure =
      "(r => [r.x, r.y, r.width, r.height].map(Math.round).join(' '))"
      "(document.querySelector('.pill').getBoundingClientRect())";
  webkit_web_view_evaluate_javascript(
      view, measure, -1, nullptr, nullptr, nullptr,
      [](GObject* src, GAsyncResult* res, gpointer) {
        fw::gobj<JSCValue> value(webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(src), res, nullptr));
        if (!value) return;
        fw::gchar_ptr text(jsc_value_to_string(value.get()));
        Rect box;
        if (!text || std::sscanf(text.get(), "%d %d %d %d", &box.x, &box.y, &box.width, &box.height) != 4) return;
        GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(src));
        if (!GTK_IS_WINDOW(top) || box.width <= 0 || box.height <= 0) return;
        cairo_region_t* region = region_of(rounded_rects(box, box.height / 2));
        gtk_widget_shape_combine_region(top, region);
        cairo_region_destroy(region);
      },
      nullptr);
}

void apply_state(WebKitWebView* view) {
  const std::string script = state_script(pill_state());
  webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

void on_pill_load(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  if (!pill_state().empty()) apply_state(view);
  keep_pill_only(view);
}

}  // namespace

std::vector<Display> current_displays() {
  std::vector<Display> out;
  GdkDisplay* d = gdk_display_get_default();
  if (!d) return out;
  GdkMonitor* primary = gdk_display_get_primary_monitor(d);
  const int n = gdk_display_get_n_monitors(d);
  for (int i = 0; i < n; ++i) {
    GdkMonitor* m = gdk_display_get_monitor(d, i);
    if (!m) continue;
    GdkRectangle frame, work;
    gdk_monitor_get_geometry(m, &frame);
    gdk_monitor_get_workarea(m, &work);
    out.push_back({from_gdk(frame), from_gdk(work), m == primary});
  }
  return out;
}

void build_windows(fw::App& app, const Layout& layout, bool capturable) {
  static bool told = false;
  if (!capturable && !told) {
    told = true;
    fw::log_line(
        "screen capture cannot be kept from seeing the glow on this desktop (KORVI_GLOW_CAPTURABLE has no effect)");
  }
  const bool transparent = composited();
  auto& labels = built_labels();

  for (size_t i = 0; i < layout.overlays.size(); ++i) {
    const Rect& where = layout.overlays[i];
    auto cfg = glow_window("glow-" + std::to_string(i), "glow.html", "Korvi glow", where);
    cfg.accept_focus = false;
    cfg.click_through = true;
    fw::Window* w = app.create_window(cfg);
    if (!w || !w->native_window()) continue;
    labels.push_back(cfg.label);
    place(*w, where, GDK_WINDOW_TYPE_HINT_NOTIFICATION);
    if (!transparent) keep_edge_only(*w, where);
    w->show();
  }

  if (!layout.pill) return;
  auto cfg = glow_window("glow-pill", "glow-pill.html", "Korvi is using your computer", *layout.pill);
  fw::Window* w = app.create_window(cfg);
  if (!w || !w->native_window()) return;
  labels.push_back(cfg.label);
  place(*w, *layout.pill, GDK_WINDOW_TYPE_HINT_UTILITY);
  g_signal_connect(w->native_webview(), "load-changed", G_CALLBACK(on_pill_load), nullptr);
  w->show();
}

void destroy_windows(fw::App& app) {
  for (const auto& label : built_labels()) app.close_window(label);
  built_labels().clear();
  pill_state().clear();
}

void push_pill_state(fw::App& app, const std::string& state) {
  fw::Window* pill = app.window("glow-pill");
  if (!pill) return;
  pill_state() = state;
  // A page still loading gets the state from on_pill_load instead.
  auto* view = static_cast<WebKitWebView*>(pill->native_webview());
  if (webkit_web_view_is_loading(view)) return;
  apply_state(view);
  keep_pill_only(view);
}

}  // namespace korvi::glow
