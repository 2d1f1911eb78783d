/*
 * Starts, runs and destroys a server on one dedicated thread with its own GLib main context. The
 * constructor blocks until that thread reports a port or an error; the destructor has the loop
 * quit from inside its context and joins the thread before releasing loop and context.
 */
#include "work/background.hpp"

#include <glib.h>

#include <condition_variable>
#include <mutex>
#include <stdexcept>

namespace korvi_api {

BackgroundServer::BackgroundServer(Options opts) {
  std::mutex m;
  std::condition_variable cv;
  bool ready = false;
  std::string error;
  ctx_ = g_main_context_new();
  loop_ = g_main_loop_new(ctx_, FALSE);
  thread_ = std::thread([&, opts] {
    // Pushing also acquires the context for this thread, so the destructor's invoke is queued here
    // instead of running on the caller's thread.
    g_main_context_push_thread_default(ctx_);
    auto started = Server::start(opts);
    if (started)
      server_ = std::move(*started);
    else
      error = started.err();
    {
      std::lock_guard<std::mutex> lock(m);
      if (server_) port_ = server_->port();
      ready = true;
    }
    cv.notify_all();
    if (server_) g_main_loop_run(loop_);
    server_.reset();
    g_main_context_pop_thread_default(ctx_);
  });
  std::unique_lock<std::mutex> lock(m);
  cv.wait(lock, [&] { return ready; });
  if (!port_) {
    lock.unlock();
    thread_.join();
    throw std::runtime_error("server did not start: " + error);
  }
}

BackgroundServer::~BackgroundServer() {
  g_main_context_invoke(
      ctx_,
      [](gpointer loop) -> gboolean {
        g_main_loop_quit(static_cast<GMainLoop*>(loop));
        return G_SOURCE_REMOVE;
      },
      loop_);
  thread_.join();
  g_main_loop_unref(loop_);
  g_main_context_unref(ctx_);
}

}  // namespace korvi_api
