// The switches for Apple's own apps. This desktop has none of them, so the stand-in answers from
// fixtures that test control can replace, covering every state the panel shows: refused, asked on
// first use, and reading messages that needs Full Disk Access. No privacy page of this desktop
// grants any of them, so no reply points at one.
//
// PUT /__control/apple {email, apps, needs_fda} replaces the fixture list and the reading answer.
#include "handlers/common.hpp"
#include "handlers/index.hpp"

namespace korvi_api::handlers {

namespace {

constexpr const char* kKey = "apple_apps";

json fixtures() {
  return {{"needs_fda", true},
          {"apps",
           json::array({{{"id", "reminders"}, {"name", "Reminders"}, {"on", false}, {"status", "on_use"},
                         {"can", "Read, create and complete your reminders."}, {"settings_url", nullptr}, {"always_allow", false}},
                        {{"id", "mail"}, {"name", "Mail"}, {"on", false}, {"status", "denied"},
                         {"can", "Read and search your mail."},
                         {"settings_url", nullptr}},
                        {{"id", "messages"}, {"name", "Messages"}, {"on", false}, {"status", "authorized"},
                         {"can", "Send messages for you."}, {"settings_url", nullptr}, {"reading", false},
                         {"announce", false}, {"fda_off", "Reading stops if Full Disk Access is turned off."}}})}};
}

json state_of(App& app, const std::string& user) {
  auto s = app.store->setting(user, kKey);
  return s && s->is_object() && (*s)["apps"].is_array() ? *s : fixtures();
}

json* app_of(json& state, const std::string& id) {
  for (auto& a : state["apps"])
    if (text_of(a, "id") == id) return &a;
  return nullptr;
}

}  // namespace

KORVI_HANDLER(apple_apps)(App& app, Request& req) { return ok_json({{"apps", state_of(app, uid(req))["apps"]}}); }

KORVI_HANDLER(apple_switch)(App& app, Request& req) {
  KORVI_BODY(body, req);
  FieldCheck check(body);
  auto on = check.boolean("on", true);
  if (!check.ok()) return check.reply();
  json state = state_of(app, uid(req));
  json* a = app_of(state, req.param("app"));
  if (!a) return error_reply(404, "That app isn't one Korvi can use.");
  (*a)["on"] = *on;
  if (!*on && text_of(*a, "id") == "messages") (*a)["reading"] = false;
  if (!app.store->put_setting(uid(req), kKey, state)) return store_failed();
  return ok_json({{"app", *a}, {"message", nullptr}});
}

KORVI_HANDLER(apple_messages_reading)(App& app, Request& req) {
  KORVI_BODY(body, req);
  FieldCheck check(body);
  auto on = check.boolean("on", true);
  if (!check.ok()) return check.reply();
  json state = state_of(app, uid(req));
  json* a = app_of(state, "messages");
  if (!a) return error_reply(404, "Messages isn't one of the apps here.");
  bool needs = *on && state.value("needs_fda", false);
  (*a)["reading"] = *on && !needs;
  if (!app.store->put_setting(uid(req), kKey, state)) return store_failed();
  json reply = {{"app", *a}, {"needs_fda", needs}};
  if (needs) {
    // No settings page of this desktop grants it, so the reply names none and says why.
    reply["steps"] = json::array({"Reading needs the Messages database, which only Apple computers have.",
                                  "This computer has none, so reading stays off here."});
    reply["url"] = nullptr;
  }
  return ok_json(reply);
}

KORVI_HANDLER(apple_options)(App& app, Request& req) {
  KORVI_BODY(body, req);
  if (!body.contains("changes") || !body["changes"].is_object())
    return invalid_reply({{json::array({"body", "changes"}), "Field required"}});
  const json& changes = body["changes"];
  json state = state_of(app, uid(req));
  if (changes.contains("reminders_always_allow") && changes["reminders_always_allow"].is_boolean())
    if (json* a = app_of(state, "reminders")) (*a)["always_allow"] = changes["reminders_always_allow"];
  if (changes.contains("messages_announce") && changes["messages_announce"].is_boolean())
    if (json* a = app_of(state, "messages")) (*a)["announce"] = changes["messages_announce"];
  if (!app.store->put_setting(uid(req), kKey, state)) return store_failed();
  return ok_json({{"apps", state["apps"]}});
}

KORVI_HANDLER(control_apple)(App& app, Request& req) {
  KORVI_BODY(body, req);
  User user;
  if (auto bad = control_user(app, body, user)) return *bad;
  json state = state_of(app, user.id);
  if (body.contains("apps") && body["apps"].is_array()) state["apps"] = body["apps"];
  if (body.contains("needs_fda") && body["needs_fda"].is_boolean()) state["needs_fda"] = body["needs_fda"];
  if (!app.store->put_setting(user.id, kKey, state)) return store_failed();
  return ok_json(state);
}

}  // namespace korvi_api::handlers
