#include "web_window.hpp"

namespace korvi::fw {

// Every window shows the application icon; the desktop picks the size it needs (the title bar a
// small one, the task switcher a large one).
void set_default_icon(const std::vector<std::uint8_t>& png) {
  if (png.empty()) return;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
  if (!loader) return;
  const bool ok =
      gdk_pixbuf_loader_write(loader, png.data(), png.size(), nullptr) && gdk_pixbuf_loader_close(loader, nullptr);
  GdkPixbuf* full = ok ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
  if (!full) {
    log_line("the application icon could not be read");
    g_object_unref(loader);
    return;
  }
  GList* icons = nullptr;
  for (int size : {16, 32, 48, 64, 128})
    icons = g_list_append(icons, gdk_pixbuf_scale_simple(full, size, size, GDK_INTERP_HYPER));
  icons = g_list_append(icons, g_object_ref(full));
  gtk_window_set_default_icon_list(icons);
  g_list_free_full(icons, g_object_unref);
  g_object_unref(loader);
}

Window* App::window(const std::string& label) {
  auto it = p_->windows.find(label);
  return it == p_->windows.end() ? nullptr : it->second.get();
}

void App::impl::leave_pages(const std::vector<GtkWebWindow*>& leaving, std::function<void()> done) {
  struct Wait {
    std::size_t left = 1;  // one more for the loop below, so `done` cannot run inside it
    guint timer = 0;
    std::function<void()> done;
    void one_left() {
      if (--left != 0 || !done) return;
      if (timer) g_source_remove(std::exchange(timer, 0));
      std::exchange(done, nullptr)();
    }
  };
  auto wait = std::make_shared<Wait>();
  wait->done = std::move(done);
  // A page that never finishes leaving holds nothing up for more than two seconds.
  wait->timer = g_timeout_add_full(
      G_PRIORITY_DEFAULT, 2000,
      +[](gpointer d) -> gboolean {
        auto& w = **static_cast<std::shared_ptr<Wait>*>(d);
        w.timer = 0;
        if (auto f = std::exchange(w.done, nullptr)) f();
        return G_SOURCE_REMOVE;
      },
      new std::shared_ptr<Wait>(wait), +[](gpointer d) { delete static_cast<std::shared_ptr<Wait>*>(d); });
  for (GtkWebWindow* w : leaving)
    if (w->leave_page([wait] { wait->one_left(); })) ++wait->left;
  wait->one_left();
}

void App::impl::window_destroyed(const std::string& label) {
  if (shutting_down) return;
  // The map owns the window objects; destroy it later, outside the signal emission.
  post_main([this, label] {
    auto it = windows.find(label);
    if (it == windows.end()) return;
    windows.erase(it);
    for (const auto& [l, w] : windows)
      if (w->counts_for_exit()) return;
    request_exit(0);
  });
}

void App::impl::create_window(const WindowConfig& cfg) {
  windows.erase(cfg.label);
  windows[cfg.label] = std::make_unique<GtkWebWindow>(*this, cfg);
}

Window* App::create_window(const WindowConfig& cfg) {
  p_->create_window(cfg);
  return window(cfg.label);
}

void App::close_window(const std::string& label) {
  auto it = p_->windows.find(label);
  if (it == p_->windows.end()) return;
  auto w = std::move(it->second);
  p_->windows.erase(it);
  w.reset();
}

}  // namespace korvi::fw
