// The day brief and new-mail announcements: what waits, the question put into the open chat, and
// Korvi's follow-up to each answer.
#include <gtest/gtest.h>

#include "harness.hpp"

using namespace korvi_test;

namespace {

// Each test, and each case of the last one, builds its own fixture and so starts with no brief,
// mail or notification. State is created through the /__control paths, acted on through the /v1
// paths with the client c, and read back from the chat and the pending endpoints.
struct Fixture : OneAccount {
  std::string chat(bool is_private = false) { return new_chat(is_private); }
  // A gtest ASSERT can only be used in a function that returns void, so a failed control call is
  // recorded here with its body and the test goes on.
  json make(const std::string& path, json body) {
    Response r = control(path, body);
    EXPECT_EQ(r.status, 200) << r.body;
    return r.json_body();
  }
  json messages(const std::string& conv) { return c.get("/v1/conversations/" + conv + "/messages").json_body(); }
  // Kinds keep the order of the server's list, so comparing the whole array also catches an extra
  // or repeated notification.
  json notification_kinds() {
    json kinds = json::array();
    for (const auto& n : c.get("/v1/notifications").json_body()) kinds.push_back(n["kind"]);
    return kinds;
  }
};

}  // namespace

TEST(Announcements, TheDayBriefIsAskedOnceInTheOpenChat) {
  Fixture f;
  // The private chat must really exist, otherwise its refusal below would be the 404 of an unknown
  // chat and not the 409.
  std::string conv = f.chat(), hidden = f.chat(true);
  EXPECT_EQ(f.c.get("/v1/life/brief/pending").json_body(), (json{{"brief", nullptr}}));
  // The chat is valid here, so this 404 can only be about the brief, which has not been made yet.
  EXPECT_EQ(f.c.send("POST", "/v1/life/brief/ask", {{"conversation_id", conv}}).status, 404);

  std::string brief = f.make("/__control/life-brief", json::object())["brief"]["id"];
  EXPECT_EQ(f.c.get("/v1/life/brief/pending").json_body(), (json{{"brief", {{"id", brief}}}}));
  // Braces around one string build a one-element json array, so this demands exactly one
  // notification.
  EXPECT_EQ(f.notification_kinds(), (json{"day_brief"}));

  struct Refusal {
    const char* what;
    json body;
    int status;
  } refusals[] = {
      {"no chat", json::object(), 422},
      {"an unknown chat", {{"conversation_id", "conv_none"}}, 404},
      {"a private chat", {{"conversation_id", hidden}}, 409},
  };
  // A refused ask must leave the brief waiting, because the ask after this loop uses the same
  // brief and has to succeed.
  for (const auto& r : refusals) {
    SCOPED_TRACE(r.what);
    EXPECT_EQ(f.c.send("POST", "/v1/life/brief/ask", r.body).status, r.status);
  }

  Response asked = f.c.send("POST", "/v1/life/brief/ask", {{"conversation_id", conv}});
  ASSERT_EQ(asked.status, 200) << asked.body;
  EXPECT_FALSE(asked.json_body()["speak"].get<std::string>().empty());
  json msgs = f.messages(conv);
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_EQ(msgs[0]["cards"][0]["type"], "day_brief_ask");
  // The spoken text and the text stored in the chat must be the same sentence.
  EXPECT_EQ(msgs[0]["content"], asked.json_body()["speak"]);
  // Asking takes the brief off the pending list, yet the same ask still succeeds afterwards and
  // gives back the first message's id.
  EXPECT_EQ(f.c.get("/v1/life/brief/pending").json_body(), (json{{"brief", nullptr}}));

  // The bell's entry asks again later: the question is not repeated in the same chat.
  Response again = f.c.send("POST", "/v1/life/brief/ask", {{"conversation_id", conv}});
  EXPECT_EQ(again.json_body()["message_id"], asked.json_body()["message_id"]);
  EXPECT_EQ(f.messages(conv).size(), 1u);
}

TEST(Announcements, NewMailIsAnnouncedOnceAndPointsToItsChat) {
  Fixture f;
  std::string conv = f.chat(), other = f.chat();
  EXPECT_EQ(f.c.get("/v1/mail/pending").json_body(), (json{{"announcement", nullptr}}));
  json made = f.make("/__control/mail", {{"age_s", 30}, {"quiet", true}, {"count", 2}});
  std::string id = made["announcement"]["id"];
  json pending = f.c.get("/v1/mail/pending").json_body()["announcement"];
  EXPECT_EQ(pending["id"], id);
  EXPECT_EQ(pending["quiet"], true);
  // Time passes between making the mail and reading it, so the age is checked as a lower bound and
  // not as exactly 30.
  EXPECT_GE(pending["age_s"].get<double>(), 30);
  EXPECT_EQ(f.notification_kinds(), (json{"mail"}));

  EXPECT_EQ(f.c.send("POST", "/v1/mail/announcements/mail_none/ask", {{"conversation_id", conv}}).status, 404);
  Response asked = f.c.send("POST", "/v1/mail/announcements/" + id + "/ask", {{"conversation_id", conv}});
  ASSERT_EQ(asked.status, 200) << asked.body;
  EXPECT_EQ(asked.json_body()["conversation_id"], conv);
  json card = f.messages(conv)[0]["cards"][0];
  // The whole card is compared, so an additional field fails too; the count of 2 is the one given
  // to the control path above.
  EXPECT_EQ(card, (json{{"type", "mail_announce"}, {"count", 2}, {"announcement_id", id}}));
  EXPECT_EQ(f.c.get("/v1/mail/pending").json_body(), (json{{"announcement", nullptr}}));

  // Asked from another chat (the bell), the reply names the chat that already holds the question.
  Response elsewhere = f.c.send("POST", "/v1/mail/announcements/" + id + "/ask", {{"conversation_id", other}});
  EXPECT_EQ(elsewhere.json_body()["conversation_id"], conv);
  EXPECT_TRUE(f.messages(other).empty());
}

TEST(Announcements, EachAnswerGetsItsFollowUp) {
  // One answer sent to the announcement and what must come back. An empty card means a follow-up
  // message without cards, which is different from nullptr.
  struct Say {
    const char* answer;
    const char* text;
    const char* card;  // the card of Korvi's follow-up; nullptr: no follow-up message at all
    // Whether the reply's "speak" is a string. "show" expects a card but nothing spoken.
    bool spoken;
  };
  struct Case {
    const char* what;
    std::vector<Say> says;
    // Whether mail that arrives after all the answers is still announced.
    bool still_announcing;
  } cases[] = {
      {"tell me", {{"yes", "", "mail_details", true}}, true},
      {"just who", {{"who", "", "", true}}, true},
      {"show me", {{"show", "", "mail_details", false}}, true},
      {"nobody answered", {{"later", "timeout", nullptr, false}}, true},
      {"answered before the timeout", {{"yes", "", "mail_details", true}, {"later", "timeout", nullptr, false}}, true},
      {"stop, then keep", {{"stop", "", "mail_stop_confirm", true}, {"later", "", "", true}}, true},
      {"stop, then turn off", {{"stop", "", "mail_stop_confirm", true}, {"stop", "", "", true}}, false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    // A fresh account for each case, since turning announcements off in one case would silence the
    // next.
    Fixture f;
    std::string conv = f.chat();
    std::string id =
        f.make("/__control/mail", {{"items", {{{"from", "Ann Example"}, {"subject", "Lunch"}}}}})["announcement"]["id"];
    ASSERT_EQ(f.c.send("POST", "/v1/mail/announcements/" + id + "/ask", {{"conversation_id", conv}}).status, 200);
    // An answer outside the known set is refused and must not use up the question, as the first
    // real answer below still has to work.
    EXPECT_EQ(f.c.send("POST", "/v1/mail/announcements/" + id + "/answer",
                       {{"conversation_id", conv}, {"answer", "maybe"}, {"text", ""}})
                  .status,
              422);
    // Answers build on each other: the first "stop" only brings a confirm card, then a second
    // "stop" turns announcements off while "later" keeps them.
    for (const auto& s : k.says) {
      SCOPED_TRACE(s.answer);
      // Counted anew before each answer. In "answered before the timeout", "yes" adds one message
      // and the late timeout adds none.
      size_t before = f.messages(conv).size();
      Response r = f.c.send("POST", "/v1/mail/announcements/" + id + "/answer",
                            {{"conversation_id", conv}, {"answer", s.answer}, {"text", s.text}});
      ASSERT_EQ(r.status, 200) << r.body;
      EXPECT_EQ(r.json_body()["speak"].is_string(), s.spoken);
      json msgs = f.messages(conv);
      ASSERT_EQ(msgs.size(), before + (s.card ? 1 : 0));
      if (!s.card) continue;
      json cards = msgs.back()["cards"];
      // A follow-up without cards reads as an empty string here, which is what "who" and the
      // closing answers expect.
      EXPECT_EQ(cards.empty() ? "" : cards[0]["type"].get<std::string>(), s.card);
      if (s.spoken) EXPECT_EQ(r.json_body()["speak"], msgs.back()["content"]);
      // The answer is a plain char pointer, so it is wrapped in a string to compare the text and
      // not the address.
      if (std::string(s.answer) == "who")
        EXPECT_NE(msgs.back()["content"].get<std::string>().find("Ann Example"), std::string::npos);
    }
    // New mail comes in after the conversation is over; it is pending again unless the user
    // confirmed the stop.
    f.make("/__control/mail", json::object());
    EXPECT_EQ(f.c.get("/v1/mail/pending").json_body()["announcement"].is_object(), k.still_announcing);
  }
}
