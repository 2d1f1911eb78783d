// Chats that follow the account. Syncing happens only when answers come from the cloud account
// (the AI mode "cloud"); until the user has said what to do with the chats already on this
// computer, the status asks for that choice. There is no cloud behind this stand-in, so test
// control can hold the status in any state (syncing, paused, an error) and hand it back.
#include <algorithm>

#include "account/security/cloud_account.hpp"
#include "handlers/common.hpp"
#include "handlers/index.hpp"

namespace korvi_api::handlers {

namespace {

constexpr const char* kChoiceKey = "sync_choice";
constexpr const char* kControlKey = "sync_control";

// The chats with messages that were on this computer before it signed in to the cloud account
// (all of them when the sign-in time is not known): the one-time choice is about those.
int local_chats(App& app, const std::string& user) {
  const std::string since = cloud_signed_in_at(app, user);
  int n = 0;
  for (auto& c : app.store->list("conversation", user, std::nullopt))
    if (!c.value("is_private", false) && (since.empty() || text_of(c, "created_at") < since) &&
        app.store->count("message", user, text_of(c, "id")) > 0)
      ++n;
  return n;
}

json status_of(App& app, const std::string& user) {
  if (ai_mode_of(app, user) != "cloud")
    return {{"state", "off"},
            {"reason", "signed_out"},
            {"line", "You're not signed in, so your chats stay on this computer."}};
  json held = machine_setting(app, kControlKey).value_or(json::object());
  if (held.contains("state")) {
    json s = {{"state", held["state"]}, {"line", held.value("line", "")}};
    for (const char* k : {"reason", "progress", "choice"})
      if (held.contains(k)) s[k] = held[k];
    return s;
  }
  auto choice = app.store->setting(user, kChoiceKey);
  int chats = local_chats(app, user);
  if (!choice && chats > 0)
    return {{"state", "needs_choice"},
            {"line", "Your chats on this computer are waiting for your choice."},
            {"choice", {{"chats", chats}, {"again", held.value("again", false)}}}};
  std::string line = choice && text_of(choice, "choice") == "keep"
                         ? "Your chats are up to date. The ones from before stay on this computer."
                         : "Your chats are up to date.";
  return {{"state", "on"}, {"line", line}};
}

// Hands the status back from test control to the account's own state.
void let_go(json& held) {
  for (const char* k : {"state", "reason", "line", "progress", "choice"}) held.erase(k);
}

// `pulled` is reported once, by the next sync after chats arrived.
json take_pulled(App& app, json status) {
  json held = machine_setting(app, kControlKey).value_or(json::object());
  status["pulled"] = held.value("pulled", false);
  if (status["pulled"] == true) {
    held.erase("pulled");
    app.store->put_setting("", kControlKey, held);
  }
  return status;
}

}  // namespace

// Reading the status leaves `pulled` for the next sync to report.
KORVI_HANDLER(sync_status)(App& app, Request& req) { return ok_json(status_of(app, uid(req))); }

KORVI_HANDLER(sync_now)(App& app, Request& req) { return ok_json(take_pulled(app, status_of(app, uid(req)))); }

KORVI_HANDLER(sync_choice)(App& app, Request& req) {
  const std::string& user = uid(req);
  KORVI_BODY(body, req);
  FieldCheck check(body);
  auto choice = check.str("choice", true);
  if (!check.ok()) return check.reply();
  if (*choice != "upload" && *choice != "keep")
    return invalid_reply({{json::array({"body", "choice"}), "Input should be 'upload' or 'keep'"}});
  json status = status_of(app, user);
  if (status["state"] == "off") return error_reply(409, "Sign in to your Korvi account first.");
  if (status["state"] != "needs_choice") return error_reply(409, "Your chats already follow your account.");
  // A question held by test control is answered like the real one.
  json held = machine_setting(app, kControlKey).value_or(json::object());
  if (text_of(held, "state") == "needs_choice") let_go(held);
  Store::Tx tx(*app.store);
  if (!app.store->put_setting("", kControlKey, held) ||
      !app.store->put_setting(user, kChoiceKey,
                              {{"choice", *choice}, {"chats", status["choice"]["chats"]}, {"at", now_iso()}}) ||
      !tx.commit())
    return store_failed();
  return ok_json(take_pulled(app, status_of(app, user)));
}

KORVI_HANDLER(sync_retry)(App& app, Request& req) {
  // A stopped sync starts again: a held error or pause is let go.
  json held = machine_setting(app, kControlKey).value_or(json::object());
  std::string state = text_of(held, "state");
  if (state == "error" || state == "paused") {
    let_go(held);
    if (!app.store->put_setting("", kControlKey, held)) return store_failed();
  }
  return ok_json(take_pulled(app, status_of(app, uid(req))));
}

KORVI_HANDLER(control_set_sync)(App& app, Request& req) {
  KORVI_BODY(body, req);
  FieldCheck check(body);
  auto state = check.str("state");
  auto reason = check.str("reason");
  auto line = check.str("line");
  auto progress = check.str("progress");
  auto again = check.boolean("again");
  auto pulled = check.boolean("pulled");
  auto release = check.boolean("release");
  auto chats = check.number("chats");
  if (!check.ok()) return check.reply();
  static const char* const kStates[] = {"off", "needs_choice", "syncing", "paused", "error", "on"};
  if (state && std::none_of(std::begin(kStates), std::end(kStates), [&](const char* s) { return *state == s; }))
    return invalid_reply({{json::array({"body", "state"}), "Not a sync state"}});
  json held = machine_setting(app, kControlKey).value_or(json::object());
  if (release.value_or(false)) let_go(held);
  if (state) {
    let_go(held);
    held["state"] = *state;
    held["line"] = line.value_or("");
    if (reason) held["reason"] = *reason;
    if (progress) held["progress"] = *progress;
    if (*state == "needs_choice")
      held["choice"] = {{"chats", static_cast<int>(chats.value_or(1))}, {"again", again.value_or(false)}};
  }
  if (again) held["again"] = *again;
  if (pulled) held["pulled"] = *pulled;
  if (!app.store->put_setting("", kControlKey, held)) return store_failed();
  return ok_json(held);
}

}  // namespace korvi_api::handlers
