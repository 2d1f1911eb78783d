// Replies the user steers: approvals decided from the card or the pending-approval panel, Stop and
// instructions sent while a reply runs, a retried send stored once, and the chat's memory meter
// with its summary.
#include <gtest/gtest.h>

#include <thread>

#include "harness.hpp"

using namespace korvi_test;

namespace {

// Runs replies through a live test server over HTTP and checks what each one streams, stores and
// leaves waiting. A test usually queues a named scenario, lets chat() run it and collect the
// frames, then compares the closing frame with the stored messages, approval states and pending
// list fetched by separate requests. The members depend on declaration order: the server needs the
// directory, the client needs the server's port, and the conversation id is fetched with that
// client. gtest builds the fixture anew for each test, so no state crosses between tests.
struct Replies : ::testing::Test {
  TempDir dir;
  TestServer server{TestServer::options(dir.path())};
  Client client = sign_in(server.port());
  std::string conversation = client.get("/v1/context").json_body()["conversation"]["id"];

  // A queued scenario serves one chat: in RetriedSendStoresTheMessageOnce the first send fails and
  // the next one succeeds without queueing again. A failed ASSERT here leaves only this helper,
  // not the calling test.
  void queue(const json& scenario) {
    ASSERT_EQ(request(server.port(), {"POST", "/__control/chat-scenarios", {}, scenario.dump()}).status, 200);
  }
  // Returns the frames once the whole response is in. EXPECT is used for the status because ASSERT
  // can't be used in a function that returns a value.
  std::vector<SseFrame> chat(const json& extra = json::object(), const std::string& message = "Send the e-mail") {
    json body = {{"conversation_id", conversation}, {"message", message}};
    // Callers that pass {} for extra hand over a null json, and update() throws on null, so only
    // objects are merged. A key in extra replaces the same key in the body.
    if (extra.is_object()) body.update(extra);
    Response r = client.send("POST", "/v1/chat/stream", body);
    EXPECT_EQ(r.status, 200);
    return read_sse(r.body);
  }
  json messages() { return client.get("/v1/conversations/" + conversation + "/messages").json_body(); }
  json state_of(const std::string& id) { return client.get("/v1/approvals/" + id + "/state").json_body(); }
  // Gives back the whole response, so tests can check refusals such as 404 and 409 as well as the
  // resulting state.
  Response decide(const std::string& id, const std::string& decision) {
    return client.send("POST", "/v1/approvals/" + id + "/decide",
                       {{"decision", decision}, {"note", ""}, {"always", false}});
  }
  json pending() { return client.get("/v1/dashboard").json_body()["pending_approvals"]; }
};

}  // namespace

TEST_F(Replies, ApprovalCardIsDecidedOnce) {
  struct Case {
    const char* decision;
    const char* state;
  } cases[] = {{"approved", "sent"}, {"rejected", "not_sent"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.decision);
    // Queued inside the loop because each pass runs its own chat and needs its own approval.
    queue({{"name", "approval_card"}});
    auto frames = chat();
    std::string id;
    // The card is looked at only after the type matches, since frames of other types need not
    // carry one.
    for (const auto& f : frames)
      if (f.data["type"] == "card" && f.data["card"]["type"] == "approval") id = f.data["card"]["approval_id"];
    // Stops here on an empty id, which would otherwise go into the URLs below.
    ASSERT_FALSE(id.empty());
    json waiting = state_of(id);
    EXPECT_EQ(waiting["state"], "waiting");
    EXPECT_EQ(waiting["label"], "Waiting for your approval");

    Response r = decide(id, c.decision);
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(r.json_body()["state"], c.state);
    // Asks again in a separate request, so the decision must have been kept and not just echoed in
    // the answer.
    EXPECT_EQ(state_of(id)["state"], c.state);
    EXPECT_FALSE(state_of(id)["label"].get<std::string>().empty());
    EXPECT_EQ(decide(id, "approved").status, 409);  // a final state stays final
  }
  EXPECT_EQ(client.get("/v1/approvals/appr_unknown/state").status, 404);
  EXPECT_EQ(decide("appr_unknown", "approved").status, 404);
  // The id is unknown here too, yet the answer is 422 and not 404: a decision outside the accepted
  // words is refused before the approval is looked up.
  EXPECT_EQ(client.send("POST", "/v1/approvals/appr_unknown/decide", {{"decision", "maybe"}}).status, 422);
}

TEST_F(Replies, ReplyWaitingOnApprovalGoesOnOrEndsAsDecided) {
  struct Case {
    const char* decision;
    const char* state;
    size_t messages_after;  // the user's message, the reply, and a follow-up only when approved
  } cases[] = {{"approved", "sent", 3}, {"rejected", "not_sent", 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.decision);
    // A new conversation for each case keeps the counts independent. In a shared one the approved
    // case would leave 3 messages, and the rejected case would start from there instead of from
    // zero.
    conversation = client.send("POST", "/v1/conversations", json::object()).json_body()["id"];
    queue({{"name", "approval_wait"}});
    auto frames = chat();
    ASSERT_EQ(frames.back().data["type"], "done");
    // The finished reply carries no approval card, so this approval has to be found through the
    // pending list.
    for (const auto& card : frames.back().data["message"]["cards"]) EXPECT_NE(card["type"], "approval");

    json list = pending();
    // One entry in the second pass too, because the approval decided in the first pass has left
    // the list.
    ASSERT_EQ(list.size(), 1u);
    json approval = list[0];
    EXPECT_EQ(approval["conversation_id"], conversation);
    EXPECT_NE(approval["kind"], "user_interrupt");
    EXPECT_TRUE(approval["payload"]["details"].is_object());
    EXPECT_EQ(messages().size(), 2u);

    ASSERT_EQ(decide(approval["id"], c.decision).status, 200);
    EXPECT_EQ(state_of(approval["id"])["state"], c.state);
    EXPECT_TRUE(pending().empty());
    // Read straight after the decision without polling, so an approved follow-up must be stored by
    // the time decide() returns.
    json after = messages();
    ASSERT_EQ(after.size(), c.messages_after);
    // Holds in both cases: the last message is the follow-up after approval, or the original reply
    // after rejection.
    EXPECT_EQ(after.back()["role"], "assistant");
  }
}

TEST_F(Replies, StopAndInstructionsWhileAReplyRuns) {
  // Being turned down is not an error: the status is 200 either way and "accepted" tells whether a
  // running reply took the text. A missing field counts as not accepted.
  auto interject = [&](const std::string& text, const std::string& kind) {
    Response r =
        client.send("POST", "/v1/conversations/" + conversation + "/interject", {{"text", text}, {"kind", kind}});
    EXPECT_EQ(r.status, 200) << r.body;
    return r.json_body().value("accepted", false);
  };
  EXPECT_FALSE(interject("also mention roses", "instruction"));  // nothing runs yet

  queue({{"name", "slow"}});
  std::vector<SseFrame> frames;
  // The request blocks until the reply ends, so it runs on its own thread while this one
  // interjects. The thread writes to frames, which must not be read before join().
  std::thread reply([&] { frames = chat({}, "Tell me about gardens"); });
  // The reply may not have started yet, so the instruction is offered until it is taken. Refused
  // attempts leave nothing behind, which is why the text appears just once in interjections_left
  // below.
  bool accepted = false;
  while (!accepted) accepted = interject("also mention roses", "instruction");
  EXPECT_TRUE(interject("stop", "stop"));
  reply.join();

  ASSERT_FALSE(frames.empty());
  json done = frames.back().data;
  ASSERT_EQ(done["type"], "done");
  EXPECT_EQ(done["message"]["stopped_early"], true);
  // The instruction was accepted but the stop came before it was used, so it is handed back. The
  // stop itself is not listed.
  EXPECT_EQ(done["message"]["interjections_left"], json::array({"also mention roses"}));
  json stored = messages();
  // The user's message and the stopped reply; neither interjection is stored as a message of its
  // own.
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[1]["id"], done["message"]["id"]);
  EXPECT_FALSE(interject("stop", "stop"));  // the reply is over
  EXPECT_EQ(client.send("POST", "/v1/conversations/conv_missing/interject", {{"text", "stop"}}).status, 404);
  EXPECT_EQ(client.send("POST", "/v1/conversations/" + conversation + "/interject", json::object()).status, 422);

  // "Try again" on the stopped reply sends the same text as a retry: the new reply takes its place.
  auto again = chat({{"retry", true}}, "Tell me about gardens");
  ASSERT_EQ(again.back().data["type"], "done");
  stored = messages();
  // Still two: the retry adds no second user message, and the id check below shows that the
  // stopped reply was replaced.
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[0]["content"], "Tell me about gardens");
  EXPECT_EQ(stored[1]["id"], again.back().data["message"]["id"]);
}

TEST_F(Replies, RetriedSendStoresTheMessageOnce) {
  queue({{"name", "error_before_text"}});
  EXPECT_EQ(chat({}, "Plan my week").back().data["type"], "error");
  // The user's message is stored even though the reply failed before any text.
  ASSERT_EQ(messages().size(), 1u);
  EXPECT_EQ(chat({{"retry", true}}, "Plan my week").back().data["type"], "done");
  json stored = messages();
  // Two and not three: the retry reuses the stored message and adds only the reply.
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[0]["content"], "Plan my week");
  EXPECT_EQ(stored[1]["role"], "assistant");
  // The same words sent again on purpose are a new message.
  chat({}, "Plan my week");
  EXPECT_EQ(messages().size(), 4u);
}

TEST_F(Replies, MemoryMeterAndSummary) {
  std::string base = "/v1/conversations/" + conversation;
  json empty = client.get(base + "/context").json_body();
  EXPECT_EQ(empty["percent"], 0);
  EXPECT_EQ(empty["compactions"], 0);
  EXPECT_EQ(empty["summarized"], false);
  // A short chat has nothing to summarize.
  chat({}, "Hello");
  json short_chat = client.send("POST", base + "/compact", json::object()).json_body();
  EXPECT_EQ(short_chat["compactions"], 0);
  // The meter has moved off zero after a single exchange, though nothing was summarized.
  EXPECT_GT(short_chat["percent"].get<double>(), 0);

  // Long questions give the summary something to shorten. With the "Hello" exchange this makes 6
  // rounds of 2 messages, the 12 expected below.
  for (int i = 0; i < 5; ++i) chat({}, "Question number " + std::to_string(i) + std::string(800, 'x'));
  json before = client.get(base + "/context").json_body();
  json all = messages();
  ASSERT_EQ(all.size(), 12u);
  json after = client.send("POST", base + "/compact", json::object()).json_body();
  EXPECT_EQ(after["compactions"], 1);
  EXPECT_EQ(after["summarized"], true);
  EXPECT_FALSE(after["summary"].get<std::string>().empty());
  // With 12 messages this is index 7, so the summary covers 0 to 7 and leaves 8 to 11.
  EXPECT_EQ(after["summary_through_message_id"], all[all.size() - 5]["id"]);  // the last four stay word for word
  EXPECT_LT(after["percent"].get<double>(), before["percent"].get<double>());
  // Reading the meter returns the same object that compacting returned, so the summary was stored
  // with the chat.
  EXPECT_EQ(client.get(base + "/context").json_body(), after);
  // With no new messages since, compacting again does nothing and the count stays at 1.
  EXPECT_EQ(client.send("POST", base + "/compact", json::object()).json_body()["compactions"], 1);

  EXPECT_EQ(client.get("/v1/conversations/conv_missing/context").status, 404);
  EXPECT_EQ(client.send("POST", "/v1/conversations/conv_missing/compact", json::object()).status, 404);
}
