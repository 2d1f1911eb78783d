// Tasks sent from the phone and the web. The pairing with the cloud account is not ours to do, so
// the stand-in plays it: once turned on, this computer counts as paired after a short delay and
// then shows in the device list; other devices and stale remote tasks come from test control.
//
// POST /__control/relay {email, device?, stale?, busy?, last_error?, register_delay_seconds?}
//   device {name, online, seen_seconds_ago, accepting} adds a paired device; stale {conversation_id}
//   adds a remote task that waited too long, as a `relay_stale` card in that chat; busy makes runs
//   answer "busy"; last_error sets what the account side reports ("offline", "not_ready", ...).
#include <glib.h>
#include <unistd.h>

#include <chrono>
#include <ctime>

#include "handlers/common.hpp"
#include "handlers/index.hpp"

namespace korvi_api::handlers {

namespace {

// Keeps each user's relay state as one JSON object in the settings store and answers questions
// about it. Handlers take a copy through state_of, and those that change it write the whole object
// back through save, so an early return leaves the stored relay state as it was. Pairing needs no
// timer, since registered compares the clock with the moment of turning on whenever it is asked.
// control_relay plants the waiting tasks that relay_run_stale later starts and relay_stop_all
// drops.
constexpr const char* kKey = "relay";
constexpr const char* kThisComputer = "this-computer";
constexpr size_t kNameMax = 60;

// gethostname may leave a cut-off name without its ending zero, so the buffer starts zeroed and
// the call gets one byte less than its size. A failure or an empty name gives a fixed text, so the
// default name is not blank.
std::string host_name() {
  char buf[256] = {};
  if (gethostname(buf, sizeof buf - 1) != 0 || !buf[0]) return "This computer";
  return buf;
}

// The fraction of a second is dropped and the time is written in UTC: 86461.9 becomes
// "1970-01-02T00:01:01Z".
std::string iso_at(double seconds) {
  std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

// The defaults apply only when no object is stored. A stored one comes back as it is, with no
// missing fields filled in, so registered and status_of read through value() with a fallback.
json state_of(App& app, const std::string& user) {
  auto s = app.store->setting(user, kKey);
  if (s && s->is_object()) return *s;
  return {{"enabled", false},       {"name", host_name()},         {"intro_seen", false}, {"stay_reachable", false},
          {"sent_this_week", 0},    {"refused_this_week", 0},      {"enabled_at", 0.0},   {"removed", false},
          {"last_error", nullptr},  {"register_delay_seconds", 2.0}, {"busy", false},
          {"devices", json::array()}, {"stale", json::array()}};
}

// With enabled_at 100.0 and a delay of 2.0 this turns true at 102.0. It is worked out on each call
// and not stored, so a changed delay takes effect at once.
bool registered(const json& s) {
  return s.value("enabled", false) && !s.value("removed", false) &&
         now_seconds() - s.value("enabled_at", 0.0) >= s.value("register_delay_seconds", 2.0);
}

json status_of(const json& s) {
  // A removal outranks any stored error. The stored one is shown only while the relay is on, so a
  // stored "offline" reads as null once the user turns it off.
  json last_error = nullptr;
  if (s.value("removed", false))
    last_error = "removed";
  else if (s.value("enabled", false) && s.contains("last_error") && s["last_error"].is_string())
    last_error = s["last_error"];
  return {{"enabled", s.value("enabled", false)},
          {"name", s.value("name", std::string())},
          {"registered", registered(s)},
          {"last_error", last_error},
          {"intro_seen", s.value("intro_seen", false)},
          {"sent_this_week", s.value("sent_this_week", 0)},
          {"refused_this_week", s.value("refused_this_week", 0)},
          {"stay_reachable", s.value("stay_reachable", false)}};
}

// Returns nothing on success and the finished error reply on failure, so a caller can pass that
// reply straight on.
std::optional<Reply> save(App& app, const std::string& user, const json& state) {
  if (!app.store->put_setting(user, kKey, state)) return store_failed();
  return std::nullopt;
}

}  // namespace

KORVI_HANDLER(relay_status)(App& app, Request& req) { return ok_json(status_of(state_of(app, uid(req)))); }

KORVI_HANDLER(relay_devices)(App& app, Request& req) {
  json s = state_of(app, uid(req));
  json devices = json::array();
  // This computer is added to the reply on the fly and comes first. It is not kept in the stored
  // "devices" list, which is why relay_revoke treats it apart.
  if (registered(s))
    devices.push_back({{"id", kThisComputer}, {"name", s["name"]}, {"online", true}, {"last_seen_at", now_iso()},
                       {"accepting", true}});
  for (const auto& d : s["devices"]) devices.push_back(d);
  return ok_json({{"devices", devices}});
}

KORVI_HANDLER(relay_settings)(App& app, Request& req) {
  KORVI_BODY(body, req);
  FieldCheck check(body);
  auto enabled = check.boolean("enabled");
  auto name = check.str("name");
  auto stay = check.boolean("stay_reachable");
  if (!check.ok()) return check.reply();
  json s = state_of(app, uid(req));
  if (name) {
    // For "  Desk " first is 2 and last is 5, which gives 4 characters. An all-blank name has no
    // first position, and substr would throw on it, so that case becomes an empty string.
    auto first = name->find_first_not_of(" \t\r\n");
    auto last = name->find_last_not_of(" \t\r\n");
    std::string trimmed = first == std::string::npos ? "" : name->substr(first, last - first + 1);
    if (trimmed.empty()) return error_reply(422, "Give this computer a name.");
    // The limit is in characters as the user counts them, not in bytes of UTF-8.
    if (g_utf8_strlen(trimmed.c_str(), -1) > static_cast<glong>(kNameMax))
      return error_reply(422, "That name is too long (60 characters at most).");
    s["name"] = trimmed;
  }
  if (stay) s["stay_reachable"] = *stay;
  // A field left out of the request keeps its stored value. The old "enabled" has to be read here,
  // before it is overwritten below, to tell a real switch-on from a repeated one.
  if (enabled) {
    // Turning on again after a removal pairs anew.
    if (*enabled && (!s.value("enabled", false) || s.value("removed", false))) {
      // Restarts the pairing delay. Sending enabled=true while already on skips this, so a paired
      // computer stays registered.
      s["enabled_at"] = now_seconds();
      s["removed"] = false;
    }
    // Set on turning on and left alone on turning off, so the intro counts as seen from then on.
    if (*enabled) s["intro_seen"] = true;
    s["enabled"] = *enabled;
  }
  if (auto bad = save(app, uid(req), s)) return *bad;
  return ok_json(status_of(s));
}

// Paired devices, counters and the removed mark stay; only the switch and the waiting tasks
// change.
KORVI_HANDLER(relay_stop_all)(App& app, Request& req) {
  json s = state_of(app, uid(req));
  s["enabled"] = false;
  s["stale"] = json::array();  // anything waiting is cancelled
  if (auto bad = save(app, uid(req), s)) return *bad;
  return ok_json(status_of(s));
}

KORVI_HANDLER(relay_revoke)(App& app, Request& req) {
  json s = state_of(app, uid(req));
  const std::string id = req.param("device");
  if (id == kThisComputer && registered(s)) {
    // Only the mark is set and "enabled" stays true. registered is false from here on, so revoking
    // this computer again falls to the list below, which normally doesn't hold it.
    s["removed"] = true;
  } else {
    json kept = json::array();
    for (const auto& d : s["devices"])
      if (text_of(d, "id") != id) kept.push_back(d);
    // An equal size means no entry had this id, so nothing is saved.
    if (kept.size() == s["devices"].size()) return error_reply(404, "That device isn't paired any more.");
    s["devices"] = kept;
  }
  if (auto bad = save(app, uid(req), s)) return *bad;
  return ok_json({{"ok", true}});
}

KORVI_HANDLER(relay_run_stale)(App& app, Request& req) {
  KORVI_BODY(body, req);
  FieldCheck check(body);
  auto task = check.str("task_id", true);
  auto conversation = check.str("conversation_id", true);
  auto message = check.str("message_id", true);
  if (!check.ok()) return check.reply();
  json s = state_of(app, uid(req));
  // Off and busy are answered before the task is looked up, and neither touches the list, so a
  // task still waiting can be started later.
  if (!s.value("enabled", false)) return ok_json({{"result", "off"}});
  if (s.value("busy", false)) return ok_json({{"result", "busy"}});
  json kept = json::array();
  bool found = false;
  for (const auto& t : s["stale"]) {
    // All three ids must match; a task id paired with another chat or message counts as gone.
    if (text_of(t, "task_id") == *task && text_of(t, "conversation_id") == *conversation &&
        text_of(t, "message_id") == *message)
      found = true;
    else
      kept.push_back(t);
  }
  if (!found) return ok_json({{"result", "gone"}});
  // The started task leaves the list in the same save that raises the counter, so a second request
  // for it gets "gone".
  s["stale"] = kept;
  s["sent_this_week"] = s.value("sent_this_week", 0) + 1;
  if (auto bad = save(app, uid(req), s)) return *bad;
  return ok_json({{"result", "started"}});
}

KORVI_HANDLER(control_relay)(App& app, Request& req) {
  KORVI_BODY(body, req);
  User user;
  if (auto bad = control_user(app, body, user)) return *bad;
  json s = state_of(app, user.id);
  json reply = json::object();
  if (body.contains("busy") && body["busy"].is_boolean()) s["busy"] = body["busy"];
  // Unlike the fields around it, a value of the wrong type is not ignored here: anything but a
  // string clears the error.
  if (body.contains("last_error")) s["last_error"] = body["last_error"].is_string() ? body["last_error"] : json(nullptr);
  if (body.contains("register_delay_seconds") && body["register_delay_seconds"].is_number())
    s["register_delay_seconds"] = body["register_delay_seconds"];
  if (body.contains("device") && body["device"].is_object()) {
    const json& d = body["device"];
    json device = {{"id", new_id("dev")},
                   {"name", d.value("name", std::string("Phone"))},
                   {"online", d.value("online", false)},
                   {"accepting", d.value("accepting", true)},
                   {"last_seen_at", nullptr}};
    // Without a number of seconds the device keeps a null last_seen_at. At clock time 1000, 60
    // seconds ago gives 940, or "1970-01-01T00:15:40Z".
    if (d.contains("seen_seconds_ago") && d["seen_seconds_ago"].is_number())
      device["last_seen_at"] = iso_at(now_seconds() - d["seen_seconds_ago"].get<double>());
    s["devices"].push_back(device);
    reply["device"] = device;
  }
  if (body.contains("stale") && body["stale"].is_object()) {
    const std::string conversation = text_of(body["stale"], "conversation_id");
    json card = {{"type", "relay_stale"}, {"task_id", new_id("rtask")}, {"conversation_id", conversation}};
    auto msg = add_assistant_message(app, user.id, conversation,
                                     "A task you sent from your phone waited too long, so it didn't run.",
                                     json::array({card}));
    if (!msg) return store_failed();
    // The card names its own message, so the id is known only once the message is.
    card["message_id"] = text_of(*msg, "id");
    (*msg)["cards"] = json::array({card});
    if (!app.store->put("message", user.id, card["message_id"], conversation, *msg)) return store_failed();
    // Holds the same three ids as the card, since relay_run_stale compares exactly these.
    s["stale"].push_back({{"task_id", card["task_id"]}, {"conversation_id", conversation}, {"message_id", card["message_id"]}});
    reply["card"] = card;
  }
  if (auto bad = save(app, user.id, s)) return *bad;
  reply["status"] = status_of(s);
  return ok_json(reply);
}

}  // namespace korvi_api::handlers
