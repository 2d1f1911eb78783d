// Test and demo control. These rows exist only when KORVI_API_TEST_CONTROL=1 (the server leaves
// them out of the table otherwise).
#include "auth.hpp"
#include "handlers/common.hpp"
#include "handlers/index.hpp"
#include "work/tasks.hpp"
#include "work/voice.hpp"

namespace korvi_api::handlers {

namespace {

// Queueing accepts only these names and the listing reports them, so a new scenario has to be
// added here to be queued.
const char* const kScenarios[] = {
    "card", "default", "error_before_text", "error_after_text", "retrying", "close_without_done", "done_then_error",
    "slow",    "approval_card",     "consent_needed",   "burst",    "approval_wait", "research", "research_estimate",
    "social_post"};

}  // namespace

// Running work is stopped before the store is emptied, so it does not go on against wiped data. If
// the wipe fails, the reply goes out with the state below still in place.
KORVI_HANDLER(control_reset)(App& app, Request&) {
  app.runner->stop_all();
  if (!app.store->wipe()) return store_failed();
  app.tickets.clear();
  app.glow = GlowStatus{};
  app.chat_scenarios.clear();
  app.faults.clear();
  app.cloud_working.clear();
  app.activity_refusals.clear();
  app.launches.clear();
  // Back to the default, so a test that played a missing file manager does not affect the next
  // one.
  app.file_manager_answers = true;
  app.voice->reset_control();
  app.request_log.clear();
  app.signed_out_notice.clear();
  app.ai_mode = "local";
  app.ai_notice_version = 1;
  return no_content();
}

// Makes or finds the account, signs it in, then adds the chats. Seeding the same email twice
// reuses the account but adds the chats again.
KORVI_HANDLER(control_seed)(App& app, Request& req) {
  KORVI_BODY(body, req);
  FieldCheck check(body);
  auto email = check.str("email");
  auto password = check.str("password");
  auto name = check.str("display_name");
  auto conversations = check.list("conversations");
  auto first_launch = check.boolean("first_launch");
  if (!check.ok()) return check.reply();
  std::string mail = email.value_or("demo@korvi.local");
  auto existing = app.store->user_by_email(mail);
  User user;
  // For an account that exists, the password, display name and first-launch choice in the body are
  // ignored.
  if (existing) {
    user = existing->user;
  } else {
    auto hash = hash_password(password.value_or("korvi-demo-password"));
    if (!hash) return store_failed();
    StoredUser u{{new_id("user"), mail, name.value_or("Demo")}, *hash};
    if (!app.store->add_user(u)) return store_failed();
    user = u.user;
    // A seeded account has been through the first-launch questions (usage statistics, location)
    // unless the test asks to meet them.
    if (!first_launch.value_or(false) &&
        (!app.store->put_setting(user.id, "usage", {{"choice", "off"}, {"when", "first_launch"}}) ||
         !app.store->put_setting(user.id, "personalization", {{"location_asked", true}})))
      return store_failed();
  }
  // A new session is issued on each call, for an existing account as well.
  auto token = issue_session(app, user.id);
  if (!token) return store_failed();
  // Optional chats: [{title, imported_from, messages: [{role, content, cards}]}] in the everyday project.
  json made = json::array();
  if (conversations) {
    // The project is looked up, and created if need be, before the transaction below opens.
    std::string pid = general_project(app, user.id)["id"];
    // Covers the chats and messages together: a failed put returns before the commit. The account
    // and session were stored earlier and are not part of it.
    Store::Tx tx(*app.store);
    for (const auto& c : *conversations) {
      // Entries that are not objects are skipped without an error, so `conversation_ids` can be
      // shorter than the list sent.
      if (!c.is_object()) continue;
      std::string title = text_of(c, "title");
      json conv = new_conversation(pid, title.empty() ? "Seeded chat" : title, false);
      // Where an imported chat came from, as the importer on the web records it.
      if (auto from = c.find("imported_from"); from != c.end() && from->is_string()) conv["imported_from"] = *from;
      // The chat is filed under its project's id, and the messages below under the chat's id.
      if (!app.store->put("conversation", user.id, conv["id"], pid, conv)) return store_failed();
      for (const auto& m : c.value("messages", json::array())) {
        // Gaps are filled in: the role defaults to "user", and cards that are missing or not a
        // list become an empty list.
        json msg = {{"id", new_id("msg")},
                    {"conversation_id", conv["id"]},
                    {"role", m.value("role", "user")},
                    {"content", text_of(m, "content")},
                    {"cards", m.contains("cards") && m["cards"].is_array() ? m["cards"] : json::array()},
                    {"created_at", now_iso()}};
        if (!app.store->put("message", user.id, msg["id"], conv["id"], msg)) return store_failed();
      }
      made.push_back(conv["id"]);
    }
    if (!tx.commit()) return store_failed();
  }
  return ok_json({{"token", *token},
                  {"user", {{"id", user.id}, {"email", user.email}, {"display_name", user.display_name}}},
                  {"conversation_ids", made}});
}

KORVI_HANDLER(control_queue_scenario)(App& app, Request& req) {
  KORVI_BODY(body, req);
  FieldCheck check(body);
  auto name = check.str("name", true);
  // The results are not kept; these two calls are here so that a wrong type is reported by
  // `check.reply`.
  check.str("text");
  check.number("count");
  if (!check.ok()) return check.reply();
  bool known = false;
  for (const char* s : kScenarios) known = known || *name == s;
  if (!known) return invalid_reply({{json::array({"body", "name"}), "Unknown scenario"}});
  // The whole body is queued, so "text", "count" and other fields sent stay with the scenario.
  app.chat_scenarios.push_back(body);
  return ok_json({{"queued", app.chat_scenarios.size()}});
}

// Only reads the queue; the scenarios listed stay queued.
KORVI_HANDLER(control_list_scenarios)(App& app, Request&) {
  json names = json::array();
  for (const char* s : kScenarios) names.push_back(s);
  json queued = json::array();
  for (const auto& s : app.chat_scenarios) queued.push_back(s);
  return ok_json({{"known", names}, {"queued", queued}});
}

KORVI_HANDLER(control_clear_scenarios)(App& app, Request&) {
  app.chat_scenarios.clear();
  return no_content();
}

KORVI_HANDLER(control_set_glow)(App& app, Request& req) {
  KORVI_BODY(body, req);
  FieldCheck check(body);
  auto active = check.boolean("active");
  auto state = check.str("state");
  auto release = check.boolean("release");
  if (!check.ok()) return check.reply();
  // Tested before `release`, so a bad state is refused even when the call only lets go.
  if (state && *state != "running" && *state != "waiting")
    return invalid_reply({{json::array({"body", "state"}), "Input should be 'running' or 'waiting'"}});
  // Release wins over the other fields. It clears only the forced flag and leaves the active flag
  // and state as they were.
  if (release.value_or(false)) {
    app.glow.forced = false;
    return ok_json({{"forced", false}});
  }
  app.glow.forced = true;
  // Fields left out do not keep their old value: a body without "active" forces the glow off, and
  // the state falls back to "running".
  app.glow.active = active.value_or(false);
  app.glow.state = state.value_or("running");
  // Clears the id of a task shown earlier, so the forced glow does not point to it.
  app.glow.task_id.clear();
  return ok_json({{"forced", true}, {"active", app.glow.active}, {"state", app.glow.state}});
}

KORVI_HANDLER(control_add_fault)(App& app, Request& req) {
  KORVI_BODY(body, req);
  FieldCheck check(body);
  auto method = check.str("method", true);
  auto path = check.str("path", true);
  auto count = check.number("count");
  auto status = check.number("status");
  auto delay = check.number("delay_ms");
  auto mode = check.str("mode");
  if (!check.ok()) return check.reply();
  // Goes by which fields were sent, not their values. A delay of 300 alone gives "delay"; 300 with
  // status 503 gives "status", and the delay is kept as well.
  std::string m = mode.value_or(delay && !status ? "delay" : "status");
  if (m != "status" && m != "delay" && m != "malformed" && m != "drop")
    return invalid_reply({{json::array({"body", "mode"}), "Input should be status, delay, malformed or drop"}});
  bool known = false;
  // Compares with the route's path template, so a concrete path with an id filled in does not
  // match.
  for (const auto& r : app.router->routes()) known = known || (r.method == *method && r.path == *path);
  if (!known) return invalid_reply({{json::array({"body", "path"}), "No row has that method and path template"}});
  Fault f;
  f.mode = m;
  // A delayed or malformed answer defaults to 200, the other modes to 500. An empty choice of mode
  // and status therefore gives a plain 500.
  f.status = static_cast<int>(status.value_or(m == "malformed" || m == "delay" ? 200 : 500));
  if (f.status < 100 || f.status > 599) return invalid_reply({{json::array({"body", "status"}), "Not an HTTP status"}});
  // A negative delay becomes 0 before the cast to unsigned.
  f.delay_ms = static_cast<unsigned>(std::max(0.0, delay.value_or(0)));
  // One fault by default; a count of 3 queues three equal entries, and 0 or less adds none.
  int n = static_cast<int>(count.value_or(1));
  // Faults are kept per method and path template, joined by a space. New ones go behind those
  // already waiting, and the reply counts both.
  auto& queue = app.faults[*method + " " + *path];
  for (int i = 0; i < n; ++i) queue.push_back(f);
  return ok_json({{"queued", queue.size()}});
}

KORVI_HANDLER(control_clear_faults)(App& app, Request&) {
  app.faults.clear();
  return no_content();
}

// Copies four fields of each log entry, in the order of the log, and leaves the log as it is.
KORVI_HANDLER(control_requests)(App& app, Request&) {
  json out = json::array();
  for (const auto& r : app.request_log)
    out.push_back({{"method", r.method}, {"path", r.path}, {"status", r.status}, {"at", r.at}});
  return ok_json({{"requests", out}});
}

KORVI_HANDLER(control_clear_requests)(App& app, Request&) {
  app.request_log.clear();
  return no_content();
}

}  // namespace korvi_api::handlers
