#pragma once
// One-shot timers on the server's main context (the calling thread's default context), so a
// server running on its own thread, as in the tests, keeps its timers to itself.
#include <glib.h>

#include <cstdio>
#include <exception>
#include <functional>

namespace korvi_api {

inline GMainContext* server_context() {
  GMainContext* c = g_main_context_get_thread_default();
  return c ? c : g_main_context_default();
}

// Runs fn once after ms milliseconds; returns an id for cancel_timer.
inline guint start_timer(unsigned ms, std::function<void()> fn) {
  GSource* src = g_timeout_source_new(ms);
  g_source_set_callback(
      src,
      [](gpointer data) -> gboolean {
        // An exception must not unwind through the main loop's C frames: that would end the
        // process. The step is lost, the line says why, and everything else goes on.
        try {
          (*static_cast<std::function<void()>*>(data))();
        } catch (const std::exception& e) {
          std::fprintf(stderr, "timer step failed: %s\n", e.what());
        } catch (...) {
          std::fprintf(stderr, "timer step failed\n");
        }
        return G_SOURCE_REMOVE;
      },
      new std::function<void()>(std::move(fn)),
      [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  guint id = g_source_attach(src, server_context());
  g_source_unref(src);
  return id;
}

inline void cancel_timer(guint id) {
  if (!id) return;
  if (GSource* src = g_main_context_find_source_by_id(server_context(), id)) g_source_destroy(src);
}

}  // namespace korvi_api
