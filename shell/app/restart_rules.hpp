#pragma once
// When a stopped or silent backend is started again: growing pauses and a few tries, so a backend
// that cannot run is never started in a tight loop. Kept apart from processes and clocks.
#include <chrono>
#include <optional>
#include <string_view>

namespace korvi {

class RestartBudget {
 public:
  static constexpr int kTries = 5;
  // A backend that ran this long had recovered: its stop starts the count again.
  static constexpr std::chrono::seconds kSteady{60};

  // Counts the stop of a backend that ran `ran`; the pause before the next start, or nothing
  // once the tries are used up.
  std::optional<std::chrono::milliseconds> after_exit(std::chrono::steady_clock::duration ran);
  void reset() { used_ = 0; }
  int used() const { return used_; }

 private:
  int used_ = 0;
};

// Consecutive failed health checks of one backend.
class HealthMisses {
 public:
  static constexpr int kLimit = 5;
  // A backend that has never answered gets this long to start before its silence counts.
  static constexpr std::chrono::seconds kStartGrace{30};

  // One check of a backend running for `age`; true when it must be replaced (and the count
  // starts again).
  bool record(bool answered, std::chrono::steady_clock::duration age);
  void reset() { misses_ = 0, answered_once_ = false; }

 private:
  int misses_ = 0;
  bool answered_once_ = false;
};

// What the page is told about its engine.
enum class EngineState { running, restarting, stopped };
std::string_view engine_state_name(EngineState s);

}  // namespace korvi
