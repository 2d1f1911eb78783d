// Test control around agent work: refusals of the cloud activity feed, and the file actions that
// under test control are recorded instead of reaching the desktop.
#include "handlers/common.hpp"
#include "handlers/index.hpp"

namespace korvi_api::handlers {

KORVI_HANDLER(control_activity_refusals)(App& app, Request& req) {
  KORVI_BODY(body, req);
  FieldCheck check(body);
  auto kind = check.str("kind", true);
  auto count = check.number("count");
  if (!check.ok()) return check.reply();
  if (kind->empty()) return invalid_reply({{json::array({"body", "kind"}), "Name why the feed refuses"}});
  for (int i = 0; i < static_cast<int>(count.value_or(1)); ++i) app.activity_refusals.push_back(*kind);
  return ok_json({{"queued", app.activity_refusals.size()}});
}

KORVI_HANDLER(control_clear_activity_refusals)(App& app, Request&) {
  app.activity_refusals.clear();
  return no_content();
}

KORVI_HANDLER(control_launches)(App& app, Request&) {
  json out = json::array();
  for (const auto& l : app.launches) out.push_back(l);
  return ok_json({{"launches", out}});
}

KORVI_HANDLER(control_clear_launches)(App& app, Request&) {
  app.launches.clear();
  return no_content();
}

KORVI_HANDLER(control_launcher)(App& app, Request& req) {
  KORVI_BODY(body, req);
  FieldCheck check(body);
  auto answers = check.boolean("file_manager", true);
  if (!check.ok()) return check.reply();
  app.file_manager_answers = *answers;
  return ok_json({{"file_manager", app.file_manager_answers}});
}

}  // namespace korvi_api::handlers
