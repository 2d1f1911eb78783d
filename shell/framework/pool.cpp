#include "pool.hpp"

#include <glib.h>

#include <algorithm>

namespace korvi::fw {

Pool::Pool(unsigned threads) {
  for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([this] { worker(); });
}

Pool::~Pool() {
  {
    std::lock_guard lk(mu_);
    stop_ = true;
  }
  cv_.notify_all();
  for (auto& t : threads_) t.join();
}

void Pool::submit(std::function<void()> job) {
  {
    std::lock_guard lk(mu_);
    jobs_.push_back(std::move(job));
  }
  cv_.notify_one();
}

void Pool::worker() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lk(mu_);
      cv_.wait(lk, [this] { return stop_ || !jobs_.empty(); });
      if (jobs_.empty()) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    job();
  }
}

Pool& Pool::shared() {
  // Leaked on purpose: jobs may still run while the process exits, and joining them at static
  // destruction could block the exit on a slow peer.
  static Pool* pool = new Pool(std::max(2u, std::thread::hardware_concurrency()));
  return *pool;
}

void post_main(std::function<void()> fn) {
  auto* boxed = new std::function<void()>(std::move(fn));
  // Always queued, never run inline: a caller on the main thread may be inside a handler whose
  // state the function changes.
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer d) -> gboolean {
        (*static_cast<std::function<void()>*>(d))();
        return G_SOURCE_REMOVE;
      },
      boxed, [](gpointer d) { delete static_cast<std::function<void()>*>(d); });
}

void post_main_after(std::chrono::milliseconds delay, std::function<void()> fn) {
  auto* boxed = new std::function<void()>(std::move(fn));
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, guint(std::max<long long>(0, delay.count())),
      [](gpointer d) -> gboolean {
        (*static_cast<std::function<void()>*>(d))();
        return G_SOURCE_REMOVE;
      },
      boxed, [](gpointer d) { delete static_cast<std::function<void()>*>(d); });
}

}  // namespace korvi::fw
