#include "glow.hpp"

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <system_error>
#include <thread>

#include "../framework/log.hpp"
#include "../framework/pool.hpp"
#include "backend_call.hpp"
#include "glow_rules.hpp"
#include "glow_windows.hpp"

namespace korvi::glow {

namespace {

using clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto kPollEvery = 300ms;

// `preview_until` has a lock of its own; GlowState::mu guards `last_state` only.
std::mutex& preview_mu() {
  static std::mutex mu;
  return mu;
}

// Polls and Stops meet here; its own lock, taken only briefly and never with another.
struct Fence {
  std::mutex mu;
  StopFence fence;
};
Fence& stop_fence() {
  static auto* f = new Fence;  // the parked poll thread and a late stop thread may outlive statics
  return *f;
}

// At exit the poll thread is parked before static objects (the application among them) go away.
// Never destroyed: the parked thread may still be waiting on it.
struct PollGate {
  std::mutex mu;
  std::condition_variable cv;
  bool stopping = false;
  bool in_turn = false;
};
PollGate& gate() {
  static auto* g = new PollGate;
  return *g;
}

void park_poll_thread() {
  auto& g = gate();
  std::unique_lock lk(g.mu);
  g.stopping = true;
  g.cv.notify_all();
  // A turn takes at most one request.
  g.cv.wait_for(lk, 3s, [&] { return !g.in_turn; });
}

// The poll thread only asks; what it learnt is acted on in the main loop, where Stop runs too, so
// a Stop falls either wholly before an answer is acted on or wholly after.
void poll_turn(fw::App& app, GlowState& st, MissCounter& misses) {
  if (previewing(st)) {
    fw::post_main([&app] {
      if (previewing(app.state<GlowState>())) show(app, "running");
    });
    return;
  }
  std::optional<std::uint64_t> ticket;
  {
    auto& f = stop_fence();
    std::lock_guard lk(f.mu);
    ticket = f.fence.ticket();
  }
  if (!ticket) return;
  auto body = ask("GET", "/v1/computer/glow", st.shell_token);
  Seen seen = Seen::inactive;
  if (!body) {
    if (!misses.miss()) return;
  } else {
    misses.answered();
    seen = read_body(*body);
  }
  fw::post_main([&app, ticket = *ticket, seen] {
    {
      auto& f = stop_fence();
      std::lock_guard lk(f.mu);
      if (!f.fence.current(ticket)) return;
    }
    switch (seen) {
      case Seen::inactive:
        hide(app);
        break;
      case Seen::running:
        show(app, "running");
        break;
      case Seen::waiting:
        show(app, "waiting");
        break;
    }
  });
}

void poll_loop(fw::App* app) {
  auto& st = app->state<GlowState>();
  auto& g = gate();
  MissCounter misses;
  for (;;) {
    {
      std::unique_lock lk(g.mu);
      g.in_turn = false;
      g.cv.notify_all();
      if (g.cv.wait_for(lk, kPollEvery, [&] { return g.stopping; })) return;
      g.in_turn = true;
    }
    poll_turn(*app, st, misses);
  }
}

template <typename F>
void spawn_detached(F&& f) {
  try {
    std::thread(std::forward<F>(f)).detach();
  } catch (const std::system_error&) {
    fw::App::fatal("failed to spawn thread");
  }
}

}  // namespace

void init_state(GlowState& state) {
  if (auto length = preview_from_env(std::getenv("KORVI_GLOW_PREVIEW"))) state.preview_until = clock::now() + *length;
  state.capturable = capturable_from_env(std::getenv("KORVI_GLOW_CAPTURABLE"));
}

bool previewing(GlowState& state) {
  std::lock_guard lk(preview_mu());
  if (!state.preview_until) return false;
  if (clock::now() < *state.preview_until) return true;
  state.preview_until.reset();
  return false;
}

bool take_state_change(GlowState& state, const std::string& next) {
  std::lock_guard lk(state.mu);
  if (state.last_state == next) return false;
  state.last_state = next;
  return true;
}

void show(fw::App& app, const std::string& state) {
  auto& st = app.state<GlowState>();
  if (!st.shown.exchange(true)) {
    const auto displays = current_displays();
    build_windows(app, layout_for(displays), st.capturable);
    fw::log_line("glow on (" + std::to_string(displays.size()) + " display(s))");
  }
  if (take_state_change(st, state)) push_pill_state(app, state);
}

void hide(fw::App& app) {
  auto& st = app.state<GlowState>();
  if (!st.shown.exchange(false)) return;
  {
    std::lock_guard lk(st.mu);
    st.last_state.clear();
  }
  destroy_windows(app);
  fw::log_line("glow off");
}

void start(fw::App& app) {
  static std::once_flag once;
  std::call_once(once, [&app] {
    std::atexit(park_poll_thread);
    spawn_detached([a = &app] { poll_loop(a); });
  });
}

void glow_preview(fw::App& app, const fw::InvocationPtr& inv) {
  // The dispatcher has checked that `seconds` is an unsigned integer.
  const auto seconds = inv->args()["seconds"].get<std::uint64_t>();
  auto& st = app.state<GlowState>();
  {
    std::lock_guard lk(preview_mu());
    st.preview_until = clock::now() + preview_length(seconds);
  }
  inv->resolve(nullptr);
}

void glow_stop(fw::App& app, const fw::InvocationPtr& inv) {
  auto& st = app.state<GlowState>();
  {
    std::lock_guard lk(preview_mu());
    st.preview_until.reset();
  }
  {
    auto& f = stop_fence();
    std::lock_guard lk(f.mu);
    f.fence.stop_sent();
  }
  // On the next turn of the loop, so the pill whose page asked is not destroyed inside its own
  // call; the polls' answers wait behind the fence meanwhile.
  fw::post_main([&app, token = st.shell_token] {
    hide(app);
    spawn_detached([token] {
      const bool answered = ask("POST", "/v1/computer/glow/stop", token).has_value();
      {
        auto& f = stop_fence();
        std::lock_guard lk(f.mu);
        f.fence.stop_done();
      }
      if (!answered) fw::log_line("glow Stop: the backend didn't answer");
    });
  });
  inv->resolve(nullptr);
}

fw::Commands commands() {
  return {{"glow_stop", {}, glow_stop}, {"glow_preview", {{"seconds", fw::ArgType::unsigned_integer}}, glow_preview}};
}

}  // namespace korvi::glow
