// Streams: chat events framed exactly as the page's strict reader expects, the scenario table,
// task events resumed after Last-Event-ID, and the glow reply's bytes.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "harness.hpp"

using namespace korvi_test;

namespace {

// The page's chat reader: a buffer split at blank lines; each frame, trimmed, must be "data: "
// plus one JSON object. It also insists on LF only and one line per frame.
class StrictChatReader {
 public:
  // Adds a piece and drains each frame that is now complete; an unfinished tail waits for the next
  // piece. Feeding "data: {}\n\nda" stores one event and keeps "da". A failed ASSERT returns from
  // this call only, with the bad frame already removed from the buffer.
  void feed(const std::string& piece) {
    buffer_ += piece;
    size_t end;
    while ((end = buffer_.find("\n\n")) != std::string::npos) {
      std::string frame = buffer_.substr(0, end);
      buffer_.erase(0, end + 2);
      EXPECT_EQ(frame.find('\r'), std::string::npos) << frame;
      EXPECT_EQ(frame.find('\n'), std::string::npos) << "one line per event: " << frame;
      ASSERT_EQ(frame.rfind("data: ", 0), 0u) << frame;
      // With exceptions turned off, broken JSON comes back as a discarded value, which is not an
      // object, so it fails the next assertion instead of throwing. The 6 is the length of "data:
      // ".
      json j = json::parse(frame.substr(6), nullptr, false);
      ASSERT_TRUE(j.is_object()) << frame;
      events_.push_back(j);
    }
  }
  const std::vector<json>& events() const { return events_; }
  const std::string& leftover() const { return buffer_; }

 private:
  std::string buffer_;
  std::vector<json> events_;
};

// Anything left in the buffer means the stream ended without the blank line that closes its last
// frame.
std::vector<json> read_strict(const std::vector<std::string>& pieces) {
  StrictChatReader reader;
  for (const auto& p : pieces) reader.feed(p);
  EXPECT_EQ(reader.leftover(), "");
  return reader.events();
}

// Members are built in the order written and each needs the one before: the server opens the
// folder, the client signs in to the server, and the conversation is fetched through the client.
// Destruction runs backwards, so the server stops before its folder goes.
struct Streams : ::testing::Test {
  TempDir dir;
  TestServer server{TestServer::options(dir.path())};
  Client client = sign_in(server.port());
  std::string conversation = client.get("/v1/context").json_body()["conversation"]["id"];

  Response chat(const std::string& message) {
    return client.send("POST", "/v1/chat/stream", {{"conversation_id", conversation}, {"message", message}});
  }
  // Call this before chat(), since the scenario shapes a reply that is still to be asked for. The
  // ASSERT ends only this helper, so the test itself carries on after a failure.
  void queue(const json& scenario) {
    ASSERT_EQ(request(server.port(), {"POST", "/__control/chat-scenarios", {}, scenario.dump()}).status, 200);
  }
};

std::vector<std::string> types_of(const std::vector<json>& events) {
  std::vector<std::string> out;
  for (const auto& e : events) out.push_back(e.value("type", ""));
  return out;
}

}  // namespace

TEST_F(Streams, DefaultReplyReadsTheSameHoweverTheBytesAreCut) {
  Response r = chat("What can you do?");
  ASSERT_EQ(r.status, 200);
  EXPECT_EQ(r.headers["content-type"], "text/event-stream");
  // Several chunks show that the reply was sent in pieces rather than as one block; those real
  // cuts are the baseline for the two other ways of cutting below.
  ASSERT_GT(r.chunks.size(), 5u);

  auto as_sent = read_strict(r.chunks);
  std::vector<std::string> bytes;
  for (char c : r.body) bytes.emplace_back(1, c);
  EXPECT_EQ(read_strict(bytes), as_sent);     // every event split across pieces
  EXPECT_EQ(read_strict({r.body}), as_sent);  // every event in one piece

  auto types = types_of(as_sent);
  EXPECT_EQ(types.front(), "holding");
  EXPECT_EQ(types.back(), "done");
  EXPECT_NE(std::find(types.begin(), types.end(), "card"), types.end());
  // Joins the text of the delta events in order. The done event must carry exactly this string, so
  // what the page showed while streaming matches the final message.
  std::string text;
  for (const auto& e : as_sent)
    if (e["type"] == "delta") text += e["text"].get<std::string>();
  for (const char* piece : {"\n\n- ", "|---|", "```", "\n\n"})  // paragraphs, a list, a table, code
    EXPECT_NE(text.find(piece), std::string::npos) << piece;
  json done = as_sent.back()["message"];
  EXPECT_EQ(done["content"], text);
  EXPECT_EQ(done["role"], "assistant");

  // The reply is stored: the list shows the user's message and this reply.
  json messages = client.get("/v1/conversations/" + conversation + "/messages").json_body();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0]["content"], "What can you do?");
  EXPECT_EQ(messages[1]["id"], done["id"]);
  // The conversation was not given a title here; it takes the first message as its title.
  EXPECT_EQ(client.get("/v1/conversations/" + conversation).json_body()["title"], "What can you do?");
}

TEST_F(Streams, StoppedReplyKeepsWhatWasSent) {
  queue({{"name", "slow"}});
  // Written out as raw HTTP because the connection has to be dropped in mid-reply. The marker
  // passed to partial_exchange has no spaces, so it relies on the events being compact JSON.
  std::string body = json{{"conversation_id", conversation}, {"message", "tell me slowly"}}.dump();
  std::string req = "POST /v1/chat/stream HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + client.token +
                    "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
                    "\r\n\r\n" + body;
  // Read until the first words arrived, then hang up like a Stop button.
  std::string got = partial_exchange(server.port(), req, "\"type\":\"delta\"");
  ASSERT_NE(got.find("delta"), std::string::npos);
  json messages;
  // The reply is stored only some time after the hang-up, so the list is polled for up to about 5
  // seconds until it holds both the user's message and the partial reply.
  for (int i = 0; i < 500; ++i) {
    messages = client.get("/v1/conversations/" + conversation + "/messages").json_body();
    if (messages.size() == 2) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[1]["stopped_early"], true);
  EXPECT_FALSE(messages[1]["content"].get<std::string>().empty());
}

TEST_F(Streams, ScenarioTable) {
  // must_have lists event types that appear somewhere, in no checked order, while last is the type
  // of the final event. has_done and stored are separate because a done event alone doesn't settle
  // it: done_then_error has one, yet its reply must not be stored.
  struct Case {
    json scenario;
    std::vector<std::string> must_have;
    std::string last;
    bool has_done;
    // A reply the page shows as failed must not be stored behind it, or the next reload swaps the
    // failure and its "Try again" for a reply the page never finished.
    bool stored;
  } cases[] = {
      {{{"name", "error_before_text"}}, {"holding", "error"}, "error", false, false},
      {{{"name", "error_after_text"}}, {"delta", "error"}, "error", false, false},
      {{{"name", "retrying"}}, {"retrying", "delta"}, "done", true, true},
      {{{"name", "close_without_done"}}, {"delta"}, "delta", false, false},
      {{{"name", "done_then_error"}}, {"done", "error"}, "error", true, false},
      {{{"name", "approval_card"}}, {"tool_start", "card", "tool_end"}, "done", true, true},
      {{{"name", "consent_needed"}}, {"error"}, "error", false, false},
      {{{"name", "burst"}, {"count", 500}}, {"delta"}, "done", true, true},
  };
  // The cases share one conversation, so messages pile up and only the newest is checked. After a
  // failed reply that is the user's own "hello"; after a stored one it is the assistant's.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scenario.dump());
    queue(c.scenario);
    Response r = chat("hello");
    ASSERT_EQ(r.status, 200);
    auto events = read_strict({r.body});
    auto types = types_of(events);
    ASSERT_FALSE(types.empty());
    for (const auto& t : c.must_have) EXPECT_NE(std::find(types.begin(), types.end(), t), types.end()) << t;
    EXPECT_EQ(types.back(), c.last);
    EXPECT_EQ(std::find(types.begin(), types.end(), "done") != types.end(), c.has_done);
    json messages = client.get("/v1/conversations/" + conversation + "/messages").json_body();
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back()["role"], c.stored ? "assistant" : "user");
    if (c.scenario["name"] == "consent_needed") {
      EXPECT_EQ(events.back()["kind"], "ai_consent_needed");
      EXPECT_EQ(events.back()["retryable"], false);
    }
    // Each of the 500 numbers must arrive as its own event, none dropped or merged.
    if (c.scenario["name"] == "burst") EXPECT_EQ(std::count(types.begin(), types.end(), "delta"), 500);
  }
}

TEST_F(Streams, TaskEventsResumeAfterLastEventId) {
  json task = client.send("POST", "/v1/tasks", {{"title", "Tidy up"}}).json_body();
  std::string id = task["id"];
  // Following from the start while it runs: the stream ends with the final event.
  Response live = client.get("/v1/tasks/" + id + "/stream");
  ASSERT_EQ(live.status, 200);
  auto all = read_sse(live.body);
  ASSERT_GE(all.size(), 4u);
  // Starting from 0 makes the first id positive, and each later one must be larger. Resuming
  // depends on that order, and on the id in the frame matching the one in its JSON.
  long long prev = 0;
  for (const auto& f : all) {
    EXPECT_EQ(f.event, "task_event");
    long long n = std::stoll(f.id);
    EXPECT_GT(n, prev);
    EXPECT_EQ(f.data["id"], n);
    prev = n;
  }
  EXPECT_EQ(all.back().data["payload"]["status"], "completed");

  // Resumes after the first event, the second and the last. With 6 events in all, these give 5, 4
  // and 0 remaining: the named event is not repeated, and a finished task with nothing left to
  // send still ends the stream.
  struct Case {
    size_t after_index;
  } cases[] = {{0}, {1}, {all.size() - 1}};
  for (const auto& c : cases) {
    std::string after = all[c.after_index].id;
    Response r = request(server.port(), {"GET",
                                         "/v1/tasks/" + id + "/stream",
                                         {{"Authorization", "Bearer " + client.token}, {"Last-Event-ID", after}},
                                         ""});
    auto rest = read_sse(r.body);
    ASSERT_EQ(rest.size(), all.size() - c.after_index - 1) << after;
    for (size_t i = 0; i < rest.size(); ++i) EXPECT_EQ(rest[i].id, all[c.after_index + 1 + i].id);
  }
  // The event source form: token in the query.
  Response by_query = request(server.port(), {"GET", "/v1/tasks/" + id + "/stream?token=" + client.token, {}, ""});
  EXPECT_EQ(read_sse(by_query.body).size(), all.size());
}

TEST_F(Streams, GlowReplyBytes) {
  const std::string token(48, 'a');
  // Goes through a raw exchange because the checks below are about the exact header and body
  // bytes, not a parsed reply.
  auto ask = [&](const std::string& method, const std::string& path, const std::string& tok) {
    return raw_exchange(server.port(), method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1:8000\r\nX-Korvi-Shell: " +
                                           tok + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
  };
  // Skips the 4 bytes of the blank line that ends the headers, so the reply passed in must contain
  // one.
  auto body_of = [](const std::string& raw) { return raw.substr(raw.find("\r\n\r\n") + 4); };
  auto put_glow = [&](json g) { request(server.port(), {"PUT", "/__control/glow", {}, g.dump()}); };

  struct Case {
    json glow;
    bool active, waiting;
  } cases[] = {
      {{{"active", false}}, false, false},
      {{{"active", true}, {"state", "running"}}, true, false},
      {{{"active", true}, {"state", "waiting"}}, true, true},
  };
  for (const auto& c : cases) {
    put_glow(c.glow);
    std::string raw = ask("GET", "/v1/computer/glow", token);
    SCOPED_TRACE(raw);
    ASSERT_EQ(raw.rfind("HTTP/1.1 200", 0), 0u);
    std::string body = body_of(raw);
    // The declared length must equal the bytes that actually follow, and the body must not be
    // chunked, so a simple reader can take it as it stands.
    EXPECT_NE(raw.find("Content-Length: " + std::to_string(body.size()) + "\r\n"), std::string::npos);
    EXPECT_EQ(raw.find("chunked"), std::string::npos);
    EXPECT_EQ(body.find(' '), std::string::npos);  // compact
    EXPECT_EQ(body.find("\"active\":true") != std::string::npos, c.active);
    EXPECT_EQ(body.find("\"state\":\"waiting\"") != std::string::npos, c.waiting);
  }
  // A wrong shell token must not get a 200; which error it gets is left open.
  EXPECT_EQ(ask("GET", "/v1/computer/glow", "0123").rfind("HTTP/1.1 200", 0), std::string::npos);
  // The shell reads until the connection closes, so the backend closes it even when not asked to
  // (a kept-alive connection would leave this read waiting).
  std::string unasked = raw_exchange(
      server.port(), "GET /v1/computer/glow HTTP/1.1\r\nHost: 127.0.0.1:8000\r\nX-Korvi-Shell: " + token + "\r\n\r\n");
  EXPECT_EQ(unasked.rfind("HTTP/1.1 200", 0), 0u);
  EXPECT_NE(unasked.find("Connection: close\r\n"), std::string::npos);
  EXPECT_NE(body_of(unasked).find(R"("state":"waiting")"), std::string::npos);  // the last state set above
  EXPECT_EQ(ask("POST", "/v1/computer/glow/stop", token).rfind("HTTP/1.1 200", 0), 0u);
  EXPECT_EQ(ask("POST", "/v1/usage/flush", token).rfind("HTTP/1.1 200", 0), 0u);

  // A computer-use task drives the glow, and Stop cancels it. A slower runner keeps the task
  // active long enough to press Stop while it runs.
  auto opts = TestServer::options(dir.path() + "/slow");
  opts.step_ms = 400;
  TestServer slow(opts);
  // Hides the fixture's client on purpose of scope: this session belongs to the slow server, which
  // has its own folder and its own accounts.
  Client client = sign_in(slow.port());
  auto ask_slow = [&](const std::string& method, const std::string& path) {
    return raw_exchange(slow.port(), method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1:8000\r\nX-Korvi-Shell: " +
                                         token + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
  };
  json task =
      client.send("POST", "/v1/tasks", {{"title", "Use the Mac"}, {"task_kind", "computer_control"}}).json_body();
  bool saw_active = false;
  // The task starts in the background, so the glow is polled every 20 ms for up to about 4
  // seconds. Stopping before it is active would prove nothing.
  for (int i = 0; i < 200 && !saw_active; ++i) {
    saw_active = body_of(ask_slow("GET", "/v1/computer/glow")).find("\"active\":true") != std::string::npos;
    if (!saw_active) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(saw_active);
  // Nothing is polled after this: the glow and the task status are read straight away, so the stop
  // has to have taken effect by the time its reply arrives.
  ask_slow("POST", "/v1/computer/glow/stop");
  EXPECT_NE(body_of(ask_slow("GET", "/v1/computer/glow")).find("\"active\":false"), std::string::npos);
  EXPECT_EQ(client.get("/v1/tasks").json_body()[0]["status"], "cancelled");
}
