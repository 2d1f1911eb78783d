// Messaging platforms: Slack, Discord, Microsoft Teams, Google Chat, WhatsApp and Signal. Accounts,
// the WhatsApp switch and the new-message announcements live in the user's "messaging" setting;
// tokens go to the secrets file only.
#include "handlers/common.hpp"
#include "connectors/custom/custom_store.hpp"
#include "handlers/index.hpp"
#include "handlers/secrets.hpp"
#include "connectors/social/social.hpp"

namespace korvi_api::handlers {

namespace {

// needs_app and not_ready may be nullptr, so code tests them before making a string of them; key,
// name and connect are set in each row and compared as text, not as pointers.
struct Messenger {
  const char* key;
  const char* name;
  const char* connect;      // how it connects: a sign-in, "bot_invite", "google", "assisted" or "none"
  const char* needs_app;    // the developer app it needs first, or nullptr
  const char* not_ready;    // why it can't connect yet
  bool can_announce;
  bool possible;
  std::vector<const char*> notes;
};

// Built on the first call and kept for the program's life, so the pointers find_messenger hands
// out stay valid. Values follow the order of the struct's fields, and the order of the rows is the
// order of the platforms in the reply.
const std::vector<Messenger>& messengers() {
  static const std::vector<Messenger> list = {
      {"slack", "Slack", "oauth", "slack", "Slack needs your own Slack app first.", true, true,
       {"Korvi reads the channels and direct messages you can see."}},
      {"discord", "Discord", "bot_invite", "discord", "Discord needs your own bot first.", false, true,
       {"Korvi's bot reads only the servers you add it to."}},
      {"teams", "Microsoft Teams", "oauth", nullptr, nullptr, true, true, {"Chats work with any work or school account."}},
      {"gchat", "Google Chat", "google", nullptr, nullptr, false, true, {"Google Chat comes with a Google Workspace account."}},
      {"whatsapp", "WhatsApp", "assisted", nullptr, nullptr, false, true,
       {"Korvi types the message into WhatsApp on this computer; you press send."}},
      {"signal", "Signal", "none", nullptr, "Signal doesn't let other apps read or send messages.", false, false, {}},
  };
  return list;
}

const Messenger* find_messenger(const std::string& key) {
  for (const auto& m : messengers())
    if (key == m.key) return &m;
  return nullptr;
}

json messaging_state(App& app, const std::string& user) { return feature_state(app, user, "messaging"); }

bool save_messaging(App& app, const std::string& user, const json& s) { return app.store->put_setting(user, "messaging", s); }

// Slack, for example, is ready once the user's secrets hold devapp:slack:client_id, while Teams
// names no app and is ready at once. WhatsApp passes too, so messaging_connect has to turn it away
// by its connect value first.
bool ready(App& app, const std::string& user, const Messenger& m) {
  if (!m.possible) return false;
  return !m.needs_app || has_secret(app, user, std::string("devapp:") + m.needs_app + ":client_id");
}

// Joins the fixed row with the user's stored state. One account that isn't connected makes the
// whole platform needs_reconnect, wherever it stands in the list, because connected replaces only
// not_connected.
json platform_view(App& app, const std::string& user, const Messenger& m, const json& st) {
  json accounts = json::array();
  std::string status = "not_connected";
  for (const auto& a : st.value("accounts", json::array())) {
    if (a.value("platform", "") != m.key) continue;
    json out = a;
    out.erase("platform");
    accounts.push_back(out);
    if (a.value("status", "") != "connected") status = "needs_reconnect";
    else if (status == "not_connected") status = "connected";
  }
  if (!m.possible) status = "not_possible";
  // WhatsApp's status comes from the stored switch alone, so whatever the accounts loop worked out
  // is overwritten here.
  if (std::string(m.connect) == "assisted") status = st.value("whatsapp", false) ? "connected" : "off";
  bool is_ready = ready(app, user, m);
  json notes = json::array();
  for (const char* n : m.notes) notes.push_back(n);
  return {{"key", m.key},
          {"name", m.name},
          {"status", status},
          {"connect", m.connect},
          {"accounts", accounts},
          {"notes", notes},
          {"ready", is_ready},
          {"not_ready", is_ready || !m.not_ready ? json() : json(m.not_ready)},
          {"can_announce", m.can_announce},
          {"announce", st.value("announce", json::object()).value(m.key, false)}};
}

json all_platforms(App& app, const std::string& user) {
  json st = messaging_state(app, user), out = json::array();
  for (const auto& m : messengers()) out.push_back(platform_view(app, user, m, st));
  return out;
}

// Reads the setting afresh, so a handler that changed something must save before it answers with
// this.
Reply platforms_reply(App& app, const std::string& user) { return ok_json({{"platforms", all_platforms(app, user)}}); }

// A sign-in again takes the place of an account that needed one; otherwise a new one is added.
void add_account(json& st, const std::string& platform, json account) {
  json& accounts = st["accounts"];
  if (!accounts.is_array()) accounts = json::array();
  // Only the first account of this platform that isn't connected is restored, whatever its label;
  // it keeps its id while the new fields overwrite the old ones.
  for (auto& a : accounts)
    if (a.value("platform", "") == platform && a.value("status", "") != "connected") {
      for (auto& [k, v] : account.items()) a[k] = v;
      a["status"] = "connected";
      return;
    }
  // One counter serves all platforms and isn't lowered when an account goes, so an id isn't given
  // out twice: a first Slack account becomes slack-1 and a Teams account after it teams-2.
  int n = st.value("next", 1);
  st["next"] = n + 1;
  account["id"] = platform + "-" + std::to_string(n);
  account["platform"] = platform;
  account["status"] = "connected";
  accounts.push_back(account);
}

// Runs when a sign-in comes back, with a target such as teams|channels. False means an unknown
// platform or a failed write; a declined sign-in returns true and changes nothing.
bool signed_in(App& app, const std::string& user, const std::string& target, bool approved) {
  auto [key, extra] = split_target(target);
  if (!find_messenger(key)) return false;
  if (!approved) return true;
  json st = messaging_state(app, user);
  // A bot invitation only lets the bot in; its servers are read when the user says it was added.
  if (key == "discord") st["discord_invited"] = true;
  else if (key == "teams") add_account(st, key, {{"label", "Kim Tester (Contoso)"}, {"channels", extra == "channels"}});
  else if (key == "gchat") add_account(st, key, {{"label", "you@example.com"}, {"workspace", true}});
  else add_account(st, key, {{"label", "Kim Tester (Korvi Test Workspace)"}});
  // The token is written first and the accounts are saved only if that worked, so this sign-in
  // can't list an account whose token wasn't stored. The entry is named after the platform, so its
  // accounts share one.
  return write_secret(app, user, "messaging:" + key, "token-" + new_id("tok")) && save_messaging(app, user, st);
}

// The constant exists so that its initialiser registers the callback at start-up; the name must
// match the text before the colon in messaging_connect's target.
const bool registered = [] {
  on_fake_sign_in("messaging", signed_in);
  return true;
}();

Reply unknown_platform() { return error_reply(404, "Korvi doesn't know that messaging service."); }

// Returns nothing when the value was read, otherwise the reply to send. Only a JSON true or false
// will do: 1 or "true" is refused and leaves on as it was.
std::optional<Reply> read_on(const json& body, bool& on) {
  if (!body.contains("on") || !body["on"].is_boolean()) return invalid_reply({{json::array({"body", "on"}), "Say on or off."}});
  on = body["on"].get<bool>();
  return std::nullopt;
}

}  // namespace

KORVI_HANDLER(messaging)(App& app, Request& req) { return platforms_reply(app, uid(req)); }

KORVI_HANDLER(messaging_connect)(App& app, Request& req) {
  const Messenger* m = find_messenger(req.param("platform"));
  if (!m) return unknown_platform();
  std::string how = m->connect;
  if (how == "assisted" || how == "none") return error_reply(409, std::string(m->name) + " doesn't connect with a sign-in.");
  if (!ready(app, uid(req), *m)) return error_reply(409, m->not_ready ? m->not_ready : "Not ready yet.");
  bool channels = false;
  if (!req.body.empty()) {
    KORVI_BODY(body, req);
    channels = body.value("channels", false) == true;
  }
  // Other platforms drop the channels choice: Teams gives messaging:teams|channels, Slack just
  // messaging:slack.
  std::string target = std::string("messaging:") + m->key + (channels && std::string(m->key) == "teams" ? "|channels" : "");
  return ok_json({{"auth_url", start_fake_sign_in(req, uid(req), target)}});
}

KORVI_HANDLER(messaging_discord_servers)(App& app, Request& req) {
  json st = messaging_state(app, uid(req));
  if (!st.value("discord_invited", false))
    return error_reply(409, "Korvi's bot isn't in a server yet. Open the invite link and add it first.");
  // A second call finds the account already there and adds nothing, so the user can repeat the
  // step.
  bool known = false;
  for (const auto& a : st.value("accounts", json::array())) known = known || a.value("platform", "") == "discord";
  if (!known) add_account(st, "discord", {{"label", "Korvi bot"}, {"servers", {"Korvi Test Server"}}});
  if (!save_messaging(app, uid(req), st)) return store_failed();
  return platforms_reply(app, uid(req));
}

KORVI_HANDLER(messaging_disconnect)(App& app, Request& req) {
  json st = messaging_state(app, uid(req));
  std::string platform = take_account(st, req.param("account"));
  if (platform.empty()) return error_reply(404, "That account isn't connected.");
  if (platform == "discord") st["discord_invited"] = false;
  bool others = false;
  // The token belongs to the platform, so it goes only with the last account: with slack-1 and
  // slack-3 stored, removing slack-1 leaves it in place.
  for (const auto& a : st["accounts"]) others = others || a.value("platform", "") == platform;
  if (!others && !write_secret(app, uid(req), "messaging:" + platform, std::nullopt)) return store_failed();
  if (!save_messaging(app, uid(req), st)) return store_failed();
  return ok_json({{"deleted", true}});
}

KORVI_HANDLER(messaging_whatsapp)(App& app, Request& req) {
  KORVI_BODY(body, req);
  bool on = false;
  if (auto r = read_on(body, on)) return *r;
  json st = messaging_state(app, uid(req));
  st["whatsapp"] = on;
  if (!save_messaging(app, uid(req), st)) return store_failed();
  return platforms_reply(app, uid(req));
}

KORVI_HANDLER(messaging_announce)(App& app, Request& req) {
  KORVI_BODY(body, req);
  bool on = false;
  if (auto r = read_on(body, on)) return *r;
  const Messenger* m = find_messenger(req.param("platform"));
  if (!m) return unknown_platform();
  json st = messaging_state(app, uid(req));
  if (!m->can_announce) return error_reply(409, std::string("Korvi can't tell you about new ") + m->name + " messages.");
  // Only switching on needs a connected account, so announcements can still be switched off when
  // the account needs a new sign-in. The status comes from platform_view, so the rule agrees with
  // what the user is shown.
  if (on && platform_view(app, uid(req), *m, st)["status"] != "connected")
    return error_reply(409, std::string("Connect ") + m->name + " first.");
  st["announce"][m->key] = on;
  if (!save_messaging(app, uid(req), st)) return store_failed();
  return platforms_reply(app, uid(req));
}

}  // namespace korvi_api::handlers
