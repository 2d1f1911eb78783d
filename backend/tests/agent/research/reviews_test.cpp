// Reviews, shared replies and research replies: a review runs and ends with what the reviewers
// found; one reply becomes a link after a check for personal details; a research run reports its
// steps, keeps its sources and a report file; an analyst scan starts from its card once.
#include <gtest/gtest.h>

#include "harness.hpp"

using namespace korvi_test;

namespace {

// Checks reviews, shared replies, research runs and analyst scans through HTTP requests. The
// fixture scripts the chat's answer, sends one question and keeps the ids of both messages, which
// the review and sharing tests then use as targets. Control calls set how the server behaves next,
// so they come before the requests they affect. Results are mostly confirmed by reading the
// messages or shares again instead of relying on the first response.
struct Fixture : OneAccount {
  std::string chat = new_chat();
  std::string question, reply;
  // The default question contains a mail address on purpose: the sharing test needs exactly one
  // personal detail in the question.
  explicit Fixture(const std::string& text = "Mail me at ria@example.com: when did the bridge open?") {
    control("/__control/chat-scenarios", {{"name", "default"}, {"text", "The bridge opened in 1932."}});
    c.send("POST", "/v1/chat/stream", {{"conversation_id", chat}, {"message", text}});
    // The conditional yields a reference to one of the two strings and assigns to it. Any role
    // other than assistant lands in question, and a later message of the same kind replaces an
    // earlier one.
    for (const auto& m : messages()) (m.value("role", "") == "assistant" ? reply : question) = m["id"];
  }
  json messages() { return c.get("/v1/conversations/" + chat + "/messages").json_body(); }
  json message(const std::string& id) {
    for (const auto& m : messages())
      if (m["id"] == id) return m;
    // An unknown id gives JSON null, so the caller's field checks fail instead of finding a
    // message.
    return nullptr;
  }
  int put_control(const char* path, const json& body) {
    return request(server.port(), {"PUT", path, {}, body.dump()}).status;
  }
};

}  // namespace

TEST(Reviews, AReviewRunsThenCarriesWhatTheReviewersFound) {
  Fixture f;
  // With no delay the review is finished by the next read of the message, although the response
  // that starts it still says "running".
  ASSERT_EQ(f.put_control("/__control/reviews", {{"after_ms", 0}, {"issues_fixed", 1}, {"notes", 2}}), 200);
  json estimate = f.c.send("POST", "/v1/reviews/estimate", {{"message_id", f.reply}}).json_body();
  EXPECT_TRUE(estimate["available"].get<bool>());
  EXPECT_GT(estimate["max_usd"].get<double>(), estimate["typical_usd"].get<double>());

  Response started = f.c.send("POST", "/v1/reviews", {{"message_id", f.reply}});
  ASSERT_EQ(started.status, 201) << started.body;
  EXPECT_EQ(started.json_body()["status"], "running");
  json review = f.message(f.reply)["review"];
  EXPECT_EQ(review["status"], "done");
  EXPECT_EQ(review["issues_fixed"], 1);
  EXPECT_EQ(review["notes"], 2);
  json detail = f.c.get("/v1/reviews/" + review["id"].get<std::string>()).json_body();
  // The size is asserted as two, the number of reviewers reported for this run.
  ASSERT_EQ(detail["reviewers_detail"].size(), 2u);
  EXPECT_TRUE(detail["revised"].get<bool>());
}

TEST(Reviews, BadTargetsAndMissingReviewersAreRefused) {
  Fixture f;
  // A minute's delay keeps the accepted review unfinished while the last row below asks for the
  // same reply again.
  ASSERT_EQ(f.put_control("/__control/reviews", {{"after_ms", 60000}}), 200);
  struct Case {
    json body;
    int status;
  };
  // Row order matters: the same body gets 201 first and 409 on the repeat. The rows before it are
  // refused and must not start a review, or the 201 row would fail.
  for (const auto& [body, status] : std::vector<Case>{{json::object(), 422},
                                                      {{{"message_id", f.reply}, {"task_id", "t"}}, 422},
                                                      {{{"message_id", f.question}}, 422},
                                                      {{{"message_id", "msg_nothere"}}, 404},
                                                      {{{"message_id", f.reply}}, 201},
                                                      {{{"message_id", f.reply}}, 409}})
    EXPECT_EQ(f.c.send("POST", "/v1/reviews", body).status, status) << body.dump();
  ASSERT_EQ(f.put_control("/__control/reviews", {{"available", false}}), 200);
  // The estimate still answers when no reviewers are available and says so in a field, while
  // starting a review is refused with 409.
  EXPECT_FALSE(f.c.send("POST", "/v1/reviews/estimate", {{"message_id", f.reply}}).json_body()["available"].get<bool>());
  EXPECT_EQ(f.c.send("POST", "/v1/reviews", {{"message_id", f.reply}}).status, 409);
  EXPECT_EQ(f.put_control("/__control/reviews", {{"outcome", "maybe"}}), 422);
}

TEST(SharedReplies, PersonalDetailsAskForConfirmationAndTheLinkCanBeStopped) {
  Fixture f;
  json check = f.c.send("POST", "/v1/messages/" + f.reply + "/share-check", json::object()).json_body();
  EXPECT_FALSE(check["private"].get<bool>());
  EXPECT_EQ(check["question_findings"].size(), 1u);
  std::string path = "/v1/messages/" + f.reply + "/share";
  // Five days is not an accepted lifetime, though seven is. This request also lacks confirmation,
  // so the 422 shows that the lifetime is checked first.
  EXPECT_EQ(f.c.send("POST", path, {{"include_question", true}, {"expires_days", 5}}).status, 422);
  // Including the question with its mail address needs confirmation; the next request leaves the
  // question out and goes through without it.
  EXPECT_EQ(f.c.send("POST", path, {{"include_question", true}}).status, 409);
  EXPECT_EQ(f.c.send("POST", path, {{"include_question", false}, {"expires_days", 7}}).status, 201);
  Response made = f.c.send("POST", path, {{"include_question", true}, {"confirmed", true}});
  ASSERT_EQ(made.status, 201) << made.body;
  json shares = f.c.get("/v1/shares").json_body();
  // Two requests returned 201, so two links exist and the refused ones created none.
  EXPECT_EQ(shares["shares"].size(), 2u);
  EXPECT_TRUE(shares["chats"].empty());
  EXPECT_EQ(f.c.send("DELETE", "/v1/shares/" + made.json_body()["id"].get<std::string>(), json()).status, 204);
  EXPECT_EQ(f.c.get("/v1/shares").json_body()["shares"].size(), 1u);
  // Sharing is offered for replies, so the id of the person's own message is not found.
  EXPECT_EQ(f.c.send("POST", "/v1/messages/" + f.question + "/share-check", json::object()).status, 404);
}

TEST(SharedReplies, APrivateReplyCannotBeLinked) {
  OneAccount a;
  // The true argument makes the chat private, which the share check reports below.
  std::string chat = a.new_chat(true);
  a.c.send("POST", "/v1/chat/stream", {{"conversation_id", chat}, {"message", "Hello"}});
  std::string reply;
  for (const auto& m : a.c.get("/v1/conversations/" + chat + "/messages").json_body())
    if (m.value("role", "") == "assistant") reply = m["id"];
  EXPECT_TRUE(a.c.send("POST", "/v1/messages/" + reply + "/share-check", json::object()).json_body()["private"].get<bool>());
  // Confirming does not help here: it covers personal details, not a private chat.
  EXPECT_EQ(a.c.send("POST", "/v1/messages/" + reply + "/share", {{"confirmed", true}}).status, 403);
}

TEST(Research, ARunReportsItsStepsAndKeepsItsSourcesAndReport) {
  OneAccount a;
  std::string chat = a.new_chat();
  ASSERT_EQ(a.control("/__control/chat-scenarios", {{"name", "research"}, {"hold_ms", 1}}).status, 200);
  Response r = a.c.send("POST", "/v1/chat/stream", {{"conversation_id", chat}, {"message", "How old is the tunnel?"}});
  std::vector<std::string> steps;
  json report;
  for (const auto& f : read_sse(r.body)) {
    if (f.data.value("type", "") == "research_step") steps.push_back(f.data.value("step", ""));
    // A later card would replace an earlier one, so report holds the last card of the stream.
    if (f.data.value("type", "") == "card") report = f.data["card"];
    // This type must not reach the client; the sources are read from the stored message instead.
    EXPECT_NE(f.data.value("type", ""), "_sources");
  }
  EXPECT_GE(steps.size(), 4u);
  EXPECT_EQ(steps.back(), "finish");
  // Without a card, report is still null and this stops the test before its formats are indexed.
  ASSERT_EQ(report["kind"], "research_report");
  std::string upload = report["formats"][0]["upload_id"];
  EXPECT_EQ(a.c.get("/v1/viewer/upload/" + upload).status, 200);
  json stored = a.c.get("/v1/conversations/" + chat + "/messages").json_body().back();
  EXPECT_EQ(stored["sources"].size(), 3u);
}

TEST(Research, StartingFromTheEstimateAnswersTheSameQuestionWithoutStoringItAgain) {
  OneAccount a;
  std::string chat = a.new_chat();
  const std::string question = "How old is the tunnel?";
  ASSERT_EQ(a.control("/__control/chat-scenarios", {{"name", "research_estimate"}}).status, 200);
  a.c.send("POST", "/v1/chat/stream", {{"conversation_id", chat}, {"message", question}});
  // The scenario has to be switched between the two sends: the first produces the estimate, the
  // next the research itself.
  ASSERT_EQ(a.control("/__control/chat-scenarios", {{"name", "research"}, {"hold_ms", 1}}).status, 200);
  a.c.send("POST", "/v1/chat/stream",
           {{"conversation_id", chat}, {"message", question}, {"effort", "thorough"}, {"research_ok", true}});
  // The same words sent later, after the research, are a new message.
  a.c.send("POST", "/v1/chat/stream", {{"conversation_id", chat}, {"message", question}, {"effort", "thorough"}, {"research_ok", true}});
  int asked = 0;
  for (const auto& m : a.c.get("/v1/conversations/" + chat + "/messages").json_body())
    if (m.value("role", "") == "user" && m.value("content", "") == question) ++asked;
  // Three sends leave two stored questions: the first is stored, the go-ahead reuses it, and the
  // repeat after the research adds one.
  EXPECT_EQ(asked, 2);
}

TEST(Research, AnAnalystScanStartsOnceFromItsCard) {
  OneAccount a;
  // The handle and number of posts match the request body below.
  json card = {{"type", "scan_estimate"}, {"handle", "chartguy"}, {"posts", 40}, {"status", "waiting"}};
  json seeded = a.control("/__control/seed", {{"conversations", {{{"title", "Scan"}, {"messages", {{{"role", "assistant"}, {"content", "Shall I?"}, {"cards", {card}}}}}}}}}).json_body();
  std::string chat = seeded["conversation_ids"][0];
  std::string message = a.c.get("/v1/conversations/" + chat + "/messages").json_body()[0]["id"];
  json body = {{"conversation_id", chat}, {"handle", "chartguy"}, {"posts", 40}, {"days_after", 7}, {"message_id", message}, {"card_index", 0}};
  struct Case {
    json change;
    int status;
  };
  // Each row changes one field of a valid body, or none. The refused rows come first and must
  // leave the card waiting, since the unchanged body then gets 201. Sending it once more gets 409
  // because the card has been used. Index 3 is not found, as the message has a single card.
  for (const auto& [change, status] : std::vector<Case>{{{{"handle", "bad handle!"}}, 422},
                                                        {{{"posts", 0}}, 422},
                                                        {{{"card_index", 3}}, 404},
                                                        {json::object(), 201},
                                                        {json::object(), 409}}) {
    // A fresh copy for each row keeps one row's change from leaking into the next.
    json sent = body;
    sent.update(change);
    EXPECT_EQ(a.c.send("POST", "/v1/analyst-scans", sent).status, status) << change.dump();
  }
  EXPECT_EQ(a.c.get("/v1/conversations/" + chat + "/messages").json_body()[0]["cards"][0]["status"], "started");
}
