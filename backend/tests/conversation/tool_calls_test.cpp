// Tools of the user's MCP servers called from a chat: the AI service (a fake on a loopback port)
// is offered the switched-on tools of connected servers, asks for one in its streamed form, the
// tool is called on the fake MCP server and its answer goes back to the service, whose next words
// finish the reply. A tool that isn't read-only waits for the approval card; the rounds are bounded.
#include <glib.h>
#include <gtest/gtest.h>

#include <memory>

#include "fake_ai.hpp"
#include "fake_services.hpp"
#include "harness.hpp"

using namespace korvi_test;

namespace {

// The fakes and the directory are declared before the server, so it is destroyed before the
// services and files it works with. Each test gets a fresh set of all of them.
struct ToolCalls : ::testing::Test {
  FakeAi ai;
  FakeServices mcp;
  TempDir dir;
  std::unique_ptr<TestServer> server;
  Client c;
  std::string chat_id, server_id;

  // A test body starts only once a signed-in user, a chat id and a connected MCP server exist. The
  // fake's address has to be in the options before the server is built from them.
  void SetUp() override {
    auto o = TestServer::options(dir.path());
    o.ai_base_url = ai.base();
    server = std::make_unique<TestServer>(o);
    c = sign_in(server->port());
    chat_id = c.get("/v1/context").json_body()["conversation"]["id"];
    json added = c.send("POST", "/v1/custom/url",
                        {{"name", "Pages"}, {"url", mcp.url("/mcp")}, {"auth", "none"}, {"key", ""}, {"key_header", ""}, {"headers", json::array()}})
                     .json_body();
    ASSERT_TRUE(added.contains("id")) << added.dump();
    server_id = added["id"];
    // Connecting goes on after the add request has answered, so the status is polled, up to 600
    // times with 50 ms between, about 30 seconds. Any status other than "connecting" ends the wait
    // at once, so a failed connection shows in the next check without using up the time.
    for (int i = 0; i < 600 && server_record()["status"] == "connecting"; ++i) g_usleep(50 * 1000);
    ASSERT_EQ(server_record()["status"], "connected") << server_record().dump();
  }

  // Asks the API again on each call, so a polling caller sees the status change. The result is
  // null when the id isn't in the list.
  json server_record() {
    json list = c.get("/v1/connectors").json_body();
    for (const auto& m : list["mcp"])
      if (m["id"] == server_id) return m;
    return nullptr;
  }
  // Stores a made-up key for the provider. A failed ASSERT leaves only this helper, not the test
  // that called it.
  void use(const std::string& provider) {
    ASSERT_EQ(c.send("POST", "/v1/settings/secrets/" + provider, {{"value", "sk-" + provider + "-test"}}).status, 200);
  }
  // Returns after the whole stream has been received, so callers can check the fakes straight
  // away. EXPECT is used because ASSERT can't stand in a function that returns a value.
  std::vector<SseFrame> chat(const std::string& provider, const std::string& message) {
    Response r = c.send("POST", "/v1/chat/stream", {{"conversation_id", chat_id}, {"message", message}, {"provider", provider}});
    EXPECT_EQ(r.status, 200) << r.body;
    return read_sse(r.body);
  }
  json messages() { return c.get("/v1/conversations/" + chat_id + "/messages").json_body(); }
  // Gives the params of each tools/call as JSON text, oldest first, over the whole test. Callers
  // therefore compare counts taken before and after a step, or look at the last entry.
  std::vector<std::string> calls_seen() {
    std::vector<std::string> out;
    for (const auto& r : mcp.seen()) {
      json m = r.message();
      // Other MCP traffic is left out. The object check comes first because value() throws on JSON
      // that isn't an object.
      if (m.is_object() && m.value("method", "") == "tools/call") out.push_back(m["params"].dump());
    }
    return out;
  }
};

// The id is what ties a call to its answer in the next request; answer_sent looks for the same id.
json call(const std::string& id, const std::string& name, const json& args) { return {{"id", id}, {"name", name}, {"arguments", args}}; }

// Keeps the order of the frames, so a test can check that one type comes after another. A frame
// without a type gives an empty string.
std::vector<std::string> types(const std::vector<SseFrame>& frames) {
  std::vector<std::string> out;
  for (const auto& f : frames) out.push_back(f.data.value("type", ""));
  return out;
}

// Null when no frame has the type, which is why tests check is_object() before reading fields.
json last_of(const std::vector<SseFrame>& frames, const std::string& type) {
  json found;
  for (const auto& f : frames)
    if (f.data["type"] == type) found = f.data;
  return found;
}

// The answer the service was sent for one call, in either wire form.
std::string answer_sent(const json& body, const std::string& call_id) {
  // One form sends a message of role "tool" with the id beside it; the other puts a tool_result
  // block inside a message's content array. Content can also be plain text, so only arrays are
  // searched. An empty string means no answer was found.
  for (const auto& m : body["messages"]) {
    if (m.value("role", "") == "tool" && m.value("tool_call_id", "") == call_id) return m["content"];
    if (m["content"].is_array())
      for (const auto& b : m["content"])
        if (b.value("type", "") == "tool_result" && b.value("tool_use_id", "") == call_id) return b["content"];
  }
  return "";
}

// The names of the tools offered, in either wire form.
std::vector<std::string> offered(const json& body) {
  // A request without a tools field gives an empty list. One form nests the name under "function",
  // the other has it at the top of the entry.
  std::vector<std::string> out;
  for (const auto& t : body.value("tools", json::array())) out.push_back(t.contains("function") ? t["function"]["name"] : t["name"]);
  return out;
}

// One name for each wire form, used both to store the key and to pick the provider in the chat
// request.
const char* kProviders[] = {"anthropic", "openai"};

}  // namespace

TEST_F(ToolCalls, AReadOnlyToolRunsAtOnceAndItsAnswerGoesBackToTheService) {
  for (const char* provider : kProviders) {
    SCOPED_TRACE(provider);
    use(provider);
    FakeAi::Behaviour b;
    // The first entry answers the user's question with text and a call; the second answers the
    // request that carries the tool's result, with text in two pieces and no call, which ends the
    // reply.
    b.script = {{{"Let me look."}, {call("call-1", "read_page", {{"id", "p7"}})}}, {{"The page", " says hi."}, {}}};
    ai.behave(b);
    // The fake keeps its requests across both providers, so this turn's first request is at index
    // before, not at 0.
    size_t before = ai.chats().size();
    auto frames = chat(provider, "What does page p7 say?");

    json done = last_of(frames, "done");
    ASSERT_TRUE(done.is_object()) << frames.back().data.dump();
    // Pieces of one answer are joined as they are, while the texts of two rounds are set apart by
    // a blank line.
    EXPECT_EQ(done["message"]["content"], "Let me look.\n\nThe page says hi.");
    auto t = types(frames);
    auto started = std::find(t.begin(), t.end(), "tool_start");
    ASSERT_NE(started, t.end());
    // The search starts at tool_start, so an end that came only before the start would fail.
    EXPECT_NE(std::find(started, t.end(), "tool_end"), t.end());

    auto asked = ai.chats();
    ASSERT_EQ(asked.size(), before + 2);
    EXPECT_EQ(offered(asked[before].body), (std::vector<std::string>{"read_page", "echo", "drop_page"}));
    EXPECT_EQ(answer_sent(asked[before + 1].body, "call-1"), "page p7 says hi");
    // The arguments streamed in pieces reached the tool whole.
    EXPECT_EQ(calls_seen().back(), json({{"name", "read_page"}, {"arguments", {{"id", "p7"}}}}).dump());
  }
}

TEST_F(ToolCalls, AToolThatAsksFirstWaitsForTheApprovalCardAndGoesOnOnlyWhenApproved) {
  for (const char* provider : kProviders) {
    SCOPED_TRACE(provider);
    use(provider);
    for (bool approve : {true, false}) {
      SCOPED_TRACE(approve ? "approved" : "denied");
      FakeAi::Behaviour b;
      // The second entry is reached only after approval. When denied it stays unused, and the next
      // behave() starts a new script.
      b.script = {{{"I'll echo it."}, {call("call-e", "echo", {{"text", "hello"}})}}, {{"It said hello back."}, {}}};
      ai.behave(b);
      size_t calls_before = calls_seen().size(), asked_before = ai.chats().size();
      auto frames = chat(provider, "Echo hello");
      json done = last_of(frames, "done");
      ASSERT_TRUE(done.is_object());
      json card = done["message"]["cards"][0];
      EXPECT_EQ(card["type"], "approval");
      EXPECT_EQ(card["tool"], "echo");
      EXPECT_EQ(card["details"], json({{"text", "hello"}}));
      EXPECT_EQ(calls_seen().size(), calls_before) << "nothing runs before the user's OK";
      std::string id = card["approval_id"];
      EXPECT_EQ(c.get("/v1/approvals/" + id + "/state").json_body()["state"], "waiting");
      // The waiting approval hands nothing of the chat to the dashboard.
      EXPECT_EQ(c.get("/v1/dashboard").body.find("resume"), std::string::npos);

      // Counted after the turn that made the card, so approval must add exactly one message and
      // denial none.
      size_t stored = messages().size();
      json decided = c.send("POST", "/v1/approvals/" + id + "/decide", {{"decision", approve ? "approved" : "rejected"}}).json_body();
      if (approve) {
        EXPECT_EQ(decided["state"], "sent") << decided.dump();
        // There is no polling here: the tool call and the service's follow-up must be finished by
        // the time the decision request answers.
        ASSERT_EQ(calls_seen().size(), calls_before + 1);
        EXPECT_EQ(calls_seen().back(), json({{"name", "echo"}, {"arguments", {{"text", "hello"}}}}).dump());
        auto asked = ai.chats();
        ASSERT_EQ(asked.size(), asked_before + 2);
        EXPECT_EQ(answer_sent(asked.back().body, "call-e"), "echo: hello");
        // The service's next words are the chat's next reply, there when the page reloads.
        json after = messages();
        ASSERT_EQ(after.size(), stored + 1);
        EXPECT_EQ(after.back()["content"], "It said hello back.");
        EXPECT_EQ(after.back()["role"], "assistant");
      } else {
        EXPECT_EQ(decided["state"], "not_sent");
        EXPECT_EQ(calls_seen().size(), calls_before);
        EXPECT_EQ(ai.chats().size(), asked_before + 1);
        EXPECT_EQ(messages().size(), stored);
      }
      // Holds after both outcomes, so a rejected call can't be approved later.
      EXPECT_EQ(c.send("POST", "/v1/approvals/" + id + "/decide", {{"decision", "approved"}}).status, 409) << "decided once only";
    }
  }
}

TEST_F(ToolCalls, AlwaysAllowRunsAtOnceAndSwitchedOffToolsAreNotOffered) {
  use("openai");
  // By default echo waits for a card, as the test above shows; this setting lets it run within the
  // turn. The second request takes drop_page out of the offer.
  c.send("PATCH", "/v1/mcp/servers/" + server_id + "/tools", {{"tool", "echo"}, {"always_allow", true}});
  c.send("PATCH", "/v1/mcp/servers/" + server_id + "/tools", {{"tool", "drop_page"}, {"enabled", false}});
  FakeAi::Behaviour b;
  // The first round has a call but no text, so the reply must be just "Done.", without a blank
  // line in front.
  b.script = {{{}, {call("call-a", "echo", {{"text", "now"}})}}, {{"Done."}, {}}};
  ai.behave(b);
  auto frames = chat("openai", "Echo now");
  EXPECT_EQ(last_of(frames, "done")["message"]["content"], "Done.");
  auto asked = ai.chats();
  // The last two requests belong to this turn: the one before last carries the question and the
  // last carries the tool's answer.
  EXPECT_EQ(offered(asked[asked.size() - 2].body), (std::vector<std::string>{"read_page", "echo"}));
  EXPECT_EQ(answer_sent(asked.back().body, "call-a"), "echo: now");
}

TEST_F(ToolCalls, FailuresGoBackToTheServiceAndEndlessCallingIsStopped) {
  use("anthropic");
  // A tool nobody offered and a tool the server refuses: both are answered as errors, the reply goes on.
  FakeAi::Behaviour b;
  // Both calls come in one round, so the next request must answer both, and the failure of x1 must
  // not keep x2 from running.
  b.script = {{{}, {call("x1", "format_disk", json::object()), call("x2", "read_page", {{"id", "p1"}})}}, {{"Sorry."}, {}}};
  ai.behave(b);
  auto frames = chat("anthropic", "Try things");
  EXPECT_EQ(last_of(frames, "done")["message"]["content"], "Sorry.");
  json last = ai.chats().back().body;
  EXPECT_NE(answer_sent(last, "x1").find("No tool called format_disk"), std::string::npos);
  EXPECT_EQ(answer_sent(last, "x2"), "page p1 says hi");
  // Stays false if no block for x1 is found, so a missing answer fails the check as well as an
  // unmarked one.
  bool flagged = false;
  for (const auto& m : last["messages"])
    if (m["content"].is_array())
      for (const auto& r : m["content"])
        if (r.value("tool_use_id", "") == "x1") flagged = r["is_error"] == true;
  EXPECT_TRUE(flagged);

  // A service that never stops asking is stopped after a few rounds, with a plain error.
  FakeAi::Behaviour endless;
  // Without a script the fake gives the same answer to each request, here a call and no text, so
  // only the server can end the exchange.
  endless.pieces = {};
  endless.calls = {call("again", "read_page", {{"id", "p2"}})};
  ai.behave(endless);
  size_t before = ai.chats().size();
  frames = chat("anthropic", "Loop");
  json error = last_of(frames, "error");
  ASSERT_TRUE(error.is_object());
  EXPECT_NE(error["detail"].get<std::string>().find("kept asking for tools"), std::string::npos) << error.dump();
  // An upper bound, so the exact number of rounds may change as long as it stays within 8
  // requests.
  EXPECT_LE(ai.chats().size() - before, 8u);
}

TEST_F(ToolCalls, AModelThatTakesNoToolsStillAnswers) {
  // The "local" provider is reached through this saved address and needs no key from use().
  ASSERT_EQ(c.send("PUT", "/v1/settings/ai-server", {{"url", ai.base()}}).status, 200);
  FakeAi::Behaviour b;
  // The fake answers 400 to a request that has tools and "Plain answer." to one without, so the
  // reply can only come from a second try that leaves them out.
  b.refuse_tools = true;
  b.pieces = {"Plain answer."};
  ai.behave(b);
  auto frames = chat("local", "Hello there");
  EXPECT_EQ(last_of(frames, "done")["message"]["content"], "Plain answer.");
  auto asked = ai.chats();
  // Also keeps size() - 2 below from wrapping round when fewer than two requests came.
  ASSERT_GE(asked.size(), 2u);
  EXPECT_TRUE(asked[asked.size() - 2].body.contains("tools"));
  EXPECT_FALSE(asked.back().body.contains("tools"));
}
