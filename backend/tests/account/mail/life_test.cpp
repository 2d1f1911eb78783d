// The morning brief and email settings, and the chat of mail and day cards: actions that run once,
// lists that clear, and a new-mail card that answers.
#include <gtest/gtest.h>

#include "harness.hpp"

using namespace korvi_test;

namespace {

// The constructor fills one chat with cards through the control path and keeps the returned ids.
// Tests take the conversation, announcement and card ids from there, so they act on the seeded
// cards without having to ask or create anything first.
struct Seeded : OneAccount {
  json ids;
  Seeded() {
    Response r = control("/__control/life-cards", json::object());
    // ASSERT would need to return from the constructor, which the language does not allow, so a
    // failed seed is only recorded.
    EXPECT_EQ(r.status, 200) << r.body;
    ids = r.json_body();
  }
  std::string conv() const { return ids["conversation_id"]; }
  json messages() const { return c.get("/v1/conversations/" + conv() + "/messages").json_body(); }
};

}  // namespace

TEST(LifeSettings, SavesOnlyWellFormedChangesAndKeepsThem) {
  OneAccount f;
  struct Case {
    const char* path;
    json changes;
    int status;
  } cases[] = {
      {"/v1/life/brief", {{"time", "06:45"}, {"enabled", false}}, 200},
      {"/v1/life/brief", {{"time", "24:00"}}, 422},
      {"/v1/life/brief", {{"time", "7:30"}}, 422},
      {"/v1/life/brief", {{"enabled", "yes"}}, 422},
      {"/v1/life/brief", {{"colour", "red"}}, 422},
      {"/v1/mail/settings", {{"privacy", "who"}, {"vips", {"ann@example.com", "@example.org"}}, {"accounts", {{"home", false}}}}, 200},
      {"/v1/mail/settings", {{"privacy", "all"}}, 422},
      {"/v1/mail/settings", {{"muted", "bob@example.com"}}, 422},
      {"/v1/mail/settings", {{"quiet_start", "25:00"}}, 422},
      {"/v1/mail/settings", {{"accounts", {{"home", "off"}}}}, 422},
  };
  // All cases share one account, so accepted values carry over: when "24:00" is refused, the
  // stored time is still the 06:45 of the first case.
  for (const auto& k : cases) {
    SCOPED_TRACE(std::string(k.path) + " " + k.changes.dump());
    json before = f.c.get(k.path).json_body()["settings"];
    Response r = f.c.send("PUT", k.path, {{"changes", k.changes}});
    EXPECT_EQ(r.status, k.status) << r.body;
    json after = f.c.get(k.path).json_body()["settings"];
    if (k.status != 200) {
      // A refused change must leave the whole settings object as it was, not just the key that was
      // sent.
      EXPECT_EQ(after, before);
      continue;
    }
    // Only the keys that were sent are compared; a key missing from the saved settings reads as
    // null and fails the check.
    for (const auto& [key, value] : k.changes.items()) EXPECT_EQ(after[key], value) << key;
    // The reply to the PUT must show the same settings as a later GET.
    EXPECT_EQ(r.json_body()["settings"], after);
  }
  // The time itself is well formed; it is refused because it is not wrapped in "changes".
  EXPECT_EQ(f.c.send("PUT", "/v1/life/brief", {{"time", "06:00"}}).status, 422);
}

TEST(LifeSettings, MailAccountsAreListedAndTurningAnnouncementsOffStopsThem) {
  OneAccount f;
  // Without mail accounts the list is an empty array, not null.
  EXPECT_EQ(f.c.get("/v1/mail/settings").json_body()["accounts"], json::array());
  json accounts = json::array({{{"key", "home"}, {"label", "ann@example.com"}, {"kind", "gmail"}}});
  ASSERT_EQ(f.control("/__control/mail-accounts", {{"accounts", accounts}}).status, 200);
  EXPECT_EQ(f.c.get("/v1/mail/settings").json_body()["accounts"], accounts);

  ASSERT_EQ(f.control("/__control/mail", json::object()).status, 200);
  // The announcement has to be waiting first, otherwise the null below would prove nothing about
  // the setting.
  EXPECT_FALSE(f.c.get("/v1/mail/pending").json_body()["announcement"].is_null());
  // Turning announcements off also hides the one that is already waiting, not only later mail.
  ASSERT_EQ(f.c.send("PUT", "/v1/mail/settings", {{"changes", {{"enabled", false}}}}).status, 200);
  EXPECT_TRUE(f.c.get("/v1/mail/pending").json_body()["announcement"].is_null());
}

TEST(LifeCards, TheSeededChatHoldsEveryCardAndTheMailCardAnswers) {
  Seeded f;
  json msgs = f.messages();
  ASSERT_EQ(msgs.size(), 1u);
  json types = json::array();
  for (const auto& card : msgs[0]["cards"]) types.push_back(card["type"]);
  // Arrays compare element by element, so the order of the cards in the message counts as well as
  // their presence.
  EXPECT_EQ(types, (json{"mail_announce", "mail_details", "mail_stop_confirm", "your_day", "day_actions", "deliveries",
                         "tracking", "subscriptions", "money_month"}));
  std::string mail = f.ids["announcement_id"];
  // No ask call is needed before this answer, because the seeded chat already holds the
  // announcement's card.
  Response r = f.c.send("POST", "/v1/mail/announcements/" + mail + "/answer",
                        {{"conversation_id", f.conv()}, {"answer", "who"}, {"text", ""}});
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.json_body()["speak"], "It's from Ann Example.");
}

TEST(LifeCards, DayActionsRunOnceAndOnlyTheirOwnIds) {
  Seeded f;
  std::string path = "/v1/life/actions/" + f.ids["card_id"].get<std::string>() + "/run";
  struct Case {
    const char* what;
    std::string path;
    json body;
    int status;
  } refusals[] = {
      {"an unknown action", path, {{"conversation_id", f.conv()}, {"selected", {"pay", "sell-the-car"}}}, 422},
      {"no selection", path, {{"conversation_id", f.conv()}}, 422},
      {"an unknown chat", path, {{"conversation_id", "conv_none"}, {"selected", json::array()}}, 404},
      {"an unknown card", "/v1/life/actions/day_none/run", {{"conversation_id", f.conv()}, {"selected", json::array()}}, 404},
  };
  // The first case mixes the valid "pay" with an unknown action, and the request is refused as a
  // whole. None of these may use up the card, since the real run follows.
  for (const auto& k : refusals) {
    SCOPED_TRACE(k.what);
    EXPECT_EQ(f.c.send("POST", k.path, k.body).status, k.status);
  }
  // Still only the seeded message, so no refusal wrote to the chat.
  EXPECT_EQ(f.messages().size(), 1u);

  // The two actions end differently: "pay" is reported as done, while "reply" is held until it has
  // been read back to the user.
  Response ran = f.c.send("POST", path, {{"conversation_id", f.conv()}, {"selected", {"pay", "reply"}}});
  ASSERT_EQ(ran.status, 200) << ran.body;
  json msgs = f.messages();
  ASSERT_EQ(msgs.size(), 2u);
  EXPECT_EQ(msgs[1]["content"],
            "Done: Pay the water bill. Before I send anything I'll read it back to you: Reply to Ann about Friday.");
  // A card runs once whatever is selected, so even an empty selection gets 409 now.
  EXPECT_EQ(f.c.send("POST", path, {{"conversation_id", f.conv()}, {"selected", json::array()}}).status, 409);
}

TEST(LifeCards, ListsClearWithTheirCounts) {
  Seeded f;
  struct Case {
    const char* list;
    int status;
    int cleared;
  } cases[] = {{"deliveries", 200, 2}, {"deliveries", 200, 0}, {"money", 200, 3}, {"receipts", 404, 0}};
  // The order of the cases matters: the first clears 2 deliveries, and the repeat finds none but
  // still answers 200 with 0.
  for (const auto& k : cases) {
    SCOPED_TRACE(k.list);
    Response r = f.c.send("DELETE", std::string("/v1/life/lists/") + k.list, json());
    ASSERT_EQ(r.status, k.status) << r.body;
    // The count is checked only on success, so the 0 given for the unknown list is never compared.
    if (k.status == 200) EXPECT_EQ(r.json_body()["cleared"], k.cleared);
  }
}
