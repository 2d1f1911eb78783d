#pragma once
// The stand-in's fake home devices of one account: a Hue bridge and the lights, scenes and routine
// behind it. Pairing (home connections) and home control both go through here, so the lights exist
// exactly while a bridge is paired.
#include <optional>
#include <string>

#include "app.hpp"

namespace korvi_api::handlers::home_devices {

// Marks the user's Hue bridge paired under `bridge_id`; the first pairing seeds the bridge's lights
// and scenes. False when it could not be stored.
bool pair_hue_bridge(App& app, const std::string& user, const std::string& bridge_id);

// Forgets the user's bridge together with its lights, scenes and routine. False when it could not
// be stored.
bool unpair_hue_bridge(App& app, const std::string& user);

// The id of the user's paired bridge, or none.
std::optional<std::string> paired_hue_bridge(App& app, const std::string& user);

// The whole device record (bridge, lights, scenes, routine, test switches) and its store; for the
// home control handlers.
json devices_of(App& app, const std::string& user);
bool save_devices(App& app, const std::string& user, const json& devices);

// Words and values the home handlers share.
constexpr double kSecondsPerLight = 0.4;  // how long the fake bridge takes per light of a scene
std::string iso_now();
// "on 80%", "off" or "unknown", from a light's state.
std::string light_summary(const json& state);
bool is_hex(const std::string& s);  // "#" and six hexadecimal digits
std::string lower(std::string s);
// The colour a white bulb shows at `kelvin`, as "#rrggbb".
std::string kelvin_hex(int kelvin);
// {scenes, saved_scenes, routine} of the home view.
json scenes_part(const json& devices);

}  // namespace korvi_api::handlers::home_devices
