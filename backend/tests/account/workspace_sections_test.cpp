// The workspace's Memory and Skills sections: what Korvi knows about the user, a project's notes,
// and the project's skills with their ticks, which the chat's "+" menu then follows.
#include <gtest/gtest.h>

#include "harness.hpp"

using namespace korvi_test;

TEST(WorkspaceSections, ProjectSkillsTickAndDuplicateAndMemoryLists) {
  OneAccount a;
  std::string chat = a.new_chat();
  std::string project = a.c.get("/v1/conversations/" + chat).json_body()["project_id"];
  json saved = a.control("/__control/skills", {{"name", "Tidy notes"}, {"description", "Before sharing notes"}}).json_body();
  std::string skill = saved["skill"]["id"];

  json rows = a.c.get("/v1/projects/" + project + "/skills").json_body();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["ticked"], true);
  EXPECT_EQ(a.c.send("PUT", "/v1/projects/" + project + "/skills/" + skill, {{"ticked", false}}).status, 200);
  EXPECT_EQ(a.c.get("/v1/projects/" + project + "/skills").json_body()[0]["ticked"], false);
  // The chat's menu follows the project's tick.
  json menu = a.c.get("/v1/plus?conversation_id=" + chat).json_body();
  EXPECT_EQ(menu["skills"][0]["on"], false);
  EXPECT_EQ(a.c.send("PUT", "/v1/projects/" + project + "/skills/no-such-skill", {{"ticked", true}}).status, 404);

  json copy = a.c.send("POST", "/v1/skills/" + skill + "/duplicate", json::object()).json_body();
  EXPECT_EQ(copy["name"], "Tidy notes (copy)");
  EXPECT_EQ(a.c.get("/v1/projects/" + project + "/skills").json_body().size(), 2u);

  a.control("/__control/memories", {{"conversation_id", chat}, {"contents", {"Likes tea"}}});
  json facts = a.c.get("/v1/memory/profile").json_body();
  ASSERT_EQ(facts.size(), 1u);
  EXPECT_EQ(facts[0]["content"], "Likes tea");
  json memory = a.c.get("/v1/projects/" + project + "/memory").json_body();
  EXPECT_TRUE(memory["notes"].is_array());
  EXPECT_TRUE(memory["work_logs"].is_array());
  EXPECT_EQ(a.c.get("/v1/projects/no-such-project/memory").status, 404);
}
