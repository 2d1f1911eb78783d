// Home connections, Nest, away mode and the car: the bridge pairs only once its button is pressed
// and a second pairing finds the same connection, Home Assistant refuses a bad token, Nest media
// come back as a picture or a clip, and the car's switches answer with the whole view.
#include <gtest/gtest.h>

#include "harness.hpp"

using namespace korvi_test;

namespace {

// Each call asks the control again with an empty body, which changes no setting here, so a test
// can call this before and after a step and compare. The list is returned by value, a copy that
// does not depend on the reply it came from.
json connections(const OneAccount& a) {
  return a.control("/__control/home", json::object()).json_body()["connections"];
}

}  // namespace

TEST(HomeConnections, TheHueBridgePairsOnceItsButtonIsPressedAndPairingAgainFindsIt) {
  OneAccount a;
  json bridges = a.c.send("POST", "/v1/home/hue/discover", json::object()).json_body()["bridges"];
  // An ASSERT and not an EXPECT, because the next line reads element 0 and takes its address as a
  // string, which an empty list could not give.
  ASSERT_EQ(bridges.size(), 1u);
  const std::string ip = bridges[0]["ip"];

  // Without a press the known bridge answers 400 with a detail the user can act on. An address
  // that discovery did not report gives 504 instead, so the two failures can be told apart.
  Response early = a.c.send("POST", "/v1/home/hue/pair", {{"ip", ip}});
  EXPECT_EQ(early.status, 400);
  EXPECT_NE(early.json_body()["detail"].get<std::string>().find("Press the button"), std::string::npos);
  Response elsewhere = a.c.send("POST", "/v1/home/hue/pair", {{"ip", "10.0.0.9"}});
  EXPECT_EQ(elsewhere.status, 504);

  // One press allows one pairing, so this has to come after the early attempt and before the
  // successful one.
  a.control("/__control/home", {{"hue", {{"press", true}}}});
  // The spaces around the address check that it is trimmed before the bridge is looked up.
  // Untrimmed, it would not match the discovered address.
  Response paired = a.c.send("POST", "/v1/home/hue/pair", {{"ip", " " + ip + " "}});
  ASSERT_EQ(paired.status, 200) << paired.body;
  const std::string id = paired.json_body()["id"];
  json list = connections(a);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["id"], id);
  EXPECT_EQ(list[0]["platform"], "hue");
  EXPECT_EQ(list[0]["info"]["bridge_id"], "001788fffe4a1b2c");

  // The press was used up, yet the paired bridge answers with its connection and adds no row.
  EXPECT_EQ(a.c.send("POST", "/v1/home/hue/pair", {{"ip", ip}}).json_body()["id"], id);
  EXPECT_EQ(connections(a).size(), 1u);

  // Deleting the connection also ends the shortcut for a paired bridge. The same request that just
  // returned the id now gets 400, which shows that the earlier answer came from the stored
  // connection and not from a press still in force.
  EXPECT_EQ(a.c.send("DELETE", "/v1/home/connections/" + id, json()).status, 200);
  EXPECT_TRUE(connections(a).empty());
  EXPECT_EQ(a.c.send("POST", "/v1/home/hue/pair", {{"ip", ip}}).status, 400);
}

TEST(HomeConnections, HomeAssistantNeedsAnAddressAndATokenItAccepts) {
  OneAccount a;
  // The rows run in order on one account and the accepted one comes last. The single connection
  // found after the loop therefore also proves that the three refused rows stored nothing.
  struct Case {
    json body;
    int code;
  };
  // An address without a scheme and a token of blanks are malformed input and give 422. The token
  // "short" is well formed, so it gets as far as being refused with 401. The last row differs from
  // that one in its token alone.
  for (const Case& c : {Case{{{"url", "homeassistant.local:8123"}, {"token", "long-enough-token"}}, 422},
                        Case{{{"url", "http://homeassistant.local:8123"}, {"token", "  "}}, 422},
                        Case{{{"url", "http://homeassistant.local:8123"}, {"token", "short"}}, 401},
                        Case{{{"url", "http://homeassistant.local:8123"}, {"token", "long-enough-token"}}, 200}})
    EXPECT_EQ(a.c.send("POST", "/v1/home/homeassistant", c.body).status, c.code) << c.body.dump();
  json list = connections(a);
  ASSERT_EQ(list.size(), 1u);
  const std::string id = list[0]["id"];
  EXPECT_EQ(a.c.send("POST", "/v1/home/connections/" + id + "/test", json::object()).json_body()["status"], "ok");

  // From here Home Assistant fails. The test route reports this in the status field of its body,
  // where "ok" becomes "error", and the connection stays stored, so it can still be deleted below.
  a.control("/__control/home", {{"fail", "ha"}});
  EXPECT_EQ(a.c.send("POST", "/v1/home/connections/" + id + "/test", json::object()).json_body()["status"], "error");
  EXPECT_EQ(a.c.send("DELETE", "/v1/home/connections/" + id, json()).status, 200);
  // After the delete the id is unknown, which is a 404 and not a test result of "error".
  EXPECT_EQ(a.c.send("POST", "/v1/home/connections/" + id + "/test", json::object()).status, 404);
}

TEST(HomeConnections, HoneywellSignsInOnlyWithTheAppKeysSaved) {
  OneAccount a;
  // The order matters: connect is tried before any keys exist and must give 400. An empty secret
  // is then refused with 422, and once both values are saved the same connect call returns an
  // address to sign in at.
  EXPECT_EQ(a.c.send("POST", "/v1/home/resideo/connect", json::object()).status, 400);
  EXPECT_EQ(a.c.send("PUT", "/v1/home/resideo/client", {{"api_key", "key"}, {"api_secret", ""}}).status, 422);
  EXPECT_EQ(a.c.send("PUT", "/v1/home/resideo/client", {{"api_key", "key"}, {"api_secret", "secret"}}).status, 200);
  EXPECT_TRUE(a.control("/__control/home", json::object()).json_body()["resideo_configured"].get<bool>());
  EXPECT_TRUE(a.c.send("POST", "/v1/home/resideo/connect", json::object()).json_body()["auth_url"].is_string());
}

TEST(HomeConnections, NestKeepsEventsWithAPictureOrAClipUntilDisconnected) {
  OneAccount a;
  // Connecting needs the project id first. The same request is 400 here and returns an auth_url
  // after the setup call below.
  EXPECT_EQ(a.c.send("POST", "/v1/home/nest/connect", json::object()).status, 400);
  EXPECT_EQ(a.c.send("PUT", "/v1/home/nest/setup", {{"project_id", "korvi-home"}}).json_body()["project_id"],
            "korvi-home");
  EXPECT_TRUE(a.c.send("POST", "/v1/home/nest/connect", json::object()).json_body()["auth_url"].is_string());

  // The control marks Nest as connected and supplies seven events, so the test does not have to
  // walk through the sign-in.
  a.control("/__control/nest", {{"connected", true}, {"events", 7}});
  json events = a.c.get("/v1/home/nest").json_body()["events"];
  ASSERT_EQ(events.size(), 7u);
  // Builds the media route from the event's own device and event ids and returns the url in the
  // reply. If the reply has no url string, get throws and the test fails there instead of
  // comparing an empty value.
  auto media = [&](const json& e) {
    return a.c
        .send("POST",
              "/v1/home/nest/devices/" + e["device_id"].get<std::string>() + "/events/" +
                  e["event_id"].get<std::string>() + "/image",
              json::object())
        .json_body()["url"]
        .get<std::string>();
  };
  // With a start position of 0, rfind can match at the very beginning or not at all, so a result
  // of 0 means "starts with". The first event must give a video and the second a still image.
  EXPECT_EQ(media(events[0]).rfind("data:video", 0), 0u);
  EXPECT_EQ(media(events[1]).rfind("data:image", 0), 0u);

  // Disconnecting must clear the stored events as well as the connected flag, so both are read
  // back with a new request.
  a.c.send("DELETE", "/v1/home/nest", json());
  json after = a.c.get("/v1/home/nest").json_body();
  EXPECT_FALSE(after["connected"].get<bool>());
  EXPECT_TRUE(after["events"].empty());
}

TEST(HomeConnections, AwayModeShowsItsAlertsAndEnds) {
  OneAccount a;
  // One control call both switches away mode on and raises an alert. Its reply carries the new
  // alert_id, which is the key for reading the alert back below.
  json made = a.control("/__control/nest", {{"away", {{"active", true}, {"summary_today", "Quiet so far."}}},
                                            {"alert",
                                             {{"text", "Someone is at the door"},
                                              {"device", "Front door"},
                                              {"camera", "cam-front"},
                                              {"event_id", "ev-1"}}}})
                  .json_body();
  json alert = a.c.get("/v1/home/away/alerts/" + made["alert_id"].get<std::string>()).json_body();
  EXPECT_EQ(alert["device"], "Front door");
  EXPECT_EQ(alert["camera"], "cam-front");
  EXPECT_EQ(a.c.get("/v1/home/away/alerts/alert-gone").status, 404);
  EXPECT_TRUE(a.c.get("/v1/home/away").json_body()["active"].get<bool>());
  // Ending away mode clears the active flag but keeps the day's summary, which must still read as
  // it was set above.
  a.c.send("POST", "/v1/home/away/end", json::object());
  json away = a.c.get("/v1/home/away").json_body();
  EXPECT_FALSE(away["active"].get<bool>());
  EXPECT_EQ(away["summary_today"], "Quiet so far.");
}

TEST(HomeConnections, TheCarAnswersItsSwitchesWithTheWholeView) {
  OneAccount a;
  EXPECT_TRUE(a.c.send("POST", "/v1/car/tesla/connect", json::object()).json_body()["auth_url"].is_string());
  // Sets the car as connected directly, in place of finishing the sign-in whose address was just
  // returned.
  a.control("/__control/car", {{"connected", true}});
  // The request names the location switch alone, yet the reply also holds the cars and accounts.
  // The account id used further down is taken from this same reply.
  json view = a.c.send("PUT", "/v1/car/location", {{"on", true}}).json_body();
  EXPECT_TRUE(view["location"].get<bool>());
  EXPECT_EQ(view["cars"].size(), 1u);
  // A switch request without its "on" value is refused with 422 and not read as off. The signer
  // address is refused with the same code when it is plain http.
  EXPECT_EQ(a.c.send("PUT", "/v1/car/location", json::object()).status, 422);
  EXPECT_EQ(a.c.send("PUT", "/v1/car/signer", {{"url", "http://plain.example"}}).status, 422);

  const std::string account = view["accounts"][0]["id"];
  // Removing the account takes its cars with it, so both lists must be empty afterwards, and a
  // second delete of the same id gives 404.
  EXPECT_EQ(a.c.send("DELETE", "/v1/car/accounts/" + account, json()).status, 200);
  json after = a.c.get("/v1/car").json_body();
  EXPECT_TRUE(after["accounts"].empty());
  EXPECT_TRUE(after["cars"].empty());
  EXPECT_EQ(a.c.send("DELETE", "/v1/car/accounts/" + account, json()).status, 404);

  // With the app not ready, the connect call that succeeded at the top of this test must give 400.
  a.control("/__control/car", {{"app_ready", false}});
  EXPECT_EQ(a.c.send("POST", "/v1/car/tesla/connect", json::object()).status, 400);
}
