#pragma once
// Slow work kept off the server's main loop: password hashing and writing uploads run on a small
// pool of worker threads, and the reply is made back on the main loop once they are done, so
// /health and every other caller are answered meanwhile.
#include <functional>

#include "http.hpp"

namespace korvi_api {

// A reply that waits for `slow`, run on a worker thread; it must touch no App state, only what
// its captures own. `then` runs afterwards on the server's main loop and makes the answer.
Reply off_loop(std::function<void()> slow, std::function<Reply()> then);

}  // namespace korvi_api
