// The shell's glow calls. The shell reads the reply as raw bytes until the connection closes and
// looks for the exact texts "active":true and "state":"waiting", so the JSON stays compact.
#include "handlers/common.hpp"
#include "handlers/index.hpp"
#include "work/tasks.hpp"

namespace korvi_api::handlers {

KORVI_HANDLER(glow_state)(App& app, Request&) {
  json body = {{"active", app.glow.active}};
  if (app.glow.active) {
    body["state"] = app.glow.state;
    body["task_id"] = app.glow.task_id.empty() ? json(nullptr) : json(app.glow.task_id);
  }
  return shell_reply(body);
}

KORVI_HANDLER(glow_stop)(App& app, Request&) {
  bool was_active = app.glow.active;
  app.runner->stop_computer_use();
  app.glow = GlowStatus{};
  return shell_reply({{"stopped", was_active}});
}

}  // namespace korvi_api::handlers
