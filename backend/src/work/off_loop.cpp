#include "work/off_loop.hpp"

#include <glib.h>

#include <atomic>
#include <memory>
#include <vector>

#include "work/timer.hpp"
#include "work/voice.hpp"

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

TestHook body_hook;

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

Reply form_off_loop(Request& req, std::function<void(const std::optional<std::vector<FormPart>>&)> slow,
                    std::function<Reply()> then) {
  auto body = std::make_shared<std::string>(std::move(req.body));
  return off_loop(
      [body, type = req.header("content-type"), slow = std::move(slow)] {
        body_work_started();
        auto parts = parse_multipart(type, *body);
        // The parts hold their own copies; the body need not wait for the answer.
        std::string().swap(*body);
        slow(parts);
      },
      std::move(then));
}

void body_work_started() { body_hook.run(); }

void set_body_work_hook(std::function<void()> hook) { body_hook.set(std::move(hook)); }

}  // namespace korvi_api
