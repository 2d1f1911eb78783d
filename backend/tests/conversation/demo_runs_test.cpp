// Without an AI service, the user's own words (the welcome chips among them) and Agent mode start
// the runs this computer can play, each told as a demonstration; other words get the built-in
// reply.
#include <gtest/gtest.h>

#include "harness.hpp"

using namespace korvi_test;

namespace {

struct Demo : OneAccount {
  std::string chat = new_chat();

  // Sends `message` and answers the stored reply.
  json ask(const std::string& message, json extra = json::object(), const std::string& in = "") {
    json body = {{"conversation_id", in.empty() ? chat : in}, {"message", message}};
    body.update(extra);
    Response r = c.send("POST", "/v1/chat/stream", body);
    EXPECT_EQ(r.status, 200) << r.body;
    for (const auto& f : read_sse(r.body))
      if (f.data.value("type", "") == "done") return f.data["message"];
    ADD_FAILURE() << "no done frame in " << r.body;
    return json::object();
  }
  static json card_of(const json& reply, const std::string& type) {
    for (const auto& card : reply.value("cards", json::array()))
      if (card.value("type", "") == type) return card;
    return nullptr;
  }
  static std::vector<std::string> card_types(const json& reply) {
    std::vector<std::string> out;
    for (const auto& card : reply.value("cards", json::array())) out.push_back(card.value("type", ""));
    return out;
  }
};

bool says(const json& reply, const std::string& words) {
  return reply.value("content", "").find(words) != std::string::npos;
}

}  // namespace

TEST(DemoRuns, WordsAndChipsStartTheFittingRunToldAsADemonstration) {
  struct Case {
    const char* words;
    std::vector<std::string> cards;
  } cases[] = {
      {"Research this and give me a short, sourced summary: the harbour tunnel", {"research_estimate", "failover_note"}},
      {"Help me plan my week. Here's what I need to get done: dentist, taxes", {"schedule", "failover_note"}},
      {"Summarize the attached document in plain language and list anything I need to act on.",
       {"task_progress", "task_progress", "failover_note"}},
      {"Every Monday at 9 send me a digest of the news", {"schedule", "failover_note"}},
      {"Make a picture of a lighthouse at dusk", {"image_estimate", "failover_note"}},
      {"Create a short video of waves on a beach", {"video_estimate", "failover_note"}},
      {"Open tables.example.com and book a table for two on Friday", {"browser_plan", "failover_note"}},
      {"Scan @trader's posts and check how the calls did", {"scan_estimate", "failover_note"}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.words);
    Demo d;
    json reply = d.ask(k.words);
    EXPECT_EQ(Demo::card_types(reply), k.cards);
    EXPECT_TRUE(says(reply, "A demonstration, played by this computer")) << reply["content"];
    EXPECT_TRUE(says(reply, "No AI service is set up"));
    EXPECT_EQ(reply["provider"], "local");
  }
}

TEST(DemoRuns, WordsNoRunFitsGetTheBuiltInReply) {
  for (const char* words : {"Draft a short, friendly email to Ann", "What happened on Monday?", "Look at this image",
                            "Write to me@example.com about it", "Please inspect and summarize the attached file(s)."}) {
    SCOPED_TRACE(words);
    Demo d;
    json reply = d.ask(words);
    EXPECT_EQ(Demo::card_types(reply), std::vector<std::string>{"failover_note"});
    EXPECT_FALSE(says(reply, "A demonstration"));
    EXPECT_TRUE(says(reply, "No AI service is set up on this computer yet"));
  }
}

TEST(DemoRuns, AgentModeStartsAnAgentRunWhoseCardsTheReplyCarries) {
  Demo d;
  ASSERT_EQ(d.c.send("PATCH", "/v1/conversations/" + d.chat, {{"agent_mode", "agent"}}).status, 200);
  json reply = d.ask("Tidy up my notes from last week");
  ASSERT_EQ(Demo::card_types(reply), (std::vector<std::string>{"task_progress", "task_progress", "failover_note"}));
  std::string run_id = reply["cards"][0]["task_ids"][0];
  Response run = d.c.get("/v1/tasks/" + run_id + "/detail");
  ASSERT_EQ(run.status, 200) << run.body;
  EXPECT_NE(run.body.find("Tidy up my notes from last week"), std::string::npos) << run.body;
  EXPECT_NE(run.body.find("Write Summary.md"), std::string::npos) << run.body;
  EXPECT_EQ(reply["cards"][1]["task_ids"].size(), 3u);
}

TEST(DemoRuns, APrivateChatGetsTheBuiltInReply) {
  Demo d;
  std::string secret = d.new_chat(true);
  json reply = d.ask("Research the harbour tunnel", json::object(), secret);
  EXPECT_EQ(Demo::card_types(reply), std::vector<std::string>{"failover_note"});
  EXPECT_EQ(d.c.get("/v1/schedules").json_body(), json::array());
}

TEST(DemoRuns, AResearchEstimateAnsweredRunsTheCheckOrGivesTheBuiltInReply) {
  const std::string question = "Research this and give me a short, sourced summary: the harbour tunnel";
  {
    Demo d;
    d.ask(question);
    json reply = d.ask(question, {{"effort", "thorough"}, {"research_ok", true}});
    EXPECT_FALSE(Demo::card_of(reply, "file").is_null()) << reply;
    EXPECT_EQ(reply["sources"].size(), 3u);
    EXPECT_TRUE(says(reply, "A demonstration"));
    // The question is stored once; the estimate's reply and the run's follow it.
    json all = d.c.get("/v1/conversations/" + d.chat + "/messages").json_body();
    int asked = 0;
    for (const auto& m : all) asked += m["role"] == "user";
    EXPECT_EQ(asked, 1);
  }
  {
    Demo d;
    d.ask(question);
    json reply = d.ask(question, {{"effort", "quick"}});
    EXPECT_EQ(Demo::card_types(reply), std::vector<std::string>{"failover_note"});
    EXPECT_TRUE(says(reply, "No AI service is set up on this computer yet"));
  }
}

TEST(DemoRuns, AScheduleProposalKeepsTheTimetableTheWordsSay) {
  struct Case {
    const char* words;
    const char* description;
  } cases[] = {
      {"Help me plan my week. Here's what I need to get done: dentist on Tuesday", "Every Monday at 9:00 AM"},
      {"Every weekday at 7:30 am tell me the weather", "Every weekday at 7:30 AM"},
      {"Each Friday at 5pm remind me to send the timesheet", "Every Friday at 5:00 PM"},
      {"Every Tuesday and Thursday at 18:15 check the train times", "Every Tuesday and Thursday at 6:15 PM"},
      {"Daily at 12 am back up my notes", "Every day at 12:00 AM"},
      {"Every morning send me the headlines", "Every day at 8:00 AM"},
      {"Every weekend look for concerts nearby", "Every weekend day at 9:00 AM"},
      {"Every month remind me to pay rent", "1st of every month at 9:00 AM"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.words);
    Demo d;
    json reply = d.ask(k.words);
    json card = Demo::card_of(reply, "schedule");
    ASSERT_FALSE(card.is_null()) << reply;
    json s = d.c.get("/v1/schedules/" + card["schedule_id"].get<std::string>()).json_body();
    EXPECT_EQ(s["description"], k.description);
    EXPECT_EQ(s["status"], "proposed");
    EXPECT_EQ(s["conversation_id"], d.chat);
  }
}
