// Which new emails Korvi announces and how: the settings the Notifications tab edits, and the
// connected mail accounts they name. The announcement handlers read `enabled` from the same record.
#include "handlers/common.hpp"
#include "handlers/index.hpp"
#include "account/mail/life.hpp"

namespace korvi_api::handlers {

namespace {

// The user's choices and the connected accounts are separate settings, so control_mail_accounts
// can replace the accounts without touching the choices.
constexpr const char* kMailSettings = "mail_settings";
// The connected mail accounts; this stand-in has no mail connector, so test control sets them.
constexpr const char* kMailAccounts = "mail_accounts";

// Stored values win over these defaults field by field, and a field absent from the record keeps
// its default. The merge is shallow: a stored accounts map or vips list replaces the default
// whole.
json mail_settings(App& app, const std::string& user) {
  json s = {{"enabled", true},
            {"accounts", json::object()},
            {"privacy", "ask"},
            {"primary_only", true},
            {"important_only", false},
            {"vips", json::array()},
            {"muted", json::array()},
            {"quiet_start", "22:00"},
            {"quiet_end", "07:00"},
            {"macos_notification", true},
            {"importance_check", false}};
  if (auto stored = app.store->setting(user, kMailSettings); stored && stored->is_object()) s.update(*stored);
  return s;
}

// An empty array passes, which is how vips or muted is cleared.
bool string_list(const json& v) {
  if (!v.is_array()) return false;
  for (const auto& x : v)
    if (!x.is_string()) return false;
  return true;
}

// An empty object passes too. The keys are not compared with the connected accounts.
bool bool_map(const json& v) {
  if (!v.is_object()) return false;
  for (const auto& [k, x] : v.items())
    if (!x.is_boolean()) return false;
  return true;
}

// Why a changed field cannot be taken, or "" when it can.
std::string refusal(const std::string& key, const json& v) {
  if (key == "enabled" || key == "primary_only" || key == "important_only" || key == "macos_notification" ||
      key == "importance_check")
    return v.is_boolean() ? "" : "Input should be true or false";
  // Comparing a JSON value of another type with a string is simply false, so a number or null is
  // refused here without throwing.
  if (key == "privacy")
    return v == "ask" || v == "who" || v == "everything" ? "" : "Input should be ask, who or everything";
  if (key == "vips" || key == "muted") return string_list(v) ? "" : "Input should be a list of addresses";
  if (key == "quiet_start" || key == "quiet_end") return clock_time(v) ? "" : "Input should be a time of day as HH:MM";
  if (key == "accounts") return bool_map(v) ? "" : "Input should map account keys to true or false";
  // Reached only by an unknown key, which the merge in save_mail_settings would otherwise store.
  return "Email announcements have no such setting";
}

}  // namespace

KORVI_HANDLER(get_mail_settings)(App& app, Request& req) {
  // The reply has two things called accounts: this list of connected accounts, and the map of true
  // or false inside the settings.
  json accounts = app.store->setting(uid(req), kMailAccounts).value_or(json::array());
  return ok_json({{"settings", mail_settings(app, uid(req))}, {"accounts", accounts.is_array() ? accounts : json::array()}});
}

KORVI_HANDLER(save_mail_settings)(App& app, Request& req) {
  KORVI_BODY(body, req);
  json changes;
  if (auto bad = changes_of(body, changes)) return *bad;
  // The first refusal ends the request before anything is written, so a save is taken whole or not
  // at all.
  for (const auto& [key, value] : changes.items())
    if (std::string why = refusal(key, value); !why.empty())
      return invalid_reply({{json::array({"body", "changes", key}), why}});
  json s = mail_settings(app, uid(req));
  // Nested values are replaced, not merged. Sending accounts with one key drops the other keys
  // stored there, so a caller must send the full map.
  s.update(changes);
  if (!app.store->put_setting(uid(req), kMailSettings, s)) return store_failed();
  return ok_json({{"settings", s}});
}

KORVI_HANDLER(control_mail_accounts)(App& app, Request& req) {
  KORVI_BODY(body, req);
  User user;
  if (auto bad = control_user(app, body, user)) return *bad;
  FieldCheck check(body);
  auto accounts = check.list("accounts", true);
  if (!check.ok()) return check.reply();
  // The list is rebuilt with just key, label and kind, and any other field is dropped. It is
  // stored after the loop, so one entry without a key leaves the earlier accounts in place.
  json list = json::array();
  for (const auto& a : *accounts) {
    if (!a.is_object() || text_of(a, "key").empty())
      return invalid_reply({{json::array({"body", "accounts"}), "Each account needs a key"}});
    list.push_back({{"key", text_of(a, "key")}, {"label", text_of(a, "label")}, {"kind", text_of(a, "kind")}});
  }
  if (!app.store->put_setting(user.id, kMailAccounts, list)) return store_failed();
  return ok_json({{"accounts", list}});
}

}  // namespace korvi_api::handlers
