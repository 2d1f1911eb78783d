/*
 * Keeps a chain of single timers going: check() calls run_due_, takes the next due time it returns
 * and arms the timer again, even after a std::exception. Clocks register in a process-wide map
 * under a mutex, where of() finds them by owner.
 */
#include "work/schedule_clock.hpp"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <map>
#include <mutex>

#include "work/timer.hpp"

namespace korvi_api {

namespace {

constexpr std::time_t kLongestWaitS = 60;

// Servers on their own threads (tests) each have a clock.
std::mutex clocks_lock;
std::map<const void*, ScheduleClock*>& clocks() {
  static std::map<const void*, ScheduleClock*> all;
  return all;
}

}  // namespace

ScheduleClock::ScheduleClock(const void* owner, RunDue run_due) : owner_(owner), run_due_(std::move(run_due)) {
  {
    std::lock_guard<std::mutex> hold(clocks_lock);
    clocks()[owner_] = this;
  }
  poke();
}

ScheduleClock::~ScheduleClock() {
  cancel_timer(timer_);
  std::lock_guard<std::mutex> hold(clocks_lock);
  clocks().erase(owner_);
}

ScheduleClock* ScheduleClock::of(const void* owner) {
  std::lock_guard<std::mutex> hold(clocks_lock);
  auto it = clocks().find(owner);
  return it == clocks().end() ? nullptr : it->second;
}

void ScheduleClock::poke() { arm(0); }

std::time_t ScheduleClock::now() const { return fixed_ ? *fixed_ : std::time(nullptr); }

void ScheduleClock::set_time(std::time_t at) {
  fixed_ = at;
  cancel_timer(timer_);
  timer_ = 0;
  check();
}

void ScheduleClock::arm(unsigned ms) {
  cancel_timer(timer_);
  timer_ = start_timer(ms, [this] {
    // Cleared before check(), so that arm() doesn't cancel the timer now firing.
    timer_ = 0;
    check();
  });
}

void ScheduleClock::check() {
  std::time_t at = now();
  std::optional<std::time_t> next;
  // A failing check must not stop the clock: the next one tries again.
  try {
    next = run_due_(at);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "schedule check failed: %s\n", e.what());
  }
  std::time_t wait = kLongestWaitS;
  // Due in 5 s waits 5 s, due in 300 s waits 60 s, and an overdue time waits 1 s, so a time in the
  // past can't make the clock spin.
  if (next) wait = std::clamp<std::time_t>(*next - at, 1, kLongestWaitS);
  arm(static_cast<unsigned>(wait * 1000));
}

}  // namespace korvi_api
