#include "supervisor.hpp"

#include <sys/stat.h>

#include <mutex>
#include <string>
#include <thread>

#include "../framework/log.hpp"
#include "../framework/pool.hpp"
#include "../glow/backend_call.hpp"
#include "../glow/glow.hpp"

namespace korvi {

using clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using fw::log_line;

namespace {

constexpr auto kHealthEvery = 2s;

void start_backend(fw::App& app);

// The pauses are whole seconds.
std::string seconds_text(std::chrono::milliseconds ms) {
  return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(ms).count());
}

// After a stop that was no request: the next start after its pause, or none once tries are used up.
// Called with api.mu held.
void plan_restart(fw::App& app, ApiProcess& api, const std::string& why) {
  const auto pause = api.budget.after_exit(clock::now() - api.started_at);
  if (!pause) {
    api.state = EngineState::stopped;
    log_line("backend " + why + " " + std::to_string(RestartBudget::kTries + 1) +
             " times in a row; not starting it again until asked to");
    return;
  }
  api.state = EngineState::restarting;
  log_line("backend " + why + "; starting it again in " + seconds_text(*pause) + " s (try " +
           std::to_string(api.budget.used()) + " of " + std::to_string(RestartBudget::kTries) + ")");
  fw::post_main_after(*pause, [&app, ticket = ++api.start_ticket] {
    auto& a = app.state<ApiProcess>();
    {
      std::lock_guard lk(a.mu);
      if (a.start_ticket != ticket) return;
    }
    start_backend(app);
  });
}

// Main thread, once the pump saw `which` end.
void on_backend_ended(fw::App& app, const std::shared_ptr<fw::Child>& which) {
  auto& api = app.state<ApiProcess>();
  bool start_now = false;
  {
    std::lock_guard lk(api.mu);
    // Quitting, or a backend that was already replaced.
    if (api.ended || api.child != which) return;
    api.child = nullptr;
    if (std::exchange(api.replacing, false)) {
      start_now = true;
    } else {
      plan_restart(app, api, "stopped");
    }
  }
  if (start_now) start_backend(app);
}

// Main thread: one health check's answer, asked at `asked`.
void on_health(fw::App& app, bool answered, clock::time_point asked) {
  auto& api = app.state<ApiProcess>();
  std::lock_guard lk(api.mu);
  // A check asked before this backend started says nothing about it.
  if (api.ended || !api.child || asked < api.started_at) return;
  if (!api.health.record(answered, clock::now() - api.started_at)) return;
  log_line("backend stopped answering its health check; ending it to start it again");
  // Its end comes back through on_backend_ended like any other stop.
  api.child->kill();
}

void start_health_checks(fw::App& app, std::string token) {
  static std::once_flag once;
  std::call_once(once, [&app, token = std::move(token)] {
    // Touches nothing but the socket it asks on; its answers are judged on the main loop.
    std::thread([&app, token] {
      const glow::CallLimits limits{1000ms, 2000ms, 2000ms, 64 * 1024};
      for (;;) {
        std::this_thread::sleep_for(kHealthEvery);
        const auto asked = clock::now();
        const bool answered = glow::ask("GET", "/health", token, limits).has_value();
        fw::post_main([&app, answered, asked] { on_health(app, answered, asked); });
      }
    }).detach();
  });
}

void start_backend(fw::App& app) {
  auto& api = app.state<ApiProcess>();
  std::unique_lock lk(api.mu);
  if (api.ended || api.child || !api.launch) return;
  const bool first = api.started_at == clock::time_point{};
  api.started_at = clock::now();
  api.health.reset();
  // The backend's files (the database and its journal) are private to this user from creation,
  // and it ends with this process however the process ends.
  auto child = fw::Child::spawn(api.launch->exe, api.launch->env, {S_IRWXG | S_IRWXO, true});
  if (!child) {
    if (first) fw::App::fatal("failed to spawn korvi-api backend: " + child.err());
    log_line("failed to spawn korvi-api backend: " + child.err());
    plan_restart(app, api, "could not start");
    return;
  }
  log_line("spawned backend, bootloader pid = " + std::to_string((*child)->pid()));
  api.child = *child;
  api.state = EngineState::running;
  auto channel = (*child)->channel();
  lk.unlock();

  // The glow asks the backend, so it starts once the backend does.
  glow::start(app);
  // The backend's output goes to our standard error for as long as it runs.
  start_output_pump(channel, [&app, which = std::weak_ptr<fw::Child>(*child)] {
    fw::post_main([&app, which] {
      if (auto c = which.lock()) on_backend_ended(app, c);
    });
  });
}

void restart_engine(fw::App& app, const fw::InvocationPtr& inv) {
  auto& api = app.state<ApiProcess>();
  bool start_now = false;
  {
    std::lock_guard lk(api.mu);
    if (!api.ended && api.launch) {
      log_line("starting a fresh backend as asked");
      api.budget.reset();
      ++api.start_ticket;  // a start still waiting for its pause is this one
      api.state = EngineState::restarting;
      if (api.child) {
        // It starts again as soon as it has let go of the port.
        api.replacing = true;
        api.child->kill();
      } else {
        start_now = true;
      }
    }
  }
  if (start_now) start_backend(app);
  inv->resolve(nullptr);
}

void engine_state(fw::App& app, const fw::InvocationPtr& inv) {
  auto& api = app.state<ApiProcess>();
  std::string state;
  {
    std::lock_guard lk(api.mu);
    state = engine_state_name(api.state);
  }
  inv->resolve(state);
}

}  // namespace

void supervise_backend(fw::App& app, BackendLaunch launch) {
  auto& api = app.state<ApiProcess>();
  {
    std::lock_guard lk(api.mu);
    if (api.ended) return;
    api.launch = std::move(launch);
  }
  start_backend(app);
  start_health_checks(app, app.state<GlowState>().shell_token);
}

fw::Commands engine_commands() {
  return {
      {"restart_engine", {}, restart_engine},
      {"engine_state", {}, engine_state},
  };
}

}  // namespace korvi
