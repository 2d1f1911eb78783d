// Google Nest (thermostats and camera events) and away mode, in which the backend watches the home
// while the user is out and raises home alerts. The stand-in keeps seeded events with a picture or
// a short clip, and alerts that test control adds.
//
// POST /__control/nest {email, connected?, client_ready?, project_id?, events?: count,
//   away?: {active, summary_today}, alert?: {text, device, camera?, event_id?}}
//   events seeds that many camera events, newest first, every other one with a clip; alert stores
//   one home alert and answers its id.
#include "handlers/common.hpp"
#include "connectors/home/home_connections.hpp"
#include "handlers/index.hpp"

namespace korvi_api::handlers {

namespace {

using home_connections::iso_at;
using home_connections::trimmed;

constexpr const char* kNestKey = "home_nest";
constexpr const char* kAwayKey = "home_away";

// A one-pixel picture and a few bytes standing for a clip: enough for the page to show either.
constexpr const char* kPicture =
    "data:image/"
    "png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==";
constexpr const char* kClip = "data:video/mp4;base64,AAAAHGZ0eXBpc29tAAACAGlzb21pc28ybXA0MQAAAAhmcmVl";

// A user with no stored object gets this default. client_ready is already true but project_id is
// empty, so nest_connect refuses until a project has been stored.
json nest_of(App& app, const std::string& user) {
  auto s = app.store->setting(user, kNestKey);
  if (s && s->is_object()) return *s;
  return {{"connected", false}, {"client_ready", true},    {"project_id", ""},
          {"keep_days", 14},    {"events", json::array()}, {"subscription", nullptr}};
}

// alerts is an object keyed by alert id, not a list, so home_away_alert can find one directly.
json away_of(App& app, const std::string& user) {
  auto s = app.store->setting(user, kAwayKey);
  if (s && s->is_object()) return *s;
  return {{"active", false}, {"summary_today", ""}, {"alerts", json::object()}};
}

// Events are shown only while connected, even if the record holds some. The subscription is stored
// but left out of this view. The keys are read without defaults, so the record must carry them
// all.
json nest_view(const json& n) {
  return {{"connected", n["connected"]},
          {"client_ready", n["client_ready"]},
          {"project_id", n["project_id"]},
          {"keep_days", n["keep_days"]},
          {"events", n["connected"].get<bool>() ? n["events"] : json::array()}};
}

// A count of zero or less gives an empty list. Each event is ten minutes older than the one
// before, which keeps the newest first. For i = 2 the result is event "ev-3", a sound from the
// Backyard, 1800 seconds ago, with a clip.
json seeded_events(int count) {
  static const char* kinds[] = {"doorbell", "person", "sound", "motion"};
  json events = json::array();
  for (int i = 0; i < count; ++i) {
    // Two of every three events come from the front door; i = 2, 5, 8 and so on come from the
    // back.
    bool front = i % 3 != 2;
    events.push_back({{"id", "nest-ev-" + std::to_string(i + 1)},
                      {"kind", kinds[i % 4]},
                      {"device", front ? "Front door" : "Backyard"},
                      {"device_id", front ? "cam-front" : "cam-back"},
                      {"event_id", "ev-" + std::to_string(i + 1)},
                      {"at", iso_at(now_seconds() - 600.0 * (i + 1))},
                      {"clip", i % 2 == 0}});
  }
  return events;
}

}  // namespace

KORVI_HANDLER(nest_view)(App& app, Request& req) { return ok_json(nest_view(nest_of(app, uid(req)))); }

KORVI_HANDLER(nest_setup)(App& app, Request& req) {
  KORVI_BODY(body, req);
  const std::string project = trimmed(text_of(body, "project_id"));
  if (project.empty())
    return invalid_reply({{json::array({"body", "project_id"}), "Paste the Device Access project ID."}});
  json n = nest_of(app, uid(req));
  n["project_id"] = project;
  // Kept in whatever JSON type it arrives. Leaving the key out keeps the stored subscription,
  // while an explicit null overwrites it.
  if (auto sub = body.find("subscription"); sub != body.end()) n["subscription"] = *sub;
  if (!app.store->put_setting(uid(req), kNestKey, n)) return store_failed();
  return ok_json(nest_view(n));
}

KORVI_HANDLER(nest_connect)(App& app, Request& req) {
  json n = nest_of(app, uid(req));
  // Both conditions must hold, since the project id becomes part of the link's path. This handler
  // only answers the link; it stores nothing and leaves "connected" as it was.
  if (!n.value("client_ready", false) || text_of(n, "project_id").empty())
    return error_reply(400, "Google Nest needs Korvi Control's Device Access project first.");
  return ok_json({{"auth_url", "https://nestservices.google.com/partnerconnections/" + text_of(n, "project_id") +
                                   "/auth?response_type=code&state=" + random_token(8)}});
}

KORVI_HANDLER(nest_disconnect)(App& app, Request& req) {
  json n = nest_of(app, uid(req));
  // Only the connection and its events go. The project id and subscription stay, so connecting
  // again needs no new setup.
  n["connected"] = false;
  n["events"] = json::array();
  if (!app.store->put_setting(uid(req), kNestKey, n)) return store_failed();
  return ok_json({{"ok", true}});
}

KORVI_HANDLER(nest_event_image)(App& app, Request& req) {
  json n = nest_of(app, uid(req));
  const std::string device = req.param("device"), event = req.param("event");
  // The device and the event must both match, and it is "event_id" ("ev-3") that counts, not the
  // record's "id" ("nest-ev-3"). A disconnected account falls through to the same 404 as an
  // unknown event.
  if (n.value("connected", false))
    for (const auto& e : n["events"])
      if (text_of(e, "device_id") == device && text_of(e, "event_id") == event)
        return ok_json({{"url", e.value("clip", false) ? kClip : kPicture}});
  return error_reply(404, "That event isn't kept any more.");
}

KORVI_HANDLER(home_away)(App& app, Request& req) {
  json a = away_of(app, uid(req));
  return ok_json({{"active", a["active"]}, {"summary_today", a["summary_today"]}});
}

KORVI_HANDLER(home_away_alert)(App& app, Request& req) {
  json a = away_of(app, uid(req));
  auto it = a["alerts"].find(req.param("alert"));
  if (it == a["alerts"].end()) return error_reply(404, "That alert isn't kept any more.");
  return ok_json(*it);
}

KORVI_HANDLER(home_away_end)(App& app, Request& req) {
  json a = away_of(app, uid(req));
  // The summary and the alerts stay, so an alert can still be opened after away mode ends. Ending
  // it twice gives the same result.
  a["active"] = false;
  if (!app.store->put_setting(uid(req), kAwayKey, a)) return store_failed();
  return ok_json({{"active", false}, {"summary_today", a["summary_today"]}});
}

KORVI_HANDLER(control_nest)(App& app, Request& req) {
  KORVI_BODY(body, req);
  User user;
  if (auto r = control_user(app, body, user)) return *r;
  // Both records are edited in memory and written together at the end, whether or not the body
  // changed them.
  json n = nest_of(app, user.id), a = away_of(app, user.id), out = json::object();
  // A value of the wrong type is ignored, not refused, and the stored one stays.
  for (const char* key : {"connected", "client_ready"})
    if (auto it = body.find(key); it != body.end() && it->is_boolean()) n[key] = *it;
  if (auto it = body.find("project_id"); it != body.end() && it->is_string()) n["project_id"] = *it;
  // Replaces the whole list instead of adding to it, so 0 clears it. It does not connect the
  // account, and the view shows no events until "connected" is true.
  if (auto it = body.find("events"); it != body.end() && it->is_number_integer())
    n["events"] = seeded_events(it->get<int>());
  // A field missing from "away" goes back to its default: {"active": true} alone also blanks the
  // summary.
  if (auto it = body.find("away"); it != body.end() && it->is_object()) {
    a["active"] = it->value("active", false);
    a["summary_today"] = it->value("summary_today", "");
  }
  if (auto it = body.find("alert"); it != body.end() && it->is_object()) {
    std::string id = new_id("alert");
    a["alerts"][id] = {{"text", it->value("text", "")},
                       {"at", now_iso()},
                       {"device", it->value("device", "")},
                       {"camera", it->value("camera", json(nullptr))},
                       {"event_id", it->value("event_id", json(nullptr))}};
    out["alert_id"] = id;
  }
  // The away record is tried only after the Nest record was stored.
  if (!app.store->put_setting(user.id, kNestKey, n) || !app.store->put_setting(user.id, kAwayKey, a))
    return store_failed();
  out["nest"] = nest_view(n);
  return ok_json(out);
}

}  // namespace korvi_api::handlers
