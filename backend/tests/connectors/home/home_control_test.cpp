// Home control on the fake Hue bridge: colour, warmth and brightness changes land on the light within
// what the bulb can do, a bulb that cannot refuses with a reason, saved scenes capture and restore the
// lights with progress meanwhile, and a routine whose scene was deleted says so.
#include <gtest/gtest.h>

#include "harness.hpp"

using namespace korvi_test;

namespace {

// Reads the whole home again on each call, so it shows the stored state and not what a change
// request replied. An unknown id gives a null json, on which the state fields also read as null,
// so a comparison fails without a crash.
json light(const OneAccount& a, const std::string& id) {
  const json view = a.c.get("/v1/home").json_body();
  for (const auto& room : view["rooms"])
    for (const auto& d : room["devices"])
      if (d["id"] == id) return d;
  return nullptr;
}

// Serves all three kinds of change, not just colour: value is a hex string for "color" and a
// number for "color_temp" and "brightness". The full response is returned because some callers
// check the body and others the status.
Response colour(const OneAccount& a, const std::string& id, const std::string& kind, const json& value) {
  return a.c.send("POST", "/v1/home/devices/" + id + "/colour", {{"kind", kind}, {"value", value}});
}

}  // namespace

TEST(HomeControl, ChangesStayWithinWhatTheBulbCanDo) {
  OneAccount a;
  EXPECT_TRUE(a.c.get("/v1/home").json_body()["rooms"].empty());
  a.control("/__control/home-devices", {{"pair_bridge", "bridge-1"}});
  // The field names the state entry to look at, and after is the value it must hold once the
  // request is done, whether the change was accepted or refused.
  struct Case {
    std::string id, kind;
    json value;
    bool ok;
    std::string field;
    json after;
  };
  // Values out of range are moved to the nearest limit and still count as ok: 9000 becomes 6500,
  // 1000 becomes 2200 and brightness 0 becomes 1. The two refused rows expect the value the light
  // already had, #ffffff and 100. Hex digits come back in lower case.
  for (const Case& c : {Case{"hue:1", "color", "#00FF00", true, "hex", "#00ff00"},
                        Case{"hue:1", "color_temp", 9000, true, "kelvin", 6500},
                        Case{"hue:2", "color_temp", 1000, true, "kelvin", 2200},
                        Case{"hue:1", "brightness", 0, true, "brightness", 1},
                        Case{"hue:3", "color", "#ff0000", false, "hex", "#ffffff"},
                        Case{"hue:4", "brightness", 50, false, "brightness", 100}}) {
    json reply = colour(a, c.id, c.kind, c.value).json_body();
    EXPECT_EQ(reply["ok"], c.ok) << c.id << " " << c.kind;
    // A reason must be present exactly when the change was refused, so an accepted change that
    // carries one fails too.
    EXPECT_EQ(reply.contains("reason"), !c.ok) << c.id << " " << c.kind;
    EXPECT_EQ(reply["device"]["state"][c.field], c.after) << c.id << " " << c.kind;
    // Checks the same value through a separate read, so a reply that claims a change the home did
    // not keep is caught.
    EXPECT_EQ(light(a, c.id)["state"][c.field], c.after) << c.id << " " << c.kind;
  }
  // Malformed input and unknown devices are reported by status code, unlike a bulb's refusal,
  // which comes as ok false with a reason.
  EXPECT_EQ(colour(a, "hue:1", "color", "#ff00").status, 422);
  EXPECT_EQ(colour(a, "hue:404", "color", "#ff0000").status, 404);
  EXPECT_EQ(a.c.send("POST", "/v1/home/devices/hue:5/toggle", json::object()).status, 409);
}

TEST(HomeControl, SavedScenesRestoreTheLightsAndTheRoutineOutlivesItsScene) {
  OneAccount a;
  a.control("/__control/home-devices", {{"pair_bridge", "bridge-1"}});
  json scene = a.c.send("POST", "/v1/home/scenes", {{"name", "  Evening "}}).json_body()["scene"];
  EXPECT_EQ(scene["name"], "Evening");
  EXPECT_EQ(scene["lights"], 4);
  const std::string id = scene["id"];

  // The light is changed after the scene was saved. Applying the scene must then bring back
  // #ffb46b, the colour it had at capture, and not leave #0000ff.
  colour(a, "hue:1", "color", "#0000ff");
  a.c.send("POST", "/v1/home/scenes/" + id + "/apply", json::object());
  EXPECT_EQ(light(a, "hue:1")["state"]["hex"], "#ffb46b");
  // Applying the scene shows up as one change covering all four of its lights, not as four
  // separate changes.
  json changes = a.c.get("/v1/home/progress").json_body()["changes"];
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0]["total"], 4);

  // The time needs two-digit hours: "7:00" gives 422, while "07:00" with the same scene and days
  // is accepted.
  EXPECT_EQ(a.c.send("PUT", "/v1/home/routine", {{"scene", id}, {"time", "7:00"}, {"days", "daily"}}).status, 422);
  ASSERT_EQ(a.c.send("PUT", "/v1/home/routine",
                     {{"scene", id}, {"time", "07:00"}, {"days", "daily"}, {"sunrise_minutes", 10}, {"skip_when_away", true}})
                .status,
            200);
  // The routine saved above uses this scene, so a plain delete is held back with 409 and needs
  // confirmed=true. The routine then stays, with a null scene and switched off.
  EXPECT_EQ(a.c.send("DELETE", "/v1/home/scenes/" + id, json()).status, 409);
  EXPECT_EQ(a.c.send("DELETE", "/v1/home/scenes/" + id + "?confirmed=true", json()).status, 204);
  json routine = a.c.get("/v1/home").json_body()["routine"];
  EXPECT_TRUE(routine["scene"].is_null());
  EXPECT_FALSE(routine["enabled"].get<bool>());
}

TEST(HomeControl, AProjectUsesTheHomeOnlyOnceTurnedOn) {
  OneAccount a;
  const std::string project = a.c.send("POST", "/v1/projects", {{"name", "Garden"}}).json_body()["id"];
  // A lambda so that the flag is fetched anew at each use. Without a project_id the same route
  // reports true, while a new project starts at false.
  auto enabled = [&] { return a.c.get("/v1/home?project_id=" + project).json_body()["project_home"]["enabled"]; };
  EXPECT_EQ(a.c.get("/v1/home").json_body()["project_home"]["enabled"], true);
  EXPECT_EQ(enabled(), false);
  ASSERT_EQ(a.c.send("PUT", "/v1/projects/" + project + "/home", {{"enabled", true}}).status, 200);
  EXPECT_EQ(enabled(), true);
}
