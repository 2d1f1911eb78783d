#pragma once
// The clock schedules run on: one timer on the server's main context, armed for the next due run
// (at most a minute ahead, so a changed wall clock or a computer waking from sleep is noticed
// within a minute), never a busy loop. Main context only.
#include <glib.h>

#include <ctime>
#include <functional>
#include <optional>

namespace korvi_api {

class ScheduleClock {
 public:
  // Runs what is due at `now` and answers the next due time, if any.
  using RunDue = std::function<std::optional<std::time_t>(std::time_t now)>;

  // One clock per server, found by its `owner` (the server's App) until it is destroyed.
  ScheduleClock(const void* owner, RunDue run_due);
  ~ScheduleClock();
  ScheduleClock(const ScheduleClock&) = delete;
  ScheduleClock& operator=(const ScheduleClock&) = delete;

  // The clock of `owner`'s server, or none (a store without a running server).
  static ScheduleClock* of(const void* owner);

  // Checks what is due as soon as the main loop is free (after a schedule changed).
  void poke();
  // The time schedules are measured against: the wall clock unless a test set one.
  std::time_t now() const;
  // Tests: the clock reads `at` from now on, and what is due then runs at once.
  void set_time(std::time_t at);

 private:
  void check();
  void arm(unsigned ms);

  const void* owner_;
  RunDue run_due_;
  guint timer_ = 0;
  std::optional<std::time_t> fixed_;
};

}  // namespace korvi_api
