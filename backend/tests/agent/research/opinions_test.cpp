// Second opinions: another provider's answer streams as events and is kept for the chat; the
// next provider offered skips those that answered; test control makes answers fail or stop early.
#include <gtest/gtest.h>

#include <algorithm>

#include "harness.hpp"

using namespace korvi_test;

namespace {

// Asks for second opinions on a chat reply and checks the event stream, what is stored and which
// provider is offered next. Construction sends a question and keeps the assistant reply's id,
// which later requests refer to. Control modes change how the following answers end, so a mode has
// to be set before asking.
struct Fixture : OneAccount {
  std::string chat = new_chat();
  std::string reply;
  Fixture() {
    c.send("POST", "/v1/chat/stream", {{"conversation_id", chat}, {"message", "What is the capital of Peru?"}});
    for (const auto& m : c.get("/v1/conversations/" + chat + "/messages").json_body())
      if (m.value("role", "") == "assistant") reply = m["id"];
  }
  // The provider is json so that a test can pass null and leave the choice to the server. If last
  // is given, it is overwritten at each event and ends up holding the final one.
  std::vector<std::string> ask(const json& provider, json* last = nullptr) {
    Response r = c.send("POST", "/v1/second-opinions/stream", {{"message_id", reply}, {"provider", provider}});
    EXPECT_EQ(r.status, 200) << r.body;
    std::vector<std::string> types;
    for (const auto& f : read_sse(r.body)) {
      types.push_back(f.data.value("type", ""));
      if (last) *last = f.data;
    }
    return types;
  }
  std::string offered() {
    return c.get("/v1/second-opinions/options?message_id=" + reply).json_body().value("default", "");
  }
  void mode(const char* m) {
    // ASSERT returns from this helper alone; the calling test carries on after a failure.
    ASSERT_EQ(request(server.port(), {"PUT", "/__control/second-opinions", {}, json{{"mode", m}}.dump()}).status, 200);
  }
};

}  // namespace

TEST(SecondOpinions, AnAnswerStreamsIsKeptAndTheNextProviderIsOffered) {
  Fixture f;
  ASSERT_FALSE(f.reply.empty());
  EXPECT_EQ(f.offered(), "openai");
  json last;
  auto types = f.ask(nullptr, &last);
  // Needed before the fixed indexes and end() - 3 below, which would run outside a shorter list.
  ASSERT_GE(types.size(), 6u);
  EXPECT_EQ(types.front(), "start");
  EXPECT_EQ(types[1], "searching");
  EXPECT_EQ(types[2], "delta");
  EXPECT_EQ(std::vector<std::string>(types.end() - 3, types.end()), (std::vector<std::string>{"comparison", "sources", "done"}));
  EXPECT_EQ(last["opinion"]["provider"], "openai");
  json stored = f.c.get("/v1/second-opinions?conversation_id=" + f.chat).json_body();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0]["status"], "done");
  // The offer moves from openai to xai because openai has now answered.
  EXPECT_EQ(f.offered(), "xai");
}

TEST(SecondOpinions, TestControlMakesAnswersFailOrStopEarly) {
  Fixture f;
  f.mode("close_early");
  // An early close still delivers some text, so a reader has to take the missing "done" as the
  // sign of an incomplete answer.
  auto early = f.ask("xai");
  EXPECT_EQ(early.front(), "start");
  EXPECT_EQ(std::count(early.begin(), early.end(), "done"), 0);
  EXPECT_EQ(std::count(early.begin(), early.end(), "delta") > 0, true);

  f.mode("pictures");
  json last;
  // The failure arrives as an event inside a 200 response, since ask() checks that status as well.
  EXPECT_EQ(f.ask("openai", &last), (std::vector<std::string>{"start", "error"}));
  EXPECT_NE(last["detail"].get<std::string>().find("can't look at pictures"), std::string::npos);
  // A failed answer does not count as asked.
  EXPECT_EQ(f.offered(), "openai");
  EXPECT_EQ(request(f.server.port(), {"PUT", "/__control/second-opinions", {}, json{{"mode", "loud"}}.dump()}).status, 422);
}
