// Social accounts and messaging as the Connectors page and a prepared post drive them: sign-ins
// through the fake page (YouTube granting only what was ticked), the X limit kept within bounds,
// a post going only to platforms whose draft can be posted, and messaging accounts and switches.
#include <gtest/gtest.h>

#include "harness.hpp"

using namespace korvi_test;

namespace {

std::string path_and_query(const std::string& url) {
  auto scheme = url.find("://");
  return url.substr(url.find('/', scheme + 3));
}

// Opens a sign-in address as the browser would, through the fake page and back to the callback.
void finish_sign_in(const OneAccount& a, const std::string& url) {
  auto page = request(a.server.port(), {"GET", path_and_query(url), {}, ""});
  ASSERT_EQ(page.status, 303);
  EXPECT_EQ(request(a.server.port(), {"GET", page.headers["location"], {}, ""}).status, 200);
}

json social(const OneAccount& a, const std::string& key) { return a.c.get("/v1/social").json_body()["platforms"][key]; }

json messenger(const json& platforms, const std::string& key) {
  for (const auto& p : platforms)
    if (p["key"] == key) return p;
  return nullptr;
}

}  // namespace

TEST(Social, YouTubeGrantsWhatWasTickedAndEverythingWithoutAList) {
  OneAccount a;
  EXPECT_EQ(a.c.send("POST", "/v1/social/youtube/connect", json::object()).status, 409);  // no Google client yet
  ASSERT_EQ(a.c.send("PUT", "/v1/social/apps/youtube", {{"client_id", "yt-client"}}).status, 200);
  EXPECT_TRUE(social(a, "youtube")["app_ready"]);
  EXPECT_EQ(a.c.send("POST", "/v1/social/youtube/connect?features=read,delete", json::object()).status, 422);

  struct Case {
    const char* query;
    bool upload, manage;
  } cases[] = {{"?features=read", false, false}, {"", true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    json started = a.c.send("POST", std::string("/v1/social/youtube/connect") + c.query, json::object()).json_body();
    finish_sign_in(a, started["auth_url"]);
    json yt = social(a, "youtube");
    std::string id = yt["accounts"].back()["id"];
    EXPECT_EQ(yt["can"][id]["read"], true);
    EXPECT_EQ(yt["can"][id]["upload"], c.upload);
    EXPECT_EQ(yt["can"][id]["manage"], c.manage);
  }
  json yt = social(a, "youtube");
  EXPECT_TRUE(yt["accounts"][0]["is_default"]);
  ASSERT_EQ(a.c.send("DELETE", "/v1/social/accounts/" + yt["accounts"][0]["id"].get<std::string>(), json()).status, 200);
  EXPECT_TRUE(social(a, "youtube")["accounts"][0]["is_default"]);  // the one left takes over
}

TEST(Social, TheXLimitIsAFiniteAmountFromNothingToFiveHundredDollars) {
  OneAccount a;
  EXPECT_EQ(social(a, "x")["month_cap_usd"], 5);
  for (const json& bad : {json{{"usd", 501}}, json{{"usd", -1}}, json{{"usd", "20"}}, json::object()})
    EXPECT_EQ(a.c.send("PUT", "/v1/social/x/cap", bad).status, 422) << bad.dump();
  ASSERT_EQ(a.c.send("PUT", "/v1/social/x/cap", {{"usd", 500}}).status, 200);
  EXPECT_EQ(social(a, "x")["month_cap_usd"], 500);
  EXPECT_EQ(a.c.send("PUT", "/v1/x/settings", {{"enabled", false}}).json_body()["enabled"], false);
  EXPECT_EQ(a.c.get("/v1/x/settings").json_body()["enabled"], false);
}

TEST(Social, APreparedPostGoesOnlyToChosenPlatformsWhoseDraftCanBePosted) {
  OneAccount a;
  std::string chat = a.new_chat();
  ASSERT_EQ(request(a.server.port(), {"POST", "/__control/chat-scenarios", {}, json{{"name", "social_post"}}.dump()}).status, 200);
  auto frames = read_sse(a.c.send("POST", "/v1/chat/stream", {{"conversation_id", chat}, {"message", "Post our spring hours"}}).body);
  ASSERT_EQ(frames.back().data["type"], "done");
  bool summary = false;
  for (const auto& card : frames.back().data["message"]["cards"]) summary = summary || card["type"] == "social_post";
  EXPECT_TRUE(summary);
  json pending = a.c.get("/v1/dashboard").json_body()["pending_approvals"];
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_EQ(pending[0]["tool"], "social_post");
  std::string id = pending[0]["id"];
  std::string selection = "/v1/social/approvals/" + id + "/selection";

  EXPECT_EQ(a.c.send("PUT", selection, {{"platforms", {"x", "linkedin"}}, {"public_ok", json::array()}}).status, 409);
  EXPECT_EQ(a.c.send("PUT", selection, {{"platforms", json::array()}}).status, 422);
  Response chosen = a.c.send("PUT", selection, {{"platforms", {"x", "tiktok"}}, {"public_ok", {"youtube"}}});
  ASSERT_EQ(chosen.status, 200) << chosen.body;
  EXPECT_EQ(chosen.json_body()["public_ok"], json::array());  // a tick for a platform not chosen is dropped

  ASSERT_EQ(a.c.send("POST", "/v1/approvals/" + id + "/decide", {{"decision", "approved"}}).status, 200);
  json messages = a.c.get("/v1/conversations/" + chat + "/messages").json_body();
  EXPECT_EQ(messages.back()["content"], "Posted to X and TikTok drafts.");
  EXPECT_EQ(a.c.send("PUT", selection, {{"platforms", {"x"}}}).status, 409);  // decided already
}

TEST(Messaging, PlatformsConnectSwitchAndDisconnect) {
  OneAccount a;
  json teams = messenger(a.c.get("/v1/messaging").json_body()["platforms"], "teams");
  EXPECT_EQ(teams["status"], "not_connected");
  EXPECT_EQ(messenger(a.c.get("/v1/messaging").json_body()["platforms"], "slack")["ready"], false);
  EXPECT_EQ(a.c.send("POST", "/v1/messaging/slack/connect", {{"channels", false}}).status, 409);
  EXPECT_EQ(a.c.send("PUT", "/v1/messaging/teams/announce", {{"on", true}}).status, 409);  // not connected yet

  finish_sign_in(a, a.c.send("POST", "/v1/messaging/teams/connect", {{"channels", true}}).json_body()["auth_url"]);
  teams = messenger(a.c.get("/v1/messaging").json_body()["platforms"], "teams");
  EXPECT_EQ(teams["status"], "connected");
  EXPECT_EQ(teams["accounts"][0]["channels"], true);
  json after = a.c.send("PUT", "/v1/messaging/teams/announce", {{"on", true}}).json_body()["platforms"];
  EXPECT_EQ(messenger(after, "teams")["announce"], true);

  EXPECT_EQ(a.c.send("POST", "/v1/messaging/discord/servers", json::object()).status, 409);
  EXPECT_EQ(messenger(a.c.send("PUT", "/v1/messaging/whatsapp", {{"on", true}}).json_body()["platforms"], "whatsapp")["status"], "connected");
  EXPECT_EQ(a.c.send("PUT", "/v1/messaging/whatsapp", {{"on", "yes"}}).status, 422);

  ASSERT_EQ(a.c.send("DELETE", "/v1/messaging/accounts/" + teams["accounts"][0]["id"].get<std::string>(), json()).status, 200);
  EXPECT_EQ(messenger(a.c.get("/v1/messaging").json_body()["platforms"], "teams")["status"], "not_connected");
}
