/*
 * Decides from run times and check results passed in by the caller whether a backend gets another
 * start or must be replaced.
 */
#include "restart_rules.hpp"

namespace korvi {

using namespace std::chrono_literals;

std::optional<std::chrono::milliseconds> RestartBudget::after_exit(std::chrono::steady_clock::duration ran) {
  if (ran >= kSteady) used_ = 0;
  // Five short runs use up the tries; a sixth gets nothing until reset or a run of 60 s.
  if (used_ >= kTries) return std::nullopt;
  // 1, 2, 4, 8 s, then 8 s again for the last try.
  const std::chrono::milliseconds pause = 1000ms * (1 << (used_ < 3 ? used_ : 3));
  ++used_;
  return pause;
}

bool HealthMisses::record(bool answered, std::chrono::steady_clock::duration age) {
  if (answered) {
    misses_ = 0;
    answered_once_ = true;
    return false;
  }
  if (!answered_once_ && age < kStartGrace) return false;
  if (++misses_ < kLimit) return false;
  // This also clears answered_once_, so the replacement gets its own start grace.
  reset();
  return true;
}

std::string_view engine_state_name(EngineState s) {
  switch (s) {
    case EngineState::running:
      return "running";
    case EngineState::restarting:
      return "restarting";
    case EngineState::stopped:
      return "stopped";
  }
  return "running";
}

}  // namespace korvi
