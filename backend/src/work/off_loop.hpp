#pragma once
// Slow work kept off the server's main loop: password hashing, reading large bodies (uploads,
// photos, imports) and writing files run on a small pool of worker threads, and the reply is made
// back on the main loop once they are done, so /health and every other caller are answered
// meanwhile.
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "http.hpp"
#include "multipart.hpp"

namespace korvi_api {

// A reply that waits for `slow`, run on a worker thread; it must touch no App state, only what
// its captures own. `then` runs afterwards on the server's main loop and makes the answer.
Reply off_loop(std::function<void()> slow, std::function<Reply()> then);

// A multipart upload read off the main loop: its parts (none when the body is not multipart or is
// malformed) are handed to `slow` there, and `then` answers on the loop. The body is taken from req.
Reply form_off_loop(Request& req, std::function<void(const std::optional<std::vector<FormPart>>&)> slow,
                    std::function<Reply()> then);

// A point on a worker thread where a test can hold the work: run() calls the hook set, if any.
class TestHook {
 public:
  void set(std::function<void()> hook) {
    std::lock_guard lock(mutex_);
    hook_ = std::move(hook);
  }
  void run() {
    std::function<void()> hook;
    {
      std::lock_guard lock(mutex_);
      hook = hook_;
    }
    if (hook) hook();
  }

 private:
  std::mutex mutex_;
  std::function<void()> hook_;
};

// Marks the start of work on a large request body (reading its parts, decoding a picture, reading
// an import's text), on whichever thread does it. Tests hold it there to see the loop stay free.
void body_work_started();
void set_body_work_hook(std::function<void()> hook);

}  // namespace korvi_api
