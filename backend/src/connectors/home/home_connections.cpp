// Home connections: the Hue bridge paired on the home network, Home Assistant with its token and
// Honeywell Home through its own app. Nothing here talks to real devices: the stand-in plays a
// bridge that wants its button pressed, a Home Assistant that takes any long enough token and a
// Honeywell sign-in that test control finishes.
//
// POST /__control/home {email, hue?: {press?, bridges?: [{name, ip, id}]}, resideo?: {signed_in?,
//   updated_seconds_ago?}, fail?: platform}
//   press: the bridge's button is pressed (one pairing uses it up); bridges: what discovery finds;
//   signed_in: the browser sign-in to Honeywell Home finished; fail: that platform's connections
//   answer their test with an error.
#include "connectors/home/home_connections.hpp"

#include "handlers/common.hpp"
#include "connectors/home/home_devices.hpp"
#include "handlers/index.hpp"
#include "handlers/secrets.hpp"

namespace korvi_api::handlers {

namespace {

using home_connections::iso_at;
using home_connections::trimmed;

// Names the per-user setting behind this code: the Home Assistant and Honeywell rows, the Hue
// button, address and discovery list, and the platform told to fail. Whether a Hue bridge is
// paired is not kept here; home_devices answers that.
constexpr const char* kKey = "home_connections";
// Used both in the sign-in address and in the home view, so the redirect shown to the user is the
// one that is sent.
constexpr const char* kResideoRedirect = "http://127.0.0.1:8000/v1/home/resideo/callback";

json default_bridges() {
  return json::array({{{"name", "Hue Bridge"}, {"ip", "192.168.1.20"}, {"id", "001788fffe4a1b2c"}}});
}

// As a stored object is returned unchanged, these defaults reach only users who have nothing saved
// yet.
json state_of(App& app, const std::string& user) {
  auto s = app.store->setting(user, kKey);
  if (s && s->is_object()) return *s;
  return {{"connections", json::array()},
          {"resideo_configured", false},
          {"hue", {{"button_pressed", false}, {"bridges", default_bridges()}, {"ip", ""}}},
          {"failing", ""}};
}

bool save_state(App& app, const std::string& user, const json& s) { return app.store->put_setting(user, kKey, s); }

// The Hue row follows the bridge home control knows, so a bridge paired any way shows, and one
// forgotten there is gone here too.
json hue_connection(const json& s, const std::string& bridge_id) {
  // Empty when the bridge was paired without hue_pair, as the home-devices test control can do;
  // the row then has no url.
  std::string ip = text_of(s["hue"], "ip");
  return {{"id", "hue-" + bridge_id},
          {"platform", "hue"},
          {"label", "Hue Bridge"},
          {"url", ip.empty() ? "" : "http://" + ip},
          {"status", s.value("failing", "") == "hue" ? "error" : "ok"},
          {"detail", s.value("failing", "") == "hue" ? "The bridge didn't answer." : ""},
          {"updated_at", s["hue"].value("updated_at", json(nullptr))},
          {"info", {{"bridge_id", bridge_id}}}};
}

// Builds the list anew on each call: the Hue row first, if a bridge is paired, then the stored
// rows. A failure is painted onto a copy, so the stored row keeps its own status and detail and
// shows them again once failing is cleared.
json connections_of(App& app, const std::string& user, const json& s) {
  json out = json::array();
  if (auto bridge = home_devices::paired_hue_bridge(app, user)) out.push_back(hue_connection(s, *bridge));
  for (const auto& c : s["connections"]) {
    json row = c;
    if (s.value("failing", "") == text_of(c, "platform")) {
      row["status"] = "error";
      row["detail"] = text_of(c, "platform") == "ha" ? "Home Assistant didn't answer at " + text_of(c, "url") + "."
                                                     : "Honeywell Home didn't answer.";
    }
    out.push_back(row);
  }
  return out;
}

// Searches the merged list, so a Hue id is found although no such row is stored. The result is a
// copy: changes meant to last must be made in s.
std::optional<json> find_connection(App& app, const std::string& user, const json& s, const std::string& id) {
  for (const auto& c : connections_of(app, user, s))
    if (text_of(c, "id") == id) return c;
  return std::nullopt;
}

}  // namespace

namespace home_connections {

json home_view_part(App& app, const std::string& user) {
  json s = state_of(app, user);
  return {{"connections", connections_of(app, user, s)},
          {"resideo_redirect", kResideoRedirect},
          {"resideo_configured", s.value("resideo_configured", false)}};
}

}  // namespace home_connections

KORVI_HANDLER(hue_discover)(App& app, Request& req) {
  json s = state_of(app, uid(req));
  json bridges = json::array();
  for (const auto& b : s["hue"]["bridges"]) bridges.push_back({{"name", b["name"]}, {"ip", b["ip"]}});
  return ok_json({{"bridges", bridges}});
}

KORVI_HANDLER(hue_pair)(App& app, Request& req) {
  KORVI_BODY(body, req);
  const std::string ip = trimmed(text_of(body, "ip"));
  if (ip.empty()) return invalid_reply({{json::array({"body", "ip"}), "Type the bridge's IP address."}});
  json s = state_of(app, uid(req));
  // Points into s, so the id is copied out below before s is changed. If two bridges share an
  // address, the later one wins.
  const json* bridge = nullptr;
  for (const auto& b : s["hue"]["bridges"])
    if (text_of(b, "ip") == ip) bridge = &b;
  if (!bridge) return error_reply(504, "Korvi couldn't talk to the bridge at " + ip + ": it didn't answer.");
  const std::string id = text_of(*bridge, "id");
  // Pairing the bridge that is already paired succeeds without the button, and leaves an earlier
  // press unused.
  if (home_devices::paired_hue_bridge(app, uid(req)) == id) return ok_json({{"id", "hue-" + id}});
  if (!s["hue"].value("button_pressed", false))
    return error_reply(400, "Press the button on the Hue Bridge first, then pair within 30 seconds.");
  s["hue"]["button_pressed"] = false;
  s["hue"]["ip"] = ip;
  s["hue"]["updated_at"] = now_iso();
  // The state is saved first and the bridge paired only if that worked. If the pairing then fails,
  // the press is already used up and the button has to be pressed again.
  if (!save_state(app, uid(req), s) || !home_devices::pair_hue_bridge(app, uid(req), id)) return store_failed();
  return ok_json({{"id", "hue-" + id}});
}

KORVI_HANDLER(connect_home_assistant)(App& app, Request& req) {
  KORVI_BODY(body, req);
  const std::string url = trimmed(text_of(body, "url")), token = trimmed(text_of(body, "token"));
  // Problems are collected rather than returned one at a time, so a bad address and an empty token
  // are reported together.
  std::vector<std::pair<json, std::string>> problems;
  if (url.rfind("http://", 0) != 0 && url.rfind("https://", 0) != 0)
    problems.push_back(
        {json::array({"body", "url"}), "Type Home Assistant's address, starting with http:// or https://."});
  if (token.empty()) problems.push_back({json::array({"body", "token"}), "Paste the long-lived access token."});
  if (!problems.empty()) return invalid_reply(problems);
  // Counted after trimming: 7 characters are refused, 8 are taken. An empty token was already
  // answered above as a form error.
  if (token.size() < 8)
    return error_reply(401, "Home Assistant refused the token. Make a new long-lived token and paste it again.");
  // The token is stored under a name built from the address and stays out of the connection row.
  // Writing it first means no row is added when the token couldn't be stored.
  if (!write_secret(app, uid(req), "home:ha:" + url, token)) return store_failed();
  json s = state_of(app, uid(req));
  // Connecting the same address again replaces its row, and the new row gets a new id. Addresses
  // are compared as exact text, so one with a trailing slash counts as a different connection.
  json kept = json::array();
  for (const auto& c : s["connections"])
    if (!(text_of(c, "platform") == "ha" && text_of(c, "url") == url)) kept.push_back(c);
  const std::string detail = "12 devices are exposed to Korvi.";
  kept.push_back({{"id", new_id("ha")},
                  {"platform", "ha"},
                  {"label", "Home Assistant"},
                  {"url", url},
                  {"status", "ok"},
                  {"detail", detail},
                  {"updated_at", now_iso()},
                  {"info", {{"version", "2026.3.1"}, {"mcp", false}}}});
  s["connections"] = kept;
  if (!save_state(app, uid(req), s)) return store_failed();
  return ok_json({{"detail", detail}});
}

KORVI_HANDLER(set_resideo_client)(App& app, Request& req) {
  KORVI_BODY(body, req);
  const std::string key = trimmed(text_of(body, "api_key")), secret = trimmed(text_of(body, "api_secret"));
  std::vector<std::pair<json, std::string>> problems;
  if (key.empty()) problems.push_back({json::array({"body", "api_key"}), "Paste the app's Consumer Key."});
  if (secret.empty()) problems.push_back({json::array({"body", "api_secret"}), "Paste the app's Consumer Secret."});
  if (!problems.empty()) return invalid_reply(problems);
  // The flag below is set only once both values are stored, since resideo_connect looks at the
  // flag and not at the secrets.
  if (!write_secret(app, uid(req), "home:resideo:key", key) ||
      !write_secret(app, uid(req), "home:resideo:secret", secret))
    return store_failed();
  json s = state_of(app, uid(req));
  s["resideo_configured"] = true;
  if (!save_state(app, uid(req), s)) return store_failed();
  return ok_json({{"saved", true}});
}

KORVI_HANDLER(resideo_connect)(App& app, Request& req) {
  if (!state_of(app, uid(req)).value("resideo_configured", false))
    return error_reply(400, "Save the Honeywell Home app's Consumer Key and Secret first.");
  return ok_json({{"auth_url", "https://api.honeywellhome.com/oauth2/authorize?response_type=code&state=" +
                                   random_token(8) + "&redirect_uri=" + kResideoRedirect}});
}

// No device is contacted: the answer is the status that connections_of worked out, and the time of
// the test is stamped even when that status is an error.
KORVI_HANDLER(test_home)(App& app, Request& req) {
  const std::string id = req.param("connection");
  json s = state_of(app, uid(req));
  auto c = find_connection(app, uid(req), s, id);
  if (!c) return error_reply(404, "That connection isn't there any more.");
  if (text_of(*c, "platform") == "hue") {
    // The Hue row is built on demand and takes its time from here; the other platforms keep theirs
    // in their stored row.
    s["hue"]["updated_at"] = now_iso();
  } else {
    for (auto& row : s["connections"])
      if (text_of(row, "id") == id) row["updated_at"] = now_iso();
  }
  if (!save_state(app, uid(req), s)) return store_failed();
  return ok_json({{"status", (*c)["status"]}, {"detail", (*c)["detail"]}});
}

KORVI_HANDLER(disconnect_home)(App& app, Request& req) {
  const std::string id = req.param("connection");
  json s = state_of(app, uid(req));
  auto c = find_connection(app, uid(req), s, id);
  if (!c) return error_reply(404, "That connection isn't there any more.");
  if (text_of(*c, "platform") == "hue") {
    s["hue"]["ip"] = "";
    // Unpairing comes before the save at the end, so if it fails the stored address stays as it
    // was.
    if (!home_devices::unpair_hue_bridge(app, uid(req))) return store_failed();
  } else {
    json kept = json::array();
    for (const auto& row : s["connections"])
      if (text_of(row, "id") != id) kept.push_back(row);
    s["connections"] = kept;
    // The name must be built exactly as in connect_home_assistant to reach the same token. For
    // Honeywell Home the key, the secret and resideo_configured stay, so the user can sign in
    // again without pasting them.
    if (text_of(*c, "platform") == "ha") write_secret(app, uid(req), "home:ha:" + text_of(*c, "url"), std::nullopt);
  }
  if (!save_state(app, uid(req), s)) return store_failed();
  return ok_json({{"ok", true}});
}

KORVI_HANDLER(control_home)(App& app, Request& req) {
  KORVI_BODY(body, req);
  User user;
  if (auto r = control_user(app, body, user)) return *r;
  json s = state_of(app, user.id);
  if (auto hue = body.find("hue"); hue != body.end() && hue->is_object()) {
    // Only true has an effect; sending false doesn't take back a press. Once set, the press waits
    // without a time limit until a pairing uses it.
    if (hue->value("press", false)) s["hue"]["button_pressed"] = true;
    if (auto b = hue->find("bridges"); b != hue->end() && b->is_array()) s["hue"]["bridges"] = *b;
  }
  if (auto r = body.find("resideo"); r != body.end() && r->is_object() && r->value("signed_in", false)) {
    double ago = r->value("updated_seconds_ago", 0.0);
    // Any earlier Honeywell row is dropped, so finishing the sign-in again leaves one row, with a
    // new id.
    json kept = json::array();
    for (const auto& c : s["connections"])
      if (text_of(c, "platform") != "resideo") kept.push_back(c);
    kept.push_back({{"id", new_id("resideo")},
                    {"platform", "resideo"},
                    {"label", "Honeywell Home"},
                    {"url", ""},
                    {"status", "ok"},
                    {"detail", "T9 thermostat, 21.5°C inside."},
                    {"updated_at", iso_at(now_seconds() - ago)},
                    {"info", json::object()}});
    s["connections"] = kept;
  }
  // Leaving fail out keeps the current setting, while null or any other non-string clears it. With
  // "ha", Home Assistant rows show an error and the others stay as stored.
  if (auto f = body.find("fail"); f != body.end()) s["failing"] = f->is_string() ? f->get<std::string>() : "";
  if (!save_state(app, user.id, s)) return store_failed();
  // Reads the state from the store again, so it has to come after the save to show the changes.
  return ok_json(home_connections::home_view_part(app, user.id));
}

}  // namespace korvi_api::handlers
