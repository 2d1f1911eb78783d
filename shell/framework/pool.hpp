#pragma once
// Blocking work runs on a small pool; results come back to the GLib main loop with post_main.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace korvi::fw {

class Pool {
 public:
  explicit Pool(unsigned threads);
  ~Pool();
  void submit(std::function<void()> job);  // any thread
  static Pool& shared();

 private:
  void worker();
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> jobs_;
  bool stop_ = false;
  std::vector<std::thread> threads_;
};

// Runs fn on the default main context (the GTK main loop). Any thread.
void post_main(std::function<void()> fn);
// Runs fn on the main loop once `delay` has passed. Any thread.
void post_main_after(std::chrono::milliseconds delay, std::function<void()> fn);

}  // namespace korvi::fw
