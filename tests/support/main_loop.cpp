/*
 * Two waits bounded by the steady clock: one runs GLib's default main context between checks, the
 * other sleeps.
 */
#include "support/main_loop.hpp"

#include <glib.h>

#include <thread>

namespace korvi::test {

bool spin_until(const std::function<bool()>& done, std::chrono::seconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  // The tick keeps the blocking iteration from sleeping past a condition that no source reports.
  const guint tick = g_timeout_add(
      10, +[](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  // Checked before the first iteration, so a condition that already holds returns without
  // dispatching any source.
  bool held = done();
  while (!held && std::chrono::steady_clock::now() < until) {
    g_main_context_iteration(nullptr, TRUE);
    held = done();
  }
  g_source_remove(tick);
  return held;
}

bool poll_until(const std::function<bool()>& done, std::chrono::seconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    // One last look, so a condition met during the final sleep still counts.
    if (std::chrono::steady_clock::now() > until) return done();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

}  // namespace korvi::test
