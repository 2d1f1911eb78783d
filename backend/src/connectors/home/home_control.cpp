// Home control: the home view with rooms of lights, switching and colouring them, and the progress
// while lights change. The lights are the stand-in's fake Hue bridge (home_devices); scenes and the
// morning routine live in home_scenes.cpp.
//
// POST /__control/home-devices {email, pair_bridge?, colour_reply_delays?, thermostats?, security?,
//                               hue_scenes?, progress?}
//   pair_bridge (an id) pairs the bridge at once; colour_reply_delays [ms, ...] holds the next colour
//   replies back that long, one delay per reply in order, so [600, 0] lets the second reply overtake
//   the first; thermostats and security list those devices; hue_scenes (a count) fills the bridge
//   with that many scenes; progress [{done, total}] fixes what the progress read reports.
#include <algorithm>
#include <cmath>

#include "handlers/common.hpp"
#include "connectors/home/home_connections.hpp"
#include "connectors/home/home_devices.hpp"
#include "handlers/index.hpp"
#include "work/timer.hpp"

namespace korvi_api::handlers {

namespace {

using home_devices::devices_of;
using home_devices::save_devices;

// The kind here is white or color and only sorts the swatches; it is not the kind that home_colour
// accepts. White swatches also carry a kelvin value.
json swatches() {
  return json::array({{{"id", "warm"}, {"label", "Warm white"}, {"hex", "#ffb46b"}, {"kind", "white"}, {"kelvin", 2700}},
                      {{"id", "daylight"}, {"label", "Daylight"}, {"hex", "#f4f4ff"}, {"kind", "white"}, {"kelvin", 5000}},
                      {{"id", "red"}, {"label", "Red"}, {"hex", "#ff3b30"}, {"kind", "color"}},
                      {{"id", "orange"}, {"label", "Orange"}, {"hex", "#ff9500"}, {"kind", "color"}},
                      {{"id", "green"}, {"label", "Green"}, {"hex", "#34c759"}, {"kind", "color"}},
                      {{"id", "blue"}, {"label", "Blue"}, {"hex", "#007aff"}, {"kind", "color"}},
                      {{"id", "purple"}, {"label", "Purple"}, {"hex", "#af52de"}, {"kind", "color"}}});
}

// What a device shows: the stored light without the stand-in's own fields, with its state words and,
// for a room's group, the colours of the lights it holds.
json public_device(const json& d, const json& lights) {
  // Works on a copy, so the fields erased below stay in the stored device, where switching and
  // colouring still need them.
  json out = d;
  out.erase("room");
  out["summary"] = home_devices::light_summary(d["state"]);
  if (d.value("kind", std::string()) == "light_group") {
    json preview = json::array();
    // Only single lights of the same room that are on add a colour, so a group never counts itself
    // and a dark room gives an empty preview.
    for (const auto& l : lights)
      if (l.value("kind", std::string()) == "light" && l.value("room", std::string()) == d.value("room", std::string()) &&
          l["state"].value("on", false))
        preview.push_back(l["state"].value("hex", std::string("#ffffff")));
    out["state"]["preview"] = preview;
    out["state"]["members"] = d.value("members", json::array());
  }
  out["state"]["caps"] = d["caps"];
  out.erase("caps");
  out.erase("members");
  return out;
}

// Rooms appear in the order in which their first light is stored, and devices keep their order
// within a room. Lights without a room are gathered under Other.
json rooms_of(const json& d) {
  json rooms = json::array();
  for (const auto& l : d["lights"]) {
    const std::string room = l.value("room", std::string("Other"));
    auto it = std::find_if(rooms.begin(), rooms.end(), [&](const json& r) { return r["name"] == room; });
    if (it == rooms.end()) {
      rooms.push_back({{"name", room}, {"devices", json::array()}});
      // push_back can move the array's elements and leave the old iterator invalid, so it is taken
      // again from the end.
      it = rooms.end() - 1;
    }
    (*it)["devices"].push_back(public_device(l, d["lights"]));
  }
  return rooms;
}

// Progress is worked out from the clock at each read and nothing is counted in the store. A list
// fixed by test control is returned as it is and hides the real changes.
json progress_of(json& d) {
  json out = json::array();
  if (d.contains("progress_fixed") && d["progress_fixed"].is_array()) return d["progress_fixed"];
  for (const auto& c : d.value("changes", json::array())) {
    const int total = c.value("total", 0);
    const double elapsed = now_seconds() - c.value("started_at", 0.0);
    // With a total of 4, two and a half times kSecondsPerLight gives 2 done. From four times on,
    // done equals the total and the change is left out of the answer.
    const int done = std::min(total, static_cast<int>(elapsed / home_devices::kSecondsPerLight));
    if (done < total) out.push_back({{"done", done}, {"total", total}});
  }
  return out;
}

// The pointer leads into d, so edits through it are part of what save_devices later writes. It
// must not be used after d["lights"] has gained or lost elements.
json* find_light(json& d, const std::string& id) {
  for (auto& l : d["lights"])
    if (l.value("id", std::string()) == id) return &l;
  return nullptr;
}

Reply unknown_device() { return error_reply(404, "That device isn't on your home any more. Refresh the home."); }

// Sets `on` for a light, or for a room's group and every light of its room that can be reached.
void switch_light(json& d, json& light, bool on) {
  light["state"]["on"] = on;
  light["updated_at"] = home_devices::iso_now();
  // A single light ends here; the on state of its room's group is not worked out again from its
  // members.
  if (light.value("kind", std::string()) != "light_group") return;
  // Lights that can't be reached keep their state and their time, so after switching a group some
  // members may differ from it.
  for (auto& l : d["lights"])
    if (l.value("room", std::string()) == light.value("room", std::string()) && l["state"].value("reachable", true)) {
      l["state"]["on"] = on;
      l["updated_at"] = light["updated_at"];
    }
}

// Outcome of one colour request: said is filled when ok is true, reason when it is false.
struct ColourChange {
  bool ok = false;
  std::string said;
  std::string reason;
};

// Uses the same limits as the clamp in apply_colour, so the range named in the sentence is the one
// applied. A lamp listing 1800 to 7000 is shown as 2000–6500 K.
std::string kelvin_range(const json& caps) {
  return std::to_string(std::max(2000, caps.value("kelvin_min", 2000))) + "–" +
         std::to_string(std::min(6500, caps.value("kelvin_max", 6500))) + " K";
}

// Expects kind and value to have passed check_colour: get would throw on a wrong type, and every
// kind other than color and color_temp is handled as brightness. A refusal returns before the
// state is touched, and each successful change also switches the light on.
ColourChange apply_colour(json& light, const std::string& kind, const json& value) {
  const json& caps = light["caps"];
  const std::string name = light.value("name", std::string("light"));
  json& st = light["state"];
  if (!st.value("reachable", true))
    return {false, "", "The " + name + " can't be reached. It may be switched off at the wall."};
  if (kind == "color") {
    if (!caps.value("color", false)) return {false, "", "The " + name + " can't change color."};
    st["hex"] = home_devices::lower(value.get<std::string>());
    st["on"] = true;
    return {true, "Set the " + name + " to " + st["hex"].get<std::string>() + ".", ""};
  }
  if (kind == "color_temp") {
    if (!caps.value("warmth", false)) return {false, "", "The " + name + " has no warmth setting."};
    const int lo = std::max(2000, caps.value("kelvin_min", 2000)), hi = std::min(6500, caps.value("kelvin_max", 6500));
    // Out-of-range values are moved to the nearest limit instead of being refused: 1500 on a lamp
    // of 2200 to 6500 becomes 2200. The sentence reports the value actually set.
    const int k = std::clamp(static_cast<int>(std::lround(value.get<double>())), lo, hi);
    st["kelvin"] = k;
    // The hex follows the warmth because room previews are drawn from hex alone.
    st["hex"] = home_devices::kelvin_hex(k);
    st["on"] = true;
    return {true, "Set the " + name + " to " + std::to_string(k) + " K (" + kelvin_range(caps) + ").", ""};
  }
  if (!caps.value("dimmable", false)) return {false, "", "The " + name + " only switches on and off."};
  // The lowest brightness is 1, so a request for 0 leaves the light on at 1%; switching off goes
  // through toggle_home_device.
  const int b = std::clamp(static_cast<int>(std::lround(value.get<double>())), 1, 100);
  st["brightness"] = b;
  st["on"] = true;
  return {true, "Set the " + name + " to " + std::to_string(b) + "%.", ""};
}

// Returns nothing when the request is usable. It checks only form; whether the lamp can do it is
// decided in apply_colour.
std::optional<Reply> check_colour(const std::string& kind, const json& value) {
  if (kind == "color") {
    if (!value.is_string() || !home_devices::is_hex(value.get<std::string>()))
      return error_reply(422, "A color is # and six hexadecimal digits.");
  } else if (kind == "color_temp" || kind == "brightness") {
    if (!value.is_number() || !std::isfinite(value.get<double>())) return error_reply(422, "value is a number");
  } else {
    return error_reply(422, "kind is color, color_temp or brightness");
  }
  return std::nullopt;
}

// A reply held back for `ms` (test control), sent whole once the time is up.
Reply held_reply(const json& body, unsigned ms) {
  if (ms == 0) return ok_json(body);
  Reply r;
  // The text and the sink are captured by value, since the timer fires after the handler has
  // returned. The shared pointer keeps the sink alive until then.
  r.stream = [text = body.dump(), ms](std::shared_ptr<Sink> sink) {
    start_timer(ms, [sink, text] {
      // The client may have gone away during the wait, in which case there is nothing left to
      // write to.
      if (sink->closed()) return;
      sink->write(text);
      sink->end();
    });
  };
  return r;
}

// Whether the open project's chats may use the home: everyday chats may, other projects once the user
// turns it on for them (the project's choices, kept with its other links).
bool project_home_on(App& app, const std::string& user, const std::optional<std::string>& project_id) {
  // A missing, empty or unknown project counts as an everyday chat. For a known project an
  // explicit true or false in its links decides; without one, is_general does.
  if (!project_id || project_id->empty()) return true;
  auto project = find_project(app, user, *project_id);
  if (!project) return true;
  const bool general = project->value("is_general", false);
  auto links = app.store->setting(user, "project_links");
  if (!links || !links->is_object() || !links->contains(*project_id)) return general;
  const json& mine = (*links)[*project_id];
  return mine.is_object() && mine.contains("home") && mine["home"].is_boolean() ? mine["home"].get<bool>() : general;
}

}  // namespace

KORVI_HANDLER(home)(App& app, Request& req) {
  json d = devices_of(app, uid(req));
  json view = {{"project_home", {{"enabled", project_home_on(app, uid(req), req.query_one("project_id"))}}},
               {"rooms", rooms_of(d)},
               {"thermostats", d.value("thermostats", json::array())},
               {"security", d.value("security", json::array())},
               {"swatches", swatches()}};
  // update merges top-level keys and replaces any of the same name, so keys from these two parts
  // must not clash with those set above.
  view.update(home_devices::scenes_part(d));
  view.update(home_connections::home_view_part(app, uid(req)));
  return ok_json(view);
}

KORVI_HANDLER(home_progress)(App& app, Request& req) {
  json d = devices_of(app, uid(req));
  return ok_json({{"changes", progress_of(d)}});
}

KORVI_HANDLER(toggle_home_device)(App& app, Request& req) {
  json d = devices_of(app, uid(req));
  json* light = find_light(d, req.param("device"));
  if (!light) return unknown_device();
  if (!(*light)["state"].value("reachable", true))
    return error_reply(409, "The " + light->value("name", std::string("light")) +
                                " can't be reached. It may be switched off at the wall.");
  // For a group the new value is the opposite of the group's own state, not of its members: a
  // group stored as off switches all reachable lights on, even if some already were.
  switch_light(d, *light, !(*light)["state"].value("on", false));
  if (!save_devices(app, uid(req), d)) return store_failed();
  return ok_json({{"device", public_device(*light, d["lights"])}});
}

KORVI_HANDLER(home_colour)(App& app, Request& req) {
  KORVI_BODY(body, req);
  FieldCheck check(body);
  const std::string kind = check.str("kind").value_or("");
  if (!check.ok()) return check.reply();
  const json value = body.value("value", json(nullptr));
  // Checked before the device is looked up, so a malformed value answers 422 even for an unknown
  // device.
  if (auto bad = check_colour(kind, value)) return *bad;
  json d = devices_of(app, uid(req));
  json* light = find_light(d, req.param("device"));
  if (!light) return unknown_device();
  ColourChange change = apply_colour(*light, kind, value);
  if (change.ok) (*light)["updated_at"] = home_devices::iso_now();
  unsigned hold = 0;
  if (d.contains("colour_reply_delays") && d["colour_reply_delays"].is_array() && !d["colour_reply_delays"].empty()) {
    // One delay is used per reply, even when the lamp refuses the change, and held to between 0
    // and 10000 ms. With [600, 0] the first reply takes 600 and leaves [0] for the second, which
    // then goes out at once.
    hold = static_cast<unsigned>(std::clamp(d["colour_reply_delays"][0].get<double>(), 0.0, 10000.0));
    d["colour_reply_delays"].erase(0);
  }
  // Saved after a refusal too, because the used delay must be gone before the next request reads
  // the list.
  if (!save_devices(app, uid(req), d)) return store_failed();
  // A lamp that refuses still gets a normal answer with ok false and a reason, and its unchanged
  // state goes along.
  json reply = {{"ok", change.ok}, {"device", {{"id", (*light)["id"]}, {"state", public_device(*light, d["lights"])["state"]}}}};
  if (change.ok)
    reply["said"] = change.said;
  else
    reply["reason"] = change.reason;
  return held_reply(reply, hold);
}

KORVI_HANDLER(control_home_devices)(App& app, Request& req) {
  KORVI_BODY(body, req);
  User user;
  if (auto bad = control_user(app, body, user)) return *bad;
  if (body.contains("pair_bridge") && body["pair_bridge"].is_string() &&
      !home_devices::pair_hue_bridge(app, user.id, body["pair_bridge"].get<std::string>()))
    return store_failed();
  // Loaded after the pairing, so that the save at the end doesn't write back a copy taken before
  // it.
  json d = devices_of(app, user.id);
  if (body.contains("colour_reply_delays") && body["colour_reply_delays"].is_array()) {
    json delays = json::array();
    // Other values are dropped here because home_colour reads each delay as a number and would
    // throw on anything else.
    for (const auto& ms : body["colour_reply_delays"])
      if (ms.is_number()) delays.push_back(ms);
    d["colour_reply_delays"] = delays;
  }
  for (const char* list : {"thermostats", "security"})
    if (body.contains(list) && body[list].is_array()) d[list] = body[list];
  if (body.contains("hue_scenes") && body["hue_scenes"].is_number_integer()) {
    json scenes = json::array();
    const char* areas[] = {"Living room", "Bedroom", "Kitchen"};
    // Counting starts at 1, so Scene 1 is in the Bedroom, Scene 2 in the Kitchen and Scene 3 in
    // the Living room. A count of 0 or less empties the list, and more than 200 gives 200.
    for (int i = 1; i <= std::clamp(body["hue_scenes"].get<int>(), 0, 200); ++i)
      scenes.push_back({{"id", "hs-" + std::to_string(i)}, {"name", "Scene " + std::to_string(i)}, {"area", areas[i % 3]}});
    d["hue_scenes"] = scenes;
  }
  // Anything but an array, such as null, removes the fixed list, and progress_of goes back to the
  // clock.
  if (body.contains("progress")) d["progress_fixed"] = body["progress"].is_array() ? body["progress"] : json(nullptr);
  if (!save_devices(app, user.id, d)) return store_failed();
  return ok_json({{"rooms", rooms_of(d)}, {"colour_reply_delays", d.value("colour_reply_delays", json::array())}});
}

}  // namespace korvi_api::handlers
