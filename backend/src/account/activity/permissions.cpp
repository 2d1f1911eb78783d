// The privacy permissions a paused computer task waits for. This desktop has no privacy panes to
// switch on, so the stand-in plays the wait: each task reports its panes missing for a few retries
// and then starts. Opening a pane does nothing here but say where, if anywhere, the desktop keeps
// that setting. The reminder calendar choice is kept per account.
//
// POST /__control/permissions {email, missing_polls, missing, gone} sets how many retries report
// the panes missing, which panes they are, and which task ids are gone (answered 410).
#include <cstdio>

#include "handlers/common.hpp"
#include "handlers/index.hpp"

namespace korvi_api::handlers {

namespace {

constexpr const char* kKey = "permission_wait";

json wait_of(App& app, const std::string& user) {
  auto s = app.store->setting(user, kKey);
  json w = s && s->is_object() ? *s : json::object();
  if (!w["missing_polls"].is_number_integer()) w["missing_polls"] = 2;
  if (!w["missing"].is_array()) w["missing"] = json::array({"Screen Recording"});
  if (!w["gone"].is_array()) w["gone"] = json::array();
  if (!w["polls"].is_object()) w["polls"] = json::object();
  return w;
}

std::string where_it_lives(const std::string& pane) {
  if (pane == "Screen Recording")
    return "This desktop asks about sharing the screen itself, the moment Korvi needs it. There is nothing to switch on beforehand.";
  if (pane == "Accessibility") return "This desktop has no separate switch for that: Korvi can use the apps you have open.";
  if (pane == "Full Disk Access") return "This desktop has no such setting: Korvi can read the files your account can read.";
  return "This desktop has no setting for " + pane + ", so there is nothing to switch on.";
}

}  // namespace

KORVI_HANDLER(retry_after_permission)(App& app, Request& req) {
  KORVI_BODY(body, req);
  FieldCheck check(body);
  auto task = check.str("task_id", true);
  if (check.ok() && task->empty()) check.fail("task_id", "String should have at least 1 character");
  if (!check.ok()) return check.reply();
  json w = wait_of(app, uid(req));
  for (const auto& g : w["gone"])
    if (g == *task) return error_reply(410, "That task has ended.");
  int polls = w["polls"].value(*task, 0) + 1;
  w["polls"][*task] = polls;
  if (!app.store->put_setting(uid(req), kKey, w)) return store_failed();
  bool started = polls > w["missing_polls"].get<int>();
  return ok_json({{"started", started}, {"missing", started ? json::array() : w["missing"]}, {"status", started ? "running" : "waiting"}});
}

KORVI_HANDLER(open_permission_pane)(App&, Request& req) {
  KORVI_BODY(body, req);
  FieldCheck check(body);
  auto pane = check.str("pane", true);
  if (!check.ok()) return check.reply();
  std::string name = cut_text(*pane, 80);
  std::fprintf(stderr, "permission pane asked for: %s (nothing to open on this desktop)\n", name.c_str());
  return ok_json({{"opened", false}, {"message", where_it_lives(name)}});
}

KORVI_HANDLER(set_reminder_calendar)(App& app, Request& req) {
  KORVI_BODY(body, req);
  FieldCheck check(body);
  auto choice = check.str("choice", true);
  if (check.ok() && *choice != "apple" && *choice != "google" && *choice != "never")
    check.fail("choice", "Input should be 'apple', 'google' or 'never'");
  if (!check.ok()) return check.reply();
  if (!app.store->put_setting(uid(req), "reminder_calendar", *choice)) return store_failed();
  return ok_json({{"choice", *choice}});
}

KORVI_HANDLER(control_permissions)(App& app, Request& req) {
  KORVI_BODY(body, req);
  User user;
  if (auto bad = control_user(app, body, user)) return *bad;
  json w = wait_of(app, user.id);
  if (body.contains("missing_polls") && body["missing_polls"].is_number_integer()) w["missing_polls"] = body["missing_polls"];
  if (body.contains("missing") && body["missing"].is_array()) w["missing"] = body["missing"];
  if (body.contains("gone") && body["gone"].is_array()) w["gone"] = body["gone"];
  w["polls"] = json::object();
  if (!app.store->put_setting(user.id, kKey, w)) return store_failed();
  return ok_json(w);
}

}  // namespace korvi_api::handlers
