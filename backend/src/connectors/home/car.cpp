// The car: a Tesla account signed in through the browser, whether Korvi may share the car's
// location, and the virtual key that lets Korvi's commands reach the car. The stand-in plays the
// sign-in through test control and can post the car's chat cards with any data age.
//
// POST /__control/car {email, connected?, app_ready?, card?: {conversation_id, age_s, needs_wake?},
//   key_card?: {conversation_id}}
//   connected signs the account in (with one car) or out; card posts a `car_status` card whose data
//   was read age_s seconds ago (null: never); key_card posts the `tesla_virtual_key` card.
#include "handlers/common.hpp"
#include "handlers/index.hpp"

namespace korvi_api::handlers {

namespace {

// Names the per-user setting that keeps the whole car state as one JSON object. Handlers take a
// copy through state_of, change it and write the complete object back through save_state, so a
// change that isn't saved is lost when the request ends.
constexpr const char* kKey = "car";
constexpr const char* kKeyLink = "https://www.tesla.com/_ak/korvi.example";

// The defaults stand in only when nothing, or something other than an object, is stored; they are
// not merged into a saved state. A field added here is therefore absent from states saved before
// it, and readers have to allow for that.
json state_of(App& app, const std::string& user) {
  auto s = app.store->setting(user, kKey);
  if (s && s->is_object()) return *s;
  return {{"accounts", json::array()}, {"location", false}, {"app_ready", true}, {"signer_url", ""}};
}

json key_steps() {
  return json::array({"Open the key link below on your phone, with the Tesla app installed.",
                      "Tap Approve in the Tesla app and choose this car.",
                      "Stand near the car and tap your key card on the centre console when asked."});
}

// Needs accounts, location and app_ready to be present in s, because indexing a const JSON object
// by a missing key is not allowed. signer_url may be absent or empty; kKeyLink then takes its
// place.
json view_of(const json& s) {
  const bool any = !s["accounts"].empty();
  json cars = json::array();
  if (any) cars.push_back({{"name", "Model 3"}, {"line", "Model 3 · 78% · 241 mi · parked at home"}});
  const std::string url = s.value("signer_url", "").empty() ? kKeyLink : s.value("signer_url", "");
  return {{"accounts", s["accounts"]},
          {"cars", cars},
          {"note", any ? "Korvi reads the car only when you ask, so it can keep sleeping." : ""},
          {"location", s["location"]},
          {"app_ready", s["app_ready"]},
          {"virtual_key", {{"steps", key_steps()}, {"url", url}}}};
}

bool save_state(App& app, const std::string& user, const json& s) { return app.store->put_setting(user, kKey, s); }

// Returns nothing on success and the finished error reply on failure, so that a caller can pass
// the failure straight on.
std::optional<Reply> post_card(App& app, const std::string& user, const json& where, const std::string& text,
                               json card) {
  const std::string conversation = text_of(where, "conversation_id");
  if (!add_assistant_message(app, user, conversation, text, json::array({std::move(card)}))) return store_failed();
  return std::nullopt;
}

}  // namespace

KORVI_HANDLER(car_view)(App& app, Request& req) { return ok_json(view_of(state_of(app, uid(req)))); }

KORVI_HANDLER(car_connect)(App& app, Request& req) {
  if (!state_of(app, uid(req)).value("app_ready", false))
    return error_reply(400, "Korvi Control's Tesla app isn't set up yet.");
  // Nothing is stored for this sign-in; the accounts list changes only in car_disconnect and
  // control_car.
  return ok_json(
      {{"auth_url", "https://auth.tesla.com/oauth2/v3/authorize?response_type=code&state=" + random_token(8)}});
}

KORVI_HANDLER(car_location)(App& app, Request& req) {
  KORVI_BODY(body, req);
  FieldCheck check(body);
  auto on = check.boolean("on", true);
  if (!check.ok()) return check.reply();
  json s = state_of(app, uid(req));
  // The optional is dereferenced only after check.ok() has passed, so keep the check above this
  // line.
  s["location"] = *on;
  if (!save_state(app, uid(req), s)) return store_failed();
  return ok_json(view_of(s));
}

KORVI_HANDLER(car_disconnect)(App& app, Request& req) {
  json s = state_of(app, uid(req));
  json kept = json::array();
  for (const auto& a : s["accounts"])
    if (text_of(a, "id") != req.param("account")) kept.push_back(a);
  // Equal sizes mean that no account matched. With only tesla-1 stored, asking for tesla-2 keeps 1
  // of 1 and answers 404 before anything is written.
  if (kept.size() == s["accounts"].size()) return error_reply(404, "That Tesla account isn't connected any more.");
  s["accounts"] = kept;
  if (!save_state(app, uid(req), s)) return store_failed();
  return ok_json({{"ok", true}});
}

// Where the key link points: only a secure web address is accepted.
KORVI_HANDLER(car_signer)(App& app, Request& req) {
  KORVI_BODY(body, req);
  const std::string url = text_of(body, "url");
  // rfind with position 0 is a prefix test, and it is case-sensitive. The bare scheme is 8
  // characters long, so the size test demands at least one character after it.
  if (url.rfind("https://", 0) != 0 || url.size() <= 8)
    return invalid_reply({{json::array({"body", "url"}), "Type a secure web address (https)."}});
  json s = state_of(app, uid(req));
  s["signer_url"] = url;
  if (!save_state(app, uid(req), s)) return store_failed();
  return ok_json(view_of(s));
}

KORVI_HANDLER(control_car)(App& app, Request& req) {
  KORVI_BODY(body, req);
  User user;
  if (auto r = control_user(app, body, user)) return *r;
  json s = state_of(app, user.id);
  if (auto it = body.find("app_ready"); it != body.end() && it->is_boolean()) s["app_ready"] = *it;
  if (auto it = body.find("connected"); it != body.end() && it->is_boolean()) {
    // The list is emptied first, so signing in twice still leaves one account and false leaves
    // none. A missing or non-boolean field keeps the accounts as they are.
    s["accounts"] = json::array();
    if (it->get<bool>())
      s["accounts"].push_back({{"id", "tesla-1"}, {"label", "Tesla account"}, {"status", "connected"}});
  }
  if (auto it = body.find("card"); it != body.end() && it->is_object()) {
    json card = {{"type", "car_status"},
                 {"name", "Model 3"},
                 {"needs_wake", it->value("needs_wake", false)},
                 {"data",
                  {{"battery_level", 78},
                   {"battery_range", 241.4},
                   {"charging_state", "Disconnected"},
                   {"locked", true},
                   {"sentry_mode", false},
                   {"inside_temp", 19.6}}},
                 {"age_s", it->value("age_s", json(nullptr))}};
    // A card that can't be posted ends the request before save_state, so the app_ready and
    // connected changes above are then not kept.
    if (auto bad = post_card(app, user.id, *it, "Here's the car.", card)) return *bad;
  }
  if (auto it = body.find("key_card"); it != body.end() && it->is_object()) {
    // The link comes from view_of, so the card carries the same address as the car view, including
    // one set through car_signer.
    json card = {{"type", "tesla_virtual_key"}, {"steps", key_steps()}, {"url", view_of(s)["virtual_key"]["url"]}};
    if (auto bad = post_card(app, user.id, *it, "Korvi needs its key on the car first.", card)) return *bad;
  }
  if (!save_state(app, user.id, s)) return store_failed();
  return ok_json(view_of(s));
}

}  // namespace korvi_api::handlers
