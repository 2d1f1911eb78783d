// Scenes of the fake Hue bridge: looks saved on this computer (a snapshot of every light that can be
// reached), the bridge's own scenes, and the morning routine that turns a saved scene on by itself.
#include <algorithm>

#include "handlers/common.hpp"
#include "connectors/home/home_devices.hpp"
#include "handlers/index.hpp"
#include "text_scan.hpp"

namespace korvi_api::handlers {

namespace {

using home_devices::devices_of;
using home_devices::save_devices;

constexpr size_t kNameMax = 60;

// "lights" counts the whole snapshot, while swatches hold a colour only for lights that were on.
// Straight after seeding, a snapshot has four lights, of which the sofa lamp and the ceiling are
// lit, so the result is 4 lights and two swatches.
json public_scene(const json& s) {
  json swatches = json::array();
  for (const auto& l : s["snapshot"])
    if (l["state"].value("on", false)) swatches.push_back(l["state"].value("hex", std::string("#ffffff")));
  return {{"id", s["id"]}, {"name", s["name"]}, {"lights", s["snapshot"].size()}, {"swatches", swatches}};
}

// Groups are left out because their lights are saved one by one. A light without a "reachable"
// value counts as reachable. The result is empty when nothing qualifies, which callers must check
// before storing it.
json snapshot_of(const json& d) {
  json snap = json::array();
  for (const auto& l : d["lights"])
    if (l.value("kind", std::string()) == "light" && l["state"].value("reachable", true))
      snap.push_back({{"id", l["id"]}, {"state", l["state"]}});
  return snap;
}

// The pointer leads into d itself, so a change made through it is stored when d is saved. It holds
// only while d lives and its saved_scenes list is neither resized nor replaced.
json* find_scene(json& d, const std::string& id) {
  for (auto& s : d["saved_scenes"])
    if (s.value("id", std::string()) == id) return &s;
  return nullptr;
}

Reply unknown_scene() { return error_reply(404, "That scene isn't saved any more. Refresh the home."); }

// The trimmed name, or the 422 reply.
std::optional<Reply> scene_name(const json& body, std::string& name) {
  // A missing or non-string name becomes empty and gets the same refusal as a blank one.
  name = body.contains("name") && body["name"].is_string() ? body["name"].get<std::string>() : "";
  const auto first = name.find_first_not_of(" \t\r\n");
  // The no-match case must be caught first, because substr from npos would throw. For "  Movie "
  // the first letter is at 2 and the last at 6, so five characters are taken.
  name = first == std::string::npos ? "" : name.substr(first, name.find_last_not_of(" \t\r\n") - first + 1);
  if (name.empty()) return error_reply(422, "Give the scene a name.");
  if (name.size() > kNameMax) return error_reply(422, "Keep the scene's name to 60 characters.");
  return std::nullopt;
}

// The bridge takes a moment per light, which the progress read reports meanwhile.
void start_change(json& d, size_t lights) {
  // A change of no light or one light leaves no progress entry.
  if (lights < 2) return;
  if (!d.contains("changes") || !d["changes"].is_array()) d["changes"] = json::array();
  json kept = json::array();
  // Drops the entries whose time is over, so the list cannot grow without end. An entry lasts its
  // light count times kSecondsPerLight: four lights stay listed for 1.6 seconds. Unfinished ones
  // are kept beside the new one.
  for (const auto& c : d["changes"])
    if (now_seconds() - c.value("started_at", 0.0) < c.value("total", 0) * home_devices::kSecondsPerLight) kept.push_back(c);
  kept.push_back({{"total", lights}, {"started_at", now_seconds()}});
  d["changes"] = kept;
}

const char* kSunriseOff = "Stopped the sunrise. The lights stay as they are.";

}  // namespace

namespace home_devices {

// Turns the stored record into what the page sees. Snapshots shrink to a count and swatches, and a
// missing list becomes an empty one.
json scenes_part(const json& d) {
  json saved = json::array();
  for (const auto& s : d.value("saved_scenes", json::array())) saved.push_back(public_scene(s));
  json routine = nullptr;
  if (d.contains("routine") && d["routine"].is_object()) {
    routine = d["routine"];
    // The scene's name is looked up at each read, so a rename shows at once. It stays null when
    // the routine's scene is no longer saved.
    routine["scene"] = nullptr;
    for (const auto& s : d.value("saved_scenes", json::array()))
      if (s["id"] == d["routine"]["scene_id"]) routine["scene"] = s["name"];
    routine.erase("scene_id");
  }
  return {{"scenes", d.value("hue_scenes", json::array())}, {"saved_scenes", saved}, {"routine", routine}};
}

}  // namespace home_devices

KORVI_HANDLER(home_scenes)(App& app, Request& req) {
  json part = home_devices::scenes_part(devices_of(app, uid(req)));
  return ok_json({{"saved_scenes", part["saved_scenes"]}, {"scenes", part["scenes"]}});
}

KORVI_HANDLER(save_home_scene)(App& app, Request& req) {
  KORVI_BODY(body, req);
  std::string name;
  // The name is checked before the record is read, so a bad request touches nothing.
  if (auto bad = scene_name(body, name)) return *bad;
  json d = devices_of(app, uid(req));
  json snap = snapshot_of(d);
  if (snap.empty()) return error_reply(409, "No light can be reached right now, so there is nothing to save.");
  json scene = {{"id", new_id("scene")}, {"name", name}, {"snapshot", snap}};
  // The list takes a copy, which leaves "scene" usable for the reply.
  d["saved_scenes"].push_back(scene);
  if (!save_devices(app, uid(req), d)) return store_failed();
  return ok_json({{"scene", public_scene(scene)}});
}

KORVI_HANDLER(rename_home_scene)(App& app, Request& req) {
  KORVI_BODY(body, req);
  std::string name;
  if (auto bad = scene_name(body, name)) return *bad;
  json d = devices_of(app, uid(req));
  // Only the name changes. The id stays, so a routine pointing at this scene still finds it.
  json* scene = find_scene(d, req.param("scene"));
  if (!scene) return unknown_scene();
  (*scene)["name"] = name;
  if (!save_devices(app, uid(req), d)) return store_failed();
  return ok_json({{"scene", public_scene(*scene)}});
}

KORVI_HANDLER(update_home_scene)(App& app, Request& req) {
  json d = devices_of(app, uid(req));
  json* scene = find_scene(d, req.param("scene"));
  if (!scene) return unknown_scene();
  // Takes the lights as they are now. Id and name stay, and when no light can be reached the old
  // snapshot is kept instead of being replaced by an empty one.
  json snap = snapshot_of(d);
  if (snap.empty()) return error_reply(409, "No light can be reached right now, so the scene stays as it was.");
  (*scene)["snapshot"] = snap;
  if (!save_devices(app, uid(req), d)) return store_failed();
  return ok_json({{"scene", public_scene(*scene)}});
}

KORVI_HANDLER(delete_home_scene)(App& app, Request& req) {
  // Only the exact value "true" confirms; a missing parameter counts as a refusal.
  if (req.query_one("confirmed").value_or("") != "true")
    return error_reply(409, "Deleting a saved scene needs your confirmation.");
  json d = devices_of(app, uid(req));
  auto& list = d["saved_scenes"];
  auto it = std::find_if(list.begin(), list.end(), [&](const json& s) { return s["id"] == req.param("scene"); });
  if (it == list.end()) return unknown_scene();
  // A routine that uses this scene is not touched; scenes_part then shows its scene as null.
  list.erase(it);
  if (!save_devices(app, uid(req), d)) return store_failed();
  return no_content();
}

KORVI_HANDLER(apply_home_scene)(App& app, Request& req) {
  json d = devices_of(app, uid(req));
  json* scene = find_scene(d, req.param("scene"));
  if (!scene) return unknown_scene();
  size_t set = 0;
  // Snapshot entries are matched to today's lights by id. Lights that are gone or out of reach are
  // skipped and not counted.
  for (const auto& saved : (*scene)["snapshot"])
    for (auto& l : d["lights"])
      if (l["id"] == saved["id"] && l["state"].value("reachable", true)) {
        // Only these four values are copied, not the whole saved state, so "reachable" keeps its
        // current value.
        for (const char* k : {"on", "brightness", "hex", "kelvin"})
          if (saved["state"].contains(k)) l["state"][k] = saved["state"][k];
        l["updated_at"] = home_devices::iso_now();
        ++set;
      }
  // Recorded before the save so that the light states and the progress entry go into one write.
  start_change(d, set);
  if (!save_devices(app, uid(req), d)) return store_failed();
  const std::string name = (*scene)["name"];
  return ok_json({{"said", set == 0 ? "None of the lights in “" + name + "” can be reached right now."
                                    : "Turned on “" + name + "” (" + std::to_string(set) + (set == 1 ? " light)." : " lights).")}});
}

KORVI_HANDLER(apply_hue_scene)(App& app, Request& req) {
  json d = devices_of(app, uid(req));
  // This reference and the iterator below point into d. They stay valid because the code that
  // follows changes only the lights and the changes list.
  const auto& scenes = d["hue_scenes"];
  auto it = std::find_if(scenes.begin(), scenes.end(), [&](const json& s) { return s["id"] == req.param("scene"); });
  if (it == scenes.end()) return error_reply(404, "The Hue Bridge no longer has that scene. Refresh the home.");
  const std::string area = it->value("area", std::string());
  size_t set = 0;
  // Switches on the reachable lights of the scene's room and leaves brightness and colour alone.
  // On the seeded home, "Nightlight" sets two lights, Bedside and Fan plug.
  for (auto& l : d["lights"])
    if (l.value("kind", std::string()) == "light" && l.value("room", std::string()) == area && l["state"].value("reachable", true)) {
      l["state"]["on"] = true;
      l["updated_at"] = home_devices::iso_now();
      ++set;
    }
  start_change(d, set);
  if (!save_devices(app, uid(req), d)) return store_failed();
  return ok_json({{"said", "Turned on “" + it->value("name", std::string()) + "” in the " + (area.empty() ? "home" : area) + "."}});
}

KORVI_HANDLER(home_routine)(App& app, Request& req) {
  return ok_json({{"routine", home_devices::scenes_part(devices_of(app, uid(req)))["routine"]}});
}

// Replaces the routine as a whole. Even if the previous one was enabled, the new one starts
// disabled and without a last status.
KORVI_HANDLER(set_home_routine)(App& app, Request& req) {
  KORVI_BODY(body, req);
  FieldCheck check(body);
  const std::string scene = check.str("scene").value_or("");
  const std::string time = check.str("time").value_or("");
  const std::string days = check.str("days").value_or("");
  if (!check.ok()) return check.reply();
  json d = devices_of(app, uid(req));
  if (!find_scene(d, scene)) return error_reply(422, "Choose one of your saved scenes.");
  if (!text_scan::clock_time(time)) return error_reply(422, "The time is hours and minutes, like 07:00.");
  if (days != "weekdays" && days != "daily") return error_reply(422, "days is weekdays or daily");
  json sunrise = body.value("sunrise_minutes", json(nullptr));
  // The type is tested before get<int>, which would throw on text. Both ends of the range are
  // allowed.
  if (!sunrise.is_null() && (!sunrise.is_number_integer() || sunrise.get<int>() < 0 || sunrise.get<int>() > 60))
    return error_reply(422, "The sunrise lasts 0 to 60 minutes.");
  // Zero minutes and no value mean the same, so only null is stored for "no sunrise".
  if (!sunrise.is_null() && sunrise.get<int>() == 0) sunrise = nullptr;
  // Korvi turns lights on by itself only once the user has approved it in Scheduled.
  d["routine"] = {{"scene_id", scene},          {"time", time},
                  {"freq", days},               {"days", days == "daily" ? "every day" : "on weekdays"},
                  {"sunrise_minutes", sunrise}, {"skip_when_away", body.value("skip_when_away", true)},
                  {"enabled", false},           {"last_status", nullptr}};
  if (!save_devices(app, uid(req), d)) return store_failed();
  return ok_json({{"routine", home_devices::scenes_part(d)["routine"]}});
}

KORVI_HANDLER(remove_home_routine)(App& app, Request& req) {
  json d = devices_of(app, uid(req));
  // Works without a routine too, and leaves the saved scenes alone.
  d["routine"] = nullptr;
  if (!save_devices(app, uid(req), d)) return store_failed();
  return no_content();
}

KORVI_HANDLER(stop_sunrise)(App& app, Request& req) {
  json d = devices_of(app, uid(req));
  if (!d["routine"].is_object()) return ok_json({{"said", "There is no morning routine, so no sunrise is running."}});
  // Ends every change in progress, including one begun by applying a scene. The lights' own states
  // are not touched, and without a routine nothing is written at all.
  d["changes"] = json::array();
  if (!save_devices(app, uid(req), d)) return store_failed();
  return ok_json({{"said", kSunriseOff}});
}

}  // namespace korvi_api::handlers
