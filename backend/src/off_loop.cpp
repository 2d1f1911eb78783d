#include "off_loop.hpp"

#include <glib.h>

#include <atomic>
#include <vector>

#include "timer.hpp"
#include "voice.hpp"

namespace korvi_api {

namespace {

// A few worker threads shared by every server in the process, taking jobs in turn.
class Pool {
 public:
  void post(std::function<void()> job) { workers_[next_++ % workers_.size()].post(std::move(job)); }

 private:
  std::vector<Worker> workers_ = std::vector<Worker>(3);
  std::atomic<size_t> next_{0};
};

Pool& pool() {
  static Pool p;
  return p;
}

}  // namespace

Reply off_loop(std::function<void()> slow, std::function<Reply()> then) {
  Reply r;
  r.later = [slow = std::move(slow), then = std::move(then)](Answer answer) mutable {
    // The context is held until the answer is queued on it, so a server stopped meanwhile never
    // leaves the worker attaching to a freed context.
    GMainContext* ctx = g_main_context_ref(server_context());
    pool().post([ctx, slow = std::move(slow), then = std::move(then), answer = std::move(answer)]() mutable {
      slow();
      run_on(ctx, [then = std::move(then), answer = std::move(answer)] { answer(then); });
      g_main_context_unref(ctx);
    });
  };
  return r;
}

}  // namespace korvi_api
