#pragma once
// The shell's managed state. Each object wraps one guarded value; no code path holds two of the
// mutexes at once.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace korvi::fw {
class Child;
}

namespace korvi {

struct ApiProcess {
  std::mutex mu;
  std::shared_ptr<fw::Child> child;
};

struct KeepInMenuBar {
  std::atomic<bool> enabled{false};
};

struct GlowState {
  std::string shell_token;
  std::optional<std::chrono::steady_clock::time_point> preview_until;
  bool capturable = false;
  std::atomic<bool> shown{false};
  std::mutex mu;
  std::string last_state;
};

struct PendingLink {
  std::mutex mu;
  std::optional<std::string> link;
};

struct StagedUpdate {
  std::string version;
  std::string notes;
  bool required = false;
  std::vector<std::uint8_t> package;
};

struct UpdateState {
  std::mutex mu;
  std::optional<StagedUpdate> staged;
};

// 48 lowercase hex digits from 24 random bytes (/dev/urandom, else the system generator).
std::string make_shell_token();
// The hex form of the bytes, two digits each; exposed for tests.
std::string hex_lower(const std::uint8_t* bytes, size_t n);

}  // namespace korvi
