#pragma once
// Supervision of the local backend: finding it, removing a stale one, spawning it with its
// environment, forwarding its output, killing it at exit.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "../framework/child_process.hpp"
#include "restart_rules.hpp"

namespace korvi {

// What starts the backend: its program and the variables added to its environment.
struct BackendLaunch {
  std::filesystem::path exe;
  std::vector<std::pair<std::string, std::string>> env;
};

// The running backend and its supervision, as managed state; all under `mu`.
struct ApiProcess {
  std::mutex mu;
  std::shared_ptr<fw::Child> child;
  // Set by the exit steps: a backend whose start was still under way is then never spawned, and
  // one that stops is not started again.
  bool ended = false;
  std::optional<BackendLaunch> launch;
  std::chrono::steady_clock::time_point started_at;
  RestartBudget budget;
  HealthMisses health;
  EngineState state = EngineState::running;
  // Bumped to cancel a start that waits for its pause.
  std::uint64_t start_ticket = 0;
  // The running backend is being replaced on request: its stop is no crash.
  bool replacing = false;
};

struct PidParse {
  std::optional<std::uint32_t> pid;
  std::string reason;  // when pid is empty: "empty text", "invalid digit", "number too large"
};
// Trimmed decimal u32 with an optional leading "+".
PidParse parse_pid(std::string_view contents);

// A double-quoted string with escapes (\n, \t, \", \\ and \u{..} for other control bytes).
std::string quoted(std::string_view text);

// Is process P our backend? Its command line (as `ps -o args=` prints it) must name "korvi-api",
// and its program itself must be called korvi-api: argv[0] or the executable it runs. A bare
// substring elsewhere (an editor opening korvi-api.log) is not enough to kill it.
bool looks_like_backend(std::uint32_t pid, std::string_view ps_args, std::string_view argv0, std::string_view exe);

// Reads the pid file in `data_dir`, checks the process and kills it when it is our backend.
// Every outcome is logged; never fails. Blocks for `ps` and `kill`. Answers the pid it killed.
std::optional<std::uint32_t> kill_backend_by_pidfile(const std::filesystem::path& data_dir);

// Removes a stale backend off the main loop: the pid-file check and kill run on the pool, then
// (once a killed backend has let go of its port) `spawn` runs on the main loop. Any thread.
void clear_stale_backend_then(const std::filesystem::path& data_dir, std::function<void()> spawn);

// One record for the shell's standard error, as the output pump writes it.
std::string format_child_event(const fw::ChildEvent& e);

// Copies the child's output to standard error until its channel closes, on a thread of its own;
// `on_terminated` runs on that thread once the child has ended.
void start_output_pump(std::shared_ptr<fw::ChildChannel> channel, std::function<void()> on_terminated = {});

std::filesystem::path backend_executable(const std::string& resource_dir);

}  // namespace korvi
