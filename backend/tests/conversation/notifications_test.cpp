// The bell's stand-in: test control makes notifications of every kind the panel routes, and the
// panel's read and clear change only the entries they name.
#include <gtest/gtest.h>

#include "harness.hpp"

using namespace korvi_test;

TEST(Notifications, ControlMakesEveryKindAndReadAndClearTouchOnlyTheNamedOnes) {
  OneAccount a;
  std::string chat = a.new_chat();
  json kinds = json::array();
  for (const char* k : {"task_done", "task_failed", "approval", "announcement", "home_alert", "pack_alert"})
    kinds.push_back({{"kind", k}});
  kinds[0]["conversation_id"] = chat;
  kinds[0]["title"] = "Finished: Weekly report";
  Response made = a.control("/__control/notifications", {{"notifications", kinds}});
  ASSERT_EQ(made.status, 200) << made.body;

  json listed = a.c.get("/v1/notifications").json_body();
  ASSERT_EQ(listed.size(), 6u);
  std::map<std::string, json> by_kind;
  for (const auto& n : listed) by_kind[n["kind"]] = n;
  EXPECT_EQ(by_kind["task_done"]["conversation_id"], chat);
  EXPECT_EQ(by_kind["task_done"]["title"], "Finished: Weekly report");
  EXPECT_EQ(by_kind["pack_alert"]["data"]["pack"], "trader");
  EXPECT_FALSE(by_kind["home_alert"]["read"].get<bool>());

  std::string done = by_kind["task_done"]["id"], failed = by_kind["task_failed"]["id"];
  ASSERT_EQ(a.c.send("POST", "/v1/notifications/read", {{"ids", {done}}}).status, 200);
  EXPECT_EQ(a.c.get("/v1/notifications?unread=true").json_body().size(), 5u);
  ASSERT_EQ(a.c.send("POST", "/v1/notifications/clear", {{"ids", {failed}}}).status, 200);
  EXPECT_EQ(a.c.get("/v1/notifications").json_body().size(), 5u);

  Response unknown = a.control("/__control/notifications", {{"notifications", {{{"kind", "fireworks"}}}}});
  EXPECT_EQ(unknown.status, 422);
}

TEST(ConnectorHints, AskedOnceThenListedWhileOnAndClearedWhenOff) {
  OneAccount a;
  json fresh = a.c.get("/v1/connector-hints").json_body();
  EXPECT_EQ(fresh["ask"], true);
  EXPECT_EQ(fresh["enabled"], false);
  json mail = {{"connector", "mail"}, {"name", "Mail"}, {"line", "Your inbox"}, {"devices", {"phone"}}};
  ASSERT_EQ(a.control("/__control/connector-hints", {{"others", {mail}}}).status, 200);
  EXPECT_EQ(a.c.get("/v1/connector-hints").json_body()["others"], json::array());

  ASSERT_EQ(a.c.send("POST", "/v1/connector-hints/later", json::object()).status, 200);
  EXPECT_EQ(a.c.get("/v1/connector-hints").json_body()["ask"], false);

  ASSERT_EQ(a.c.send("PUT", "/v1/connector-hints/switch", {{"enabled", true}}).status, 200);
  EXPECT_EQ(a.c.get("/v1/connector-hints").json_body()["others"], json::array({mail}));
  ASSERT_EQ(a.c.send("PUT", "/v1/connector-hints/switch", {{"enabled", false}}).status, 200);
  ASSERT_EQ(a.c.send("PUT", "/v1/connector-hints/switch", {{"enabled", true}}).status, 200);
  EXPECT_EQ(a.c.get("/v1/connector-hints").json_body()["others"], json::array());
  EXPECT_EQ(a.c.send("PUT", "/v1/connector-hints/switch", json::object()).status, 422);
}
