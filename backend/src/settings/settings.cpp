// Per-user settings records, usage events, notifications and the providers list.
#include "conversation/ai/ai_service.hpp"
#include "account/security/cloud_account.hpp"
#include "handlers/common.hpp"
#include "handlers/index.hpp"
#include "handlers/secrets.hpp"

namespace korvi_api::handlers {

namespace {

// The fallback stands in for a missing setting only: a stored JSON null is a value and comes back
// as null.
json setting_or(App& app, const std::string& user, const std::string& key, json fallback) {
  auto v = app.store->setting(user, key);
  return v ? *v : fallback;
}

// The reply repeats the value just stored, so callers pass the exact shape the client should see.
Reply save_setting(App& app, const std::string& user, const std::string& key, const json& value) {
  if (!app.store->put_setting(user, key, value)) return store_failed();
  return ok_json(value);
}

json app_settings_record(App& app, const std::string& user) {
  // Null means automatic, and an explicit true or false wins over it. With null and two schedules
  // the effective value is true; with false and two schedules it is false.
  json keep = setting_or(app, user, "keep_in_menu_bar", nullptr);
  // Automatic: on once the user has a scheduled task.
  bool effective = keep.is_boolean() ? keep.get<bool>() : app.store->count("schedule", user, std::nullopt) > 0;
  return {{"keep_in_menu_bar", keep}, {"effective_keep_in_menu_bar", effective}};
}

json usage_record(App& app, const std::string& user) {
  // A null choice means the user has not answered yet, which usage_events treats the same as
  // "off".
  return setting_or(app, user, "usage", {{"choice", nullptr}, {"when", nullptr}});
}

}  // namespace

KORVI_HANDLER(ui_state)(App& app, Request& req) {
  return ok_json(setting_or(app, uid(req), "ui_state", {{"collapsed", json::array()}}));
}

KORVI_HANDLER(put_ui_state)(App& app, Request& req) {
  KORVI_BODY(body, req);
  FieldCheck check(body);
  auto collapsed = check.list("collapsed", true);
  if (!check.ok()) return check.reply();
  // The list is required, so it is present once the check has passed. One item that is not a
  // string refuses the whole request before anything is saved.
  for (const auto& item : *collapsed)
    if (!item.is_string()) return invalid_reply({{json::array({"body", "collapsed"}), "Items should be strings"}});
  // The record is rebuilt from the checked list, so other fields in the body are not stored.
  return save_setting(app, uid(req), "ui_state", {{"collapsed", *collapsed}});
}

KORVI_HANDLER(put_app_state)(App& app, Request& req) {
  KORVI_BODY(body, req);
  return save_setting(app, uid(req), "app_state", body);
}

KORVI_HANDLER(app_settings)(App& app, Request& req) { return ok_json(app_settings_record(app, uid(req))); }

KORVI_HANDLER(save_app_settings)(App& app, Request& req) {
  KORVI_BODY(body, req);
  // A missing field and a null one differ here: null is a valid answer that selects automatic, so
  // presence is tested on its own.
  if (!body.contains("keep_in_menu_bar"))
    return invalid_reply({{json::array({"body", "keep_in_menu_bar"}), "Field required"}});
  const json& keep = body["keep_in_menu_bar"];
  if (!keep.is_boolean() && !keep.is_null())
    return invalid_reply({{json::array({"body", "keep_in_menu_bar"}), "Input should be true, false or null"}});
  // save_setting would answer with the bare value, but the client also needs the effective one, so
  // the record is worked out again after the write.
  if (!app.store->put_setting(uid(req), "keep_in_menu_bar", keep)) return store_failed();
  return ok_json(app_settings_record(app, uid(req)));
}

KORVI_HANDLER(set_developer_mode)(App& app, Request& req) {
  KORVI_BODY(body, req);
  FieldCheck check(body);
  auto on = check.boolean("on", true);
  if (!check.ok()) return check.reply();
  return save_setting(app, uid(req), "developer_mode", {{"on", *on}});
}

KORVI_HANDLER(personalization)(App& app, Request& req) {
  return ok_json(setting_or(app, uid(req), "personalization", json::object()));
}

KORVI_HANDLER(save_personalization)(App& app, Request& req) {
  KORVI_BODY(body, req);
  // The body replaces the earlier record as a whole; fields left out of it are not merged in from
  // the old one.
  return save_setting(app, uid(req), "personalization", body);
}

KORVI_HANDLER(usage_settings)(App& app, Request& req) { return ok_json(usage_record(app, uid(req))); }

KORVI_HANDLER(set_usage)(App& app, Request& req) {
  KORVI_BODY(body, req);
  FieldCheck check(body);
  auto on = check.boolean("on", true);
  auto when = check.str("when");
  if (!check.ok()) return check.reply();
  // The boolean is stored as the word "on" or "off", the form usage_events compares against. A
  // missing "when" is stored as null, so the record keeps the same two keys as the default.
  return save_setting(app, uid(req), "usage",
                      {{"choice", *on ? "on" : "off"}, {"when", when ? json(*when) : json(nullptr)}});
}

KORVI_HANDLER(usage_events)(App& app, Request& req) {
  KORVI_BODY(body, req);
  FieldCheck check(body);
  auto events = check.list("events", true);
  if (!check.ok()) return check.reply();
  // Events are kept only when the user said yes to sharing usage.
  if (usage_record(app, uid(req)).value("choice", json(nullptr)) != "on") return ok_json({{"kept", 0}});
  int kept = 0;
  // The batch shares one transaction: a failed put returns before the commit, so a count is
  // reported only for events that were committed.
  Store::Tx tx(*app.store);
  for (const auto& e : *events) {
    // Malformed events are skipped rather than refused. Of three events, one without a string
    // name, two are stored and kept is 2.
    if (!e.is_object() || !e.contains("name") || !e["name"].is_string()) continue;
    json record = {{"name", e["name"]}, {"props", e.value("props", json::object())}, {"at", now_iso()}};
    // The "queued" argument is the same one usage_flush counts by, so the two must stay in step.
    if (!app.store->put("usage_event", uid(req), new_id("ue"), "queued", record)) return store_failed();
    ++kept;
  }
  if (!tx.commit()) return store_failed();
  return ok_json({{"kept", kept}});
}

KORVI_HANDLER(usage_recent)(App& app, Request& req) {
  json events = json::array();
  for (auto& e : app.store->list("usage_event", uid(req), std::nullopt, true, 50)) events.push_back(e);
  return ok_json({{"events", events}});
}

KORVI_HANDLER(usage_flush)(App& app, Request&) {
  // There is no cloud service behind this stand-in, so nothing is forwarded; the queue stays on disk.
  int queued = 0;
  // This count runs over every owner of usage events, not just one user, so the handler leaves its
  // request unused.
  for (const auto& owner : app.store->owners_of("usage_event"))
    queued += app.store->count("usage_event", owner, "queued");
  return shell_reply({{"forwarded", 0}, {"queued", queued}});
}

KORVI_HANDLER(ai_status)(App& app, Request& req) { return ok_json({{"mode", ai_mode_of(app, uid(req))}}); }

KORVI_HANDLER(providers)(App& app, Request& req) {
  // The built-in local answerer is always there; a named service counts as configured once its key
  // was saved under Settings > Connectors, and a model server on this computer once its address was.
  json list = json::array();
  list.push_back({{"provider", "auto"}, {"label", "Auto"}, {"configured", true}});
  for (const char* p : {"anthropic", "openai", "xai"}) {
    if (has_secret(app, uid(req), p))
      list.push_back({{"provider", p}, {"configured", true}});
    else
      list.push_back({{"provider", p}, {"configured", false}, {"error", "No key is set up on this computer."}});
  }
  // Unlike the named services, which are listed even without a key, the local server is left out
  // entirely until it is set up.
  if (model_server_of(app, uid(req)))
    list.push_back({{"provider", "local"}, {"label", "Model server on this computer"}, {"configured", true}});
  return ok_json(list);
}

KORVI_HANDLER(list_notifications)(App& app, Request& req) {
  // Only the exact text "true" turns the filter on; "1" or an empty value lists read ones as well.
  bool unread_only = req.query_one("unread") == std::optional<std::string>("true");
  json out = json::array();
  for (auto& n : app.store->list("notification", uid(req), std::nullopt, true, 200))
    if (!unread_only || !n.value("read", false)) out.push_back(n);
  return ok_json(out);
}

namespace {

// Applies `change` to the notifications named by `ids` (null: all of them).
Reply change_notifications(App& app, Request& req, bool remove) {
  KORVI_BODY(body, req);
  std::vector<std::string> targets;
  if (auto bad = read_id_list(body, "ids", false, targets)) return *bad;
  // A missing or null list selects every notification, but an empty array leaves targets empty and
  // changes nothing, so the two must not be merged.
  if (!body.contains("ids") || body["ids"].is_null()) {
    for (auto& n : app.store->list("notification", uid(req), std::nullopt)) targets.push_back(text_of(n, "id"));
  }
  int changed = 0;
  Store::Tx tx(*app.store);
  for (const auto& id : targets) {
    auto n = app.store->get("notification", uid(req), id);
    // Ids with no notification for this user are passed over and not counted, so a stale id does
    // not fail the rest.
    if (!n) continue;
    bool ok;
    if (remove) {
      ok = app.store->remove("notification", uid(req), id);
    } else {
      (*n)["read"] = true;
      ok = app.store->put("notification", uid(req), id, "", *n);
    }
    // Returning here skips the commit, so a failure halfway does not leave part of the list
    // changed.
    if (!ok) return store_failed();
    // This counts notifications written or removed: marking one that was already read still adds
    // 1.
    ++changed;
  }
  if (!tx.commit()) return store_failed();
  return ok_json({{"changed", changed}});
}

}  // namespace

// Both handlers share one path, and the flag alone decides between marking as read and removing.
KORVI_HANDLER(read_notifications)(App& app, Request& req) { return change_notifications(app, req, false); }
KORVI_HANDLER(clear_notifications)(App& app, Request& req) { return change_notifications(app, req, true); }

}  // namespace korvi_api::handlers
