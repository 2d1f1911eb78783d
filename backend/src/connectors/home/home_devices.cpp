/*
 * Keeps one JSON record per user under a single setting key and supplies the small formatters that
 * go with it. A change follows one path: devices_of reads a copy, the caller edits it, and
 * save_devices writes the whole record back, so an edit that is not saved is lost. Pairing fills
 * the light and scene lists and unpairing empties them; a string in bridge_id is what marks a user
 * as paired.
 */
#include "connectors/home/home_devices.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace korvi_api::handlers::home_devices {

namespace {

constexpr const char* kKey = "home_devices";

json light(const char* id, const char* name, const char* room, bool on, int brightness, const char* hex, int kelvin,
           json caps) {
  return {{"id", id},
          {"name", name},
          {"room", room},
          {"kind", "light"},
          {"platform_label", "Hue Bridge"},
          {"updated_at", iso_now()},
          {"toggle", true},
          {"state", {{"on", on}, {"brightness", brightness}, {"hex", hex}, {"kelvin", kelvin}, {"reachable", true}}},
          {"caps", std::move(caps)}};
}

json colour_caps() {
  return {{"color", true}, {"warmth", true}, {"dimmable", true}, {"kelvin_min", 2000}, {"kelvin_max", 6500},
          {"kind", "extended_color"}};
}

// What a freshly paired bridge reports: a colour room, a bedroom of simpler bulbs and a porch light
// that is switched off at the wall.
json seeded_lights() {
  json lights = json::array();
  lights.push_back(light("hue:1", "Sofa lamp", "Living room", true, 80, "#ffb46b", 2700, colour_caps()));
  lights.push_back(light("hue:2", "Ceiling", "Living room", true, 60, "#ffd6aa", 3500,
                         {{"color", false}, {"warmth", true}, {"dimmable", true}, {"kelvin_min", 2200},
                          {"kelvin_max", 6500}, {"kind", "white_ambiance"}}));
  // Built like a single light and then relabelled. Because its kind becomes "light_group", code
  // that picks kind "light", such as snapshots and bridge scenes, passes over it and does not
  // count the room twice.
  json group = light("hue:group:1", "Living room", "Living room", true, 70, "#ffc48a", 3000, colour_caps());
  group["kind"] = "light_group";
  group["members"] = json::array({{{"kind", "extended_color"}}, {{"kind", "white_ambiance"}}});
  lights.push_back(group);
  lights.push_back(light("hue:3", "Bedside", "Bedroom", false, 40, "#ffffff", 2700,
                         {{"color", false}, {"warmth", false}, {"dimmable", true}, {"kind", "white"}}));
  lights.push_back(light("hue:4", "Fan plug", "Bedroom", false, 100, "#ffffff", 2700,
                         {{"color", false}, {"warmth", false}, {"dimmable", false}, {"kind", "on_off"}}));
  json porch = light("hue:5", "Porch", "Hallway", false, 100, "#ffffff", 2700, colour_caps());
  porch["state"]["reachable"] = false;
  lights.push_back(porch);
  return lights;
}

json seeded_hue_scenes() {
  return json::array({{{"id", "hs-1"}, {"name", "Relax"}, {"area", "Living room"}},
                      {{"id", "hs-2"}, {"name", "Concentrate"}, {"area", "Living room"}},
                      {{"id", "hs-3"}, {"name", "Nightlight"}, {"area", "Bedroom"}}});
}

}  // namespace

std::string iso_now() {
  // The clock is cut to whole seconds and broken down as UTC, which is what makes the literal Z at
  // the end of the format true.
  std::time_t t = static_cast<std::time_t>(now_seconds());
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

std::string light_summary(const json& state) {
  // A missing or non-boolean "on" gives "unknown" before get<bool> could throw. Brightness is
  // looked at only for a lit light and is rounded, so 79.6 reads "on 80%".
  if (!state.contains("on") || !state["on"].is_boolean()) return "unknown";
  if (!state["on"].get<bool>()) return "off";
  if (state.contains("brightness") && state["brightness"].is_number())
    return "on " + std::to_string(static_cast<int>(std::lround(state["brightness"].get<double>()))) + "%";
  return "on";
}

bool is_hex(const std::string& s) {
  // The size test comes first, so s[0] and begin() + 1 are valid even for an empty string.
  return s.size() == 7 && s[0] == '#' &&
         std::all_of(s.begin() + 1, s.end(), [](unsigned char c) { return std::isxdigit(c) != 0; });
}

std::string lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The usual curve fit of a black body's colour by temperature.
std::string kelvin_hex(int kelvin) {
  // The fit works in hundreds of kelvin, and its branches keep the arguments of log and pow
  // positive. For 1000 K, t is 10: red is 255, green comes to about 67.9 and blue is 0, giving
  // "#ff4400".
  const double t = std::clamp(kelvin, 1000, 40000) / 100.0;
  const double r = t <= 66 ? 255 : 329.698727446 * std::pow(t - 60, -0.1332047592);
  const double g = t <= 66 ? 99.4708025861 * std::log(t) - 161.1195681661 : 288.1221695283 * std::pow(t - 60, -0.0755148492);
  const double b = t >= 66 ? 255 : t <= 19 ? 0 : 138.5177312231 * std::log(t - 10) - 305.0447927307;
  // Exactly "#", six digits and the terminator. ch clamps each channel to 0..255, so none can need
  // a third digit.
  char buf[8];
  auto ch = [](double v) { return static_cast<int>(std::lround(std::clamp(v, 0.0, 255.0))); };
  std::snprintf(buf, sizeof buf, "#%02x%02x%02x", ch(r), ch(g), ch(b));
  return buf;
}

json devices_of(App& app, const std::string& user) {
  auto s = app.store->setting(user, kKey);
  // Anything stored that is not an object counts as no record. The default below is not written
  // until a caller saves it.
  if (s && s->is_object()) return *s;
  return {{"bridge_id", nullptr},          {"lights", json::array()}, {"hue_scenes", json::array()},
          {"saved_scenes", json::array()}, {"routine", nullptr},      {"changes", json::array()}};
}

bool save_devices(App& app, const std::string& user, const json& devices) {
  return app.store->put_setting(user, kKey, devices);
}

bool pair_hue_bridge(App& app, const std::string& user, const std::string& bridge_id) {
  json d = devices_of(app, user);
  // Seeds only when there is no bridge id or no lights. Pairing again otherwise changes just the
  // id and keeps light states and saved scenes.
  if (!d["bridge_id"].is_string() || d["lights"].empty()) {
    d["lights"] = seeded_lights();
    d["hue_scenes"] = seeded_hue_scenes();
  }
  d["bridge_id"] = bridge_id;
  return save_devices(app, user, d);
}

bool unpair_hue_bridge(App& app, const std::string& user) {
  json d = devices_of(app, user);
  // The record is reset and not deleted, so keys other than these six survive. Saved scenes go
  // too, since their snapshots refer to the removed lights by id.
  d["bridge_id"] = nullptr;
  d["lights"] = json::array();
  d["hue_scenes"] = json::array();
  d["saved_scenes"] = json::array();
  d["routine"] = nullptr;
  d["changes"] = json::array();
  return save_devices(app, user, d);
}

std::optional<std::string> paired_hue_bridge(App& app, const std::string& user) {
  json d = devices_of(app, user);
  if (d["bridge_id"].is_string()) return d["bridge_id"].get<std::string>();
  return std::nullopt;
}

}  // namespace korvi_api::handlers::home_devices
