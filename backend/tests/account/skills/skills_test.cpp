// Skills in chats: each chat's "+" menu choices, Korvi's suggestion to use a saved skill, and the
// skills Korvi proposes to save.
#include <gtest/gtest.h>

#include "harness.hpp"

using namespace korvi_test;

namespace {

struct Fixture : OneAccount {
  std::string chat(bool is_private = false) { return new_chat(is_private); }
  // Plants a skill through the test control route. `extra` may be empty, since a missing name is
  // filled in. The reply holds the skill, and also a `message_id` when `suggest_in` asked for a
  // suggestion in a chat.
  json add_skill(json extra) {
    if (!extra.contains("name")) extra["name"] = "Weekly report";
    Response r = control("/__control/skills", extra);
    EXPECT_EQ(r.status, 200) << r.body;
    return r.json_body();
  }
  json menu(const std::string& conv) { return c.get("/v1/plus?conversation_id=" + conv).json_body(); }
  // The `on` of a skill or connector in a chat's menu; null when the menu does not list it.
  json on_in(const std::string& conv, const char* part, const std::string& id) {
    // The menu is kept in a variable because the loop runs over a part of it, which must stay
    // alive until the loop ends.
    json m = menu(conv);
    for (const auto& item : m[part])
      if (item.value("id", "") == id) return item["on"];
    return nullptr;
  }
};

}  // namespace

TEST(Skills, EachChatKeepsItsOwnMenuChoices) {
  Fixture f;
  // The third chat is private and serves only the refusal further down.
  std::string a = f.chat(), b = f.chat(), hidden = f.chat(true);
  std::string skill = f.add_skill({})["skill"]["id"];
  json m = f.menu(a);
  EXPECT_EQ(m["project_id"], f.c.get("/v1/context").json_body()["project"]["id"]);
  // With nothing chosen yet, a new skill and web search both start switched on.
  EXPECT_EQ(f.on_in(a, "skills", skill), true);
  EXPECT_EQ(f.on_in(a, "connectors", "web_search"), true);
  EXPECT_EQ(f.c.get("/v1/plus").status, 200);

  // A skill deleted since the menu was read is left out rather than refused.
  Response saved =
      f.c.send("PUT", "/v1/conversations/" + a + "/plus",
               {{"skills", {{skill, false}, {"skill_gone", true}}}, {"connectors", {{"web_search", false}}}});
  ASSERT_EQ(saved.status, 200) << saved.body;
  // Only chat `a` changes. The unknown skill is dropped from the saved choices, and chat `b` still
  // has the defaults.
  EXPECT_EQ(f.on_in(a, "skills", skill), false);
  EXPECT_EQ(f.on_in(a, "connectors", "web_search"), false);
  EXPECT_EQ(f.on_in(a, "skills", "skill_gone"), nullptr);
  EXPECT_EQ(f.on_in(b, "skills", skill), true);
  EXPECT_EQ(f.on_in(b, "connectors", "web_search"), true);

  // The cases cover a value that is not a boolean, a list where an object belongs, a chat that
  // does not exist, and a private chat, whose choices cannot be changed.
  struct Refusal {
    std::string path;
    json body;
    int status;
  } refusals[] = {
      {"/v1/conversations/" + a + "/plus", {{"skills", {{skill, "yes"}}}}, 422},
      {"/v1/conversations/" + a + "/plus", {{"skills", json::array()}}, 422},
      {"/v1/conversations/conv_none/plus", {{"skills", json::object()}}, 404},
      {"/v1/conversations/" + hidden + "/plus", {{"skills", {{skill, false}}}}, 409},
  };
  for (const auto& r : refusals) {
    SCOPED_TRACE(r.path + " " + r.body.dump());
    EXPECT_EQ(f.c.send("PUT", r.path, r.body).status, r.status);
  }
  // The refused requests left the earlier choice in place.
  EXPECT_EQ(f.on_in(a, "skills", skill), false);
  EXPECT_EQ(f.c.get("/v1/plus?conversation_id=conv_none").status, 404);
}

TEST(Skills, AnsweringASuggestionTurnsTheSkillOnWhereAsked) {
  Fixture f;
  std::string a = f.chat(), b = f.chat();
  // "later" leaves the skill off, "chat" turns it on only where it was suggested, and "always"
  // turns it on in the other chat too.
  struct Case {
    const char* action;
    json on_here;   // the skill's `on` in the suggesting chat afterwards
    json on_other;  // and in another chat
  } cases[] = {
      {"later", false, false},
      {"chat", true, false},
      {"always", true, true},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.action);
    // Each round plants its own skill, switched off, with its own suggestion message, so an answer
    // from an earlier round cannot affect this one.
    json made = f.add_skill({{"enabled", false}, {"suggest_in", a}});
    std::string skill = made["skill"]["id"], message = made["message_id"];
    std::string path = "/v1/conversations/" + a + "/skill-suggestion";
    json answer = {{"message_id", message}, {"skill_id", skill}, {"action", k.action}};

    // The bad requests go before the real answer and must leave the suggestion open. If one of
    // them used it up, the valid answer below would get 409.
    EXPECT_EQ(f.c.send("POST", path, {{"message_id", message}, {"skill_id", skill}, {"action", "maybe"}}).status, 422);
    EXPECT_EQ(f.c.send("POST", path, {{"message_id", "msg_none"}, {"skill_id", skill}, {"action", k.action}}).status,
              404);
    // The message belongs to chat `a`, so the same answer sent through chat `b` finds nothing.
    EXPECT_EQ(f.c.send("POST", "/v1/conversations/" + b + "/skill-suggestion", answer).status, 404);

    Response r = f.c.send("POST", path, answer);
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(r.json_body()["card"]["state"], k.action);
    EXPECT_EQ(f.on_in(a, "skills", skill), k.on_here);
    EXPECT_EQ(f.on_in(b, "skills", skill), k.on_other);
    // A suggestion can be answered once, and even the same answer sent again is refused.
    EXPECT_EQ(f.c.send("POST", path, answer).status, 409);
    // The answer is kept on the card, so the chat shows it after a reload.
    json shown = nullptr;
    // `shown` stays null if the message or its state is gone, and the comparison below then fails.
    for (const auto& m : f.c.get("/v1/conversations/" + a + "/messages").json_body())
      if (m["id"] == message) shown = m["cards"][0]["state"];
    EXPECT_EQ(shown, k.action);
  }
}

TEST(Skills, CandidatesAreSavedOrDropped) {
  Fixture f;
  std::string conv = f.chat();
  std::string keep = f.add_skill({{"status", "candidate"}, {"name", "Memo format"}})["skill"]["id"];
  std::string drop = f.add_skill({{"status", "candidate"}, {"name", "Old habit"}})["skill"]["id"];
  // Asks the dashboard each time it is called, so the same helper shows the list before and after
  // the decisions.
  auto candidates = [&] {
    std::vector<std::string> ids;
    json dashboard = f.c.get("/v1/dashboard").json_body();
    for (const auto& s : dashboard["skill_candidates"]) ids.push_back(s["id"]);
    return ids;
  };
  // The order matters in this comparison: candidates come in the order they were made.
  EXPECT_EQ(candidates(), (std::vector<std::string>{keep, drop}));
  // A candidate is not offered in chats until it is saved.
  EXPECT_EQ(f.on_in(conv, "skills", keep), nullptr);

  // The steps run in order on the same two skills. The refused ones come first and must leave the
  // candidate undecided, or the save after them would fail. Deciding twice gives 409 for a saved
  // skill, which still exists, and 404 for a dropped one.
  struct Step {
    const char* what;
    std::string skill;
    json body;
    int status;
  } steps[] = {
      {"an unknown decision", keep, {{"decision", "maybe"}}, 422},
      {"a blank edited name", keep, {{"decision", "approved"}, {"name", "  "}}, 422},
      {"an unknown skill", "skill_none", {{"decision", "approved"}}, 404},
      {"saving with an edited name",
       keep,
       {{"decision", "approved"}, {"name", "Memo layout"}, {"use_everywhere", true}},
       200},
      {"saving it twice", keep, {{"decision", "approved"}}, 409},
      {"dropping the other", drop, {{"decision", "rejected"}}, 200},
      {"dropping it twice", drop, {{"decision", "rejected"}}, 404},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.what);
    Response r = f.c.send("POST", "/v1/skills/" + s.skill + "/decide", s.body);
    EXPECT_EQ(r.status, s.status) << r.body;
  }
  // One was saved and the other dropped, and both ways take a skill off the list.
  EXPECT_TRUE(candidates().empty());
  // The chat was made before the skill was saved, yet the skill is on there, as `use_everywhere`
  // asked.
  EXPECT_EQ(f.on_in(conv, "skills", keep), true);
  EXPECT_EQ(f.on_in(conv, "skills", drop), nullptr);
  json skills = f.menu(conv)["skills"];
  // The menu shows the edited name. The loop would check nothing if the skill were missing, but
  // the check of its `on` above has already shown that it is listed.
  for (const auto& s : skills)
    if (s["id"] == keep) EXPECT_EQ(s["title"], "Memo layout");
}
