// Connector hints: the short list of services the user connected on other devices, offered on this
// computer. Whether the list is kept is the user's choice; which devices report what is set by test
// control, since this stand-in has no other devices.
#include "handlers/common.hpp"
#include "handlers/index.hpp"

namespace korvi_api::handlers {

namespace {

constexpr const char* kHintsKey = "connector_hints";

// {enabled, later, others, apple}; the lists are what the other devices reported.
json hints_record(App& app, const std::string& user) {
  json r = app.store->setting(user, kHintsKey).value_or(json::object());
  if (!r.contains("enabled") || !r["enabled"].is_boolean()) r["enabled"] = false;
  if (!r.contains("later") || !r["later"].is_boolean()) r["later"] = false;
  for (const char* list : {"others", "apple"})
    if (!r.contains(list) || !r[list].is_array()) r[list] = json::array();
  return r;
}

json hints_view(const json& r) {
  bool on = r["enabled"].get<bool>();
  return {{"signed_in", true},
          {"enabled", on},
          {"ask", !on && !r["later"].get<bool>()},
          {"others", on ? r["others"] : json::array()},
          {"apple", on ? r["apple"] : json::array()}};
}

}  // namespace

KORVI_HANDLER(connector_hints)(App& app, Request& req) { return ok_json(hints_view(hints_record(app, uid(req)))); }

KORVI_HANDLER(connector_hints_switch)(App& app, Request& req) {
  KORVI_BODY(body, req);
  FieldCheck check(body);
  auto enabled = check.boolean("enabled", true);
  if (!check.ok()) return check.reply();
  json r = hints_record(app, uid(req));
  r["enabled"] = *enabled;
  // Turning the list off clears it; the devices report again once it is back on.
  if (!*enabled) r["others"] = r["apple"] = json::array();
  if (!app.store->put_setting(uid(req), kHintsKey, r)) return store_failed();
  return ok_json(hints_view(r));
}

KORVI_HANDLER(connector_hints_later)(App& app, Request& req) {
  json r = hints_record(app, uid(req));
  r["later"] = true;
  if (!app.store->put_setting(uid(req), kHintsKey, r)) return store_failed();
  return ok_json(hints_view(r));
}

// Body: {email?, others?: [{connector, name, line, devices}], apple?: [{app, name, line}]}.
KORVI_HANDLER(control_connector_hints)(App& app, Request& req) {
  KORVI_BODY(body, req);
  User user;
  if (auto bad = control_user(app, body, user)) return *bad;
  FieldCheck check(body);
  auto others = check.list("others");
  auto apple = check.list("apple");
  if (!check.ok()) return check.reply();
  json r = hints_record(app, user.id);
  if (others) r["others"] = *others;
  if (apple) r["apple"] = *apple;
  if (!app.store->put_setting(user.id, kHintsKey, r)) return store_failed();
  return ok_json(hints_view(r));
}

}  // namespace korvi_api::handlers
