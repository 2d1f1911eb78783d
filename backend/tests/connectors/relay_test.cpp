// Tasks from the phone and the web: turning the relay on pairs this computer (after the delay test
// control sets), the name is checked, a removed computer says so until turned on again, and a
// remote task that waited too long runs once, or says why it cannot.
#include <gtest/gtest.h>

#include "harness.hpp"

using namespace korvi_test;

namespace {

json status(const OneAccount& a) { return a.c.get("/v1/relay/status").json_body(); }
json devices(const OneAccount& a) { return a.c.get("/v1/relay/devices").json_body()["devices"]; }
json turn(const OneAccount& a, bool on) { return a.c.send("PUT", "/v1/relay/settings", {{"enabled", on}}).json_body(); }

}  // namespace

TEST(Relay, TurningOnPairsThisComputerOnceTheDelayHasPassed) {
  OneAccount a;
  EXPECT_FALSE(status(a)["intro_seen"].get<bool>());
  a.control("/__control/relay", {{"register_delay_seconds", 3600}});
  json s = turn(a, true);
  EXPECT_TRUE(s["enabled"].get<bool>());
  EXPECT_TRUE(s["intro_seen"].get<bool>());
  EXPECT_FALSE(s["registered"].get<bool>());
  EXPECT_TRUE(devices(a).empty());

  a.control("/__control/relay", {{"register_delay_seconds", 0}});
  EXPECT_TRUE(status(a)["registered"].get<bool>());
  json list = devices(a);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["name"], s["name"]);
  EXPECT_TRUE(list[0]["online"].get<bool>());

  // Removing this computer from the account is reported until it is turned on again.
  a.c.send("POST", "/v1/relay/devices/" + list[0]["id"].get<std::string>() + "/revoke", json::object());
  s = status(a);
  EXPECT_EQ(s["last_error"], "removed");
  EXPECT_FALSE(s["registered"].get<bool>());
  EXPECT_TRUE(turn(a, true)["last_error"].is_null());
}

TEST(Relay, NamesAreTrimmedAndMustBeShortAndNotBlank) {
  OneAccount a;
  struct Case {
    std::string sent;
    int code;
  };
  std::string e_acute = "\xC3\xA9";  // one character, two bytes
  std::string sixty_accented, sixty_one_accented;
  for (int i = 0; i < 60; ++i) sixty_accented += e_acute;
  sixty_one_accented = sixty_accented + e_acute;
  for (const Case& c : {Case{"   ", 422}, Case{std::string(61, 'n'), 422}, Case{sixty_accented, 200},
                        Case{sixty_one_accented, 422}, Case{"  Study PC ", 200}}) {
    Response r = a.c.send("PUT", "/v1/relay/settings", {{"name", c.sent}});
    EXPECT_EQ(r.status, c.code) << c.sent;
  }
  EXPECT_EQ(status(a)["name"], "Study PC");
}

TEST(Relay, AStaleTaskRunsOnceOrSaysWhyNot) {
  OneAccount a;
  std::string chat = a.new_chat();
  auto stale = [&] {
    json card = a.control("/__control/relay", {{"stale", {{"conversation_id", chat}}}}).json_body()["card"];
    card.erase("type");
    return card;
  };
  auto run = [&](const json& card) { return a.c.send("POST", "/v1/relay/run-stale", card).json_body()["result"]; };

  json first = stale();
  json shown = a.c.get("/v1/conversations/" + chat + "/messages").json_body().back()["cards"][0];
  EXPECT_EQ(shown["message_id"], first["message_id"]);
  EXPECT_EQ(run(first), "off");
  turn(a, true);
  a.control("/__control/relay", {{"busy", true}});
  EXPECT_EQ(run(first), "busy");
  a.control("/__control/relay", {{"busy", false}});
  EXPECT_EQ(run(first), "started");
  EXPECT_EQ(run(first), "gone");
  EXPECT_EQ(status(a)["sent_this_week"], 1);

  // Stopping everything cancels what was waiting.
  json second = stale();
  json s = a.c.send("POST", "/v1/relay/stop-all", json::object()).json_body();
  EXPECT_FALSE(s["enabled"].get<bool>());
  turn(a, true);
  EXPECT_EQ(run(second), "gone");
}
