// Approvals: a step of a reply that waits for the user's OK. Each is stored with its state, shown
// by the approval card (polling its state) or, when no card carries it, by the pending-approval
// panel through the dashboard. A decision is final; approving lets the waiting work go on.
#include "conversation/ai/ai_service.hpp"
#include "handlers/common.hpp"
#include "account/activity/grants.hpp"
#include "handlers/index.hpp"

namespace korvi_api::handlers {

namespace {

const char* kWaitingLabel = "Waiting for your approval";

json public_state(const json& a) {
  return {{"state", a.value("state", "waiting")}, {"label", a.value("label", "")}, {"reason", a.value("reason", "")}};
}

}  // namespace

std::optional<json> open_approval(App& app, const std::string& user, const std::string& conversation, json fields) {
  json a = std::move(fields);
  if (!a.contains("id")) a["id"] = new_id("appr");
  a["conversation_id"] = conversation;
  a["state"] = "waiting";
  a["label"] = kWaitingLabel;
  a["reason"] = "";
  a["created_at"] = now_iso();
  if (!app.store->put("approval", user, a["id"], conversation, a)) return std::nullopt;
  return a;
}

json pending_approvals(App& app, const std::string& user, const std::optional<std::string>& project) {
  json out = json::array();
  for (auto& a : app.store->list("approval", user, std::nullopt)) {
    if (text_of(a, "state") != "waiting") continue;
    auto conv = app.store->get("conversation", user, text_of(a, "conversation_id"));
    if (!conv || (project && text_of(conv, "project_id") != *project)) continue;
    a.erase("follow_up");
    a.erase("resume");
    out.push_back(std::move(a));
  }
  return out;
}

KORVI_HANDLER(approval_state)(App& app, Request& req) {
  auto a = app.store->get("approval", uid(req), req.param("approval"));
  if (!a) return error_reply(404, "That approval doesn't exist");
  return ok_json(public_state(*a));
}

KORVI_HANDLER(decide_approval)(App& app, Request& req) {
  KORVI_BODY(body, req);
  FieldCheck check(body);
  auto decision = check.str("decision", true);
  check.str_or_null("note");
  auto always = check.boolean("always");
  if (check.ok() && *decision != "approved" && *decision != "rejected")
    check.fail("decision", "Input should be 'approved' or 'rejected'");
  if (!check.ok()) return check.reply();
  const std::string& user = uid(req);
  auto a = app.store->get("approval", user, req.param("approval"));
  if (!a) return error_reply(404, "That approval doesn't exist");
  if (text_of(a, "state") != "waiting") return error_reply(409, "That was already decided.");
  if (a->contains("resume")) return decide_tool_call(app, user, *a, *decision == "approved");
  bool approved = *decision == "approved";
  (*a)["state"] = approved ? "sent" : "not_sent";
  (*a)["label"] = approved ? "Sent" : "Not sent";
  (*a)["reason"] = approved ? "" : "You said no, so Korvi left it.";
  (*a)["decided_at"] = now_iso();
  std::string conversation = text_of(a, "conversation_id");
  Store::Tx tx(*app.store);
  if (!app.store->put("approval", user, (*a)["id"], conversation, *a)) return store_failed();
  // "Always allow" on a computer-control approval lets Korvi use that one app without asking again.
  if (approved && always.value_or(false)) {
    const json& payload = (*a).contains("payload") ? (*a)["payload"] : json();
    std::string always_app = payload.is_object() ? text_of(payload.value("details", json()), "_always_app") : "";
    if (!always_app.empty() && (text_of(a, "tool") == "computer_control" || text_of(payload, "tool") == "computer_control") && !add_computer_grant(app, user, always_app))
      return store_failed();
  }
  // The work that waited goes on: its next words join the chat. A refusal ends it where it was.
  std::string follow_up = text_of(a, "follow_up");
  if (approved && !follow_up.empty() && app.store->get("conversation", user, conversation)) {
    json msg = {{"id", new_id("msg")},
                {"conversation_id", conversation},
                {"role", "assistant"},
                {"content", follow_up},
                {"cards", json::array()},
                {"created_at", now_iso()},
                {"provider", "local"},
                {"used_skills", json::array()},
                {"created_task_ids", json::array()},
                {"interjections_left", json::array()}};
    if (!app.store->put("message", user, msg["id"], conversation, msg)) return store_failed();
  }
  if (!tx.commit()) return store_failed();
  return ok_json(public_state(*a));
}

}  // namespace korvi_api::handlers
