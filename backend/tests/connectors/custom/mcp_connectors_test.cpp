// The user's own servers reached for real on this computer: an MCP server added by address is
// connected over the transport its address calls for, listed page by page and called; one that
// doesn't answer, or answers something else, ends in an error saying so; a web API is tested
// with its key and its spec is read from its address. Keys reach the servers and nothing else.
#include <glib.h>
#include <gtest/gtest.h>

#include "outbound/event_stream.hpp"
#include "fake_services.hpp"
#include "harness.hpp"

using namespace korvi_test;

namespace {

// Runs the backend against fake servers on this computer and checks both ends: what the connector
// list reports and which requests the fakes received. Adding an MCP server returns while it is
// still connecting, so settled() polls its record by id, and tool calls go through a control
// route. A web API is tested within the add call, so its reply already holds the result and needs
// no polling. The last test feeds the event-stream reader directly, with no server involved.
json server_record(const OneAccount& a, const std::string& id) {
  json list = a.c.get("/v1/connectors").json_body();
  for (const auto& m : list["mcp"])
    if (m.value("id", "") == id) return m;
  return nullptr;
}

// The connection runs on the backend's loop; the list shows where it got to.
json settled(const OneAccount& a, const std::string& id) {
  json s;
  // 600 rounds of 50 ms wait up to 30 seconds.
  for (int i = 0; i < 600; ++i) {
    s = server_record(a, id);
    // A record that has gone from the list also ends the wait and comes back as null, so the loop
    // doesn't run to its limit for nothing.
    if (!s.is_object() || s.value("status", "") != "connecting") return s;
    g_usleep(50 * 1000);
  }
  return s;
}

// The fields in extra replace the defaults of the same name, so a caller gives only what differs:
// {"auth": "key"} overrides "none" and leaves the rest.
json add_url(const OneAccount& a, const std::string& name, const std::string& url, json extra = json::object()) {
  json body = {{"name", name}, {"url", url}, {"auth", "none"}, {"key", ""}, {"key_header", ""}, {"headers", json::array()}};
  body.update(extra);
  Response r = a.c.send("POST", "/v1/custom/url", body);
  EXPECT_EQ(r.status, 201) << r.body;
  return r.json_body();
}

// Keeps the order of the list, so a comparison with the result also checks the order in which the
// tools were listed.
std::vector<std::string> names(const json& tools) {
  std::vector<std::string> out;
  for (const auto& t : tools) out.push_back(t.value("name", ""));
  return out;
}

json call(const OneAccount& a, const std::string& server, const std::string& tool, const json& args) {
  return a.control("/__control/mcp-call", {{"server", server}, {"tool", tool}, {"arguments", args}}).json_body();
}

}  // namespace

TEST(McpConnectors, EveryTransportConnectsListsEveryPageAndCallsATool) {
  FakeServices fake;
  OneAccount a;
  // The transport follows from the address: a path ending in /sse gets "sse" and the two ending in
  // /mcp get "http", including the one that answers with an event stream.
  struct Case {
    const char* path;
    const char* transport;
  } cases[] = {{"/mcp", "http"}, {"/stream/mcp", "http"}, {"/sse", "sse"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    json added = add_url(a, std::string("Fake ") + c.path, fake.url(c.path));
    EXPECT_EQ(added["transport"], c.transport);
    EXPECT_EQ(added["status"], "connecting") << "nothing is connected before the server answered";
    json s = settled(a, added["id"].get<std::string>());
    ASSERT_EQ(s["status"], "connected") << s.dump();
    EXPECT_EQ(s["protocol_version"], "2025-03-26");
    EXPECT_EQ(names(s["tools"]), (std::vector<std::string>{"read_page", "echo", "drop_page"})) << "both pages are listed";
    // The three tools cover the three tiers. The count below shows that all of them start switched
    // on, whatever their tier.
    EXPECT_EQ(s["tools"][0]["tier"], "read");
    EXPECT_EQ(s["tools"][1]["tier"], "ask");
    EXPECT_EQ(s["tools"][2]["tier"], "always");
    EXPECT_EQ(s["tools_on"], 3);

    json echoed = call(a, s["id"].get<std::string>(), "echo", {{"text", "hello"}});
    ASSERT_TRUE(echoed["ok"]) << echoed.dump();
    EXPECT_EQ(echoed["result"]["content"][0]["text"], "echo: hello");
    json unknown = call(a, s["id"].get<std::string>(), "nothing_such", json::object());
    EXPECT_FALSE(unknown["ok"]);
    a.c.send("PATCH", "/v1/mcp/servers/" + s["id"].get<std::string>() + "/tools", {{"tool", "echo"}, {"enabled", false}});
    // The refusal comes from the backend: the list of methods checked below has a single
    // tools/call, so neither this call nor the one for the unknown tool reached the server.
    json off = call(a, s["id"].get<std::string>(), "echo", {{"text", "again"}});
    EXPECT_FALSE(off["ok"]);
    EXPECT_NE(off["detail"].get<std::string>().find("switched off"), std::string::npos);
  }
  // The protocol's order, on each of the two sessions of a streamable address (the listing and the call).
  std::vector<std::string> expected = {"initialize", "notifications/initialized", "tools/list", "tools/list",
                                       "initialize", "notifications/initialized", "tools/call"};
  // The two tools/list requests are the two pages of one listing. The second initialize belongs to
  // the session opened for the echo call.
  EXPECT_EQ(fake.methods("/mcp"), expected);
  // For the /sse address the messages are posted to /messages, so that is the path where the same
  // order has to show.
  EXPECT_EQ(fake.methods("/messages"), expected);
  // The streamable sessions carried their id after initialize and were ended afterwards; the
  // server's own ping on the event-stream answer was answered.
  // Ending a session is sent after its answer is taken, so it may arrive a moment later.
  auto ended = [&] {
    int n = 0;
    for (const auto& r : fake.seen()) n += r.path == "/stream/mcp" && r.method == "DELETE" ? 1 : 0;
    return n;
  };
  // Waits up to ten seconds for two endings, one for the listing session and one for the call
  // session.
  for (int i = 0; i < 200 && ended() < 2; ++i) g_usleep(50 * 1000);
  EXPECT_EQ(ended(), 2);
  int pongs = 0;
  for (const auto& r : fake.seen()) {
    if (r.path != "/stream/mcp") continue;
    json m = r.message();
    // The id is compared as JSON because ids may be numbers as well as strings. Reading it as a
    // string would throw on a numeric one.
    if (m.is_object() && m.value("id", json()) == "srv-1" && m.contains("result")) ++pongs;
    // The initialize request can't carry a session id, since the id comes with its answer. The
    // reply to the server's ping is left out of this check too.
    if (m.is_object() && m.value("method", "") != "initialize" && !(m.value("id", json()) == "srv-1")) {
      EXPECT_EQ(r.headers.count("mcp-session-id"), 1u) << r.body;
    }
  }
  EXPECT_GE(pongs, 1);
}

TEST(McpConnectors, AServerThatDoesNotAnswerMcpEndsInAnErrorWithTheReason) {
  FakeServices fake;
  OneAccount a;
  // The rows are a closed port for each transport, a missing page, an answer that isn't MCP, a
  // missing key, and a stream that sends the client to another origin.
  struct Case {
    std::string url;
    std::string detail;  // a piece of the sentence the card shows
  } cases[] = {
      {"http://127.0.0.1:" + std::to_string(dead_port()) + "/mcp", "Nothing answered at that address."},
      {fake.url("/nowhere/mcp"), "404"},
      {fake.url("/notmcp"), "wasn't MCP"},
      {fake.url("/keyed/mcp"), "401"},
      {"http://127.0.0.1:" + std::to_string(dead_port()) + "/sse", "Nothing answered at that address."},
      {fake.url("/elsewhere/sse"), "only talks to the one you gave"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    json s = settled(a, add_url(a, "Broken", c.url)["id"].get<std::string>());
    EXPECT_EQ(s["status"], "error");
    EXPECT_NE(s["detail"].get<std::string>().find(c.detail), std::string::npos) << s["detail"];
    EXPECT_TRUE(s["tools"].empty()) << "no tools are made up for a server that didn't list any";
    EXPECT_TRUE(s["confirmed"]) << "an address has no command to confirm, so the card can try again";
    // Every row uses the same name, so the record is found by its id and removed before the next
    // one is added.
    a.c.send("DELETE", "/v1/mcp/servers/" + s["id"].get<std::string>(), json::object());
  }
  // The stream that named another origin was never posted to.
  for (const auto& r : fake.seen()) EXPECT_NE(r.path, "/messages") << r.query;
}

TEST(McpConnectors, TheSavedKeyReachesTheServerAndNothingElse) {
  FakeServices fake;
  OneAccount a;
  json s = add_url(a, "Keyed", fake.url("/keyed/mcp"), {{"auth", "key"}, {"key", "k-123"}, {"key_header", "X-Api-Key"}});
  json done = settled(a, s["id"].get<std::string>());
  // Being connected already proves that the key arrived, as the same address without a key ends in
  // a 401 in the test above.
  ASSERT_EQ(done["status"], "connected") << done.dump();
  EXPECT_EQ(a.c.get("/v1/connectors").body.find("k-123"), std::string::npos);

  // A wrong key is the server's refusal, shown on the card; "Try again" reaches it again.
  a.c.send("PUT", "/v1/custom/mcp/" + s["id"].get<std::string>() + "/key", {{"key", "k-999"}, {"key_header", "X-Api-Key"}});
  a.c.send("POST", "/v1/mcp/servers/" + s["id"].get<std::string>() + "/refresh", json::object());
  // settled() returns the first status other than "connecting", so the old "connected" must
  // already be gone when the refresh replies.
  json refused = settled(a, s["id"].get<std::string>());
  EXPECT_EQ(refused["status"], "error");
  EXPECT_NE(refused["detail"].get<std::string>().find("401"), std::string::npos);
}

TEST(CustomApis, TheTestAsksTheServiceWithTheKeyAndReportsItsAnswer) {
  FakeServices fake;
  OneAccount a;
  // The rows go through each way of sending a key, plus a wrong key and a missing page. The third
  // gives "me" without a slash and still expects "/me" in the detail.
  struct Case {
    json body;
    std::string status, detail;
  } cases[] = {
      {{{"auth_mode", "bearer"}, {"key", "good-key"}, {"test_path", "/me"}}, "connected", "Answered /me with 200."},
      {{{"auth_mode", "bearer"}, {"key", "bad-key"}, {"test_path", "/me"}}, "error", "answered 401"},
      {{{"auth_mode", "header"}, {"auth_name", "X-Key"}, {"key", "good-key"}, {"test_path", "me"}}, "connected", "Answered /me with 200."},
      {{{"auth_mode", "query"}, {"auth_name", "api_key"}, {"key", "good-key"}, {"test_path", "/me"}}, "connected", "with 200"},
      {{{"auth_mode", "basic"}, {"user", "ana"}, {"password", "pw-1"}, {"test_path", "/me"}}, "connected", "with 200"},
      {{{"auth_mode", "none"}, {"test_path", "/missing"}}, "error", "answered /missing with 404"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body.dump());
    // The base address ends in a slash and most test paths begin with one. They must join with a
    // single slash, "/api/" and "/me" making "/api/me", or the count after the loop is wrong.
    json body = {{"name", "Acme"}, {"base_url", fake.url("/api/")}, {"spec_url", ""}, {"spec_text", ""}};
    body.update(c.body);
    Response added = a.c.send("POST", "/v1/custom/api", body);
    ASSERT_EQ(added.status, 201) << added.body;
    json r = added.json_body();
    EXPECT_EQ(r["status"], c.status);
    EXPECT_NE(r["detail"].get<std::string>().find(c.detail), std::string::npos) << r["detail"];
    EXPECT_EQ(added.body.find("good-key"), std::string::npos);
    a.c.send("DELETE", "/v1/custom/api/" + r["id"].get<std::string>(), json::object());
  }
  int asked = 0;
  for (const auto& r : fake.seen()) asked += r.path == "/api/me" ? 1 : 0;
  // Six rows were tested and the last one asks for /missing, which leaves five for /me. The
  // refused key counts too, since its request was also sent.
  EXPECT_EQ(asked, 5) << "each test really asked the service";

  json dead = a.c.send("POST", "/v1/custom/api",
                       {{"name", "Gone"}, {"base_url", "http://127.0.0.1:" + std::to_string(dead_port()) + "/"}, {"auth_mode", "none"}})
                  .json_body();
  EXPECT_EQ(dead["status"], "error");
  EXPECT_EQ(dead["detail"], "Nothing answered at that address.");
  // "Test connection" asks again rather than repeating the last answer.
  json again = a.c.send("POST", "/v1/custom/api/" + dead["id"].get<std::string>() + "/test", json::object()).json_body();
  EXPECT_EQ(again["detail"], "Nothing answered at that address.");
}

TEST(CustomApis, ASpecGivenByAddressIsReadIntoTools) {
  FakeServices fake;
  OneAccount a;
  json body = {{"name", "Items"}, {"base_url", fake.url("/api/")}, {"auth_mode", "bearer"}, {"key", "good-key"}, {"test_path", "/me"},
               {"spec_url", fake.url("/api/openapi.json")}};
  json r = a.c.send("POST", "/v1/custom/api", body).json_body();
  EXPECT_EQ(r["status"], "connected") << r.dump();
  EXPECT_TRUE(r["spec"]);
  EXPECT_EQ(names(r["tools"]), (std::vector<std::string>{"listItems", "addItem", "dropItem"}));
  EXPECT_EQ(r["tools_total"], 3);
  for (const auto& seen : fake.seen())
    if (seen.path == "/api/openapi.json") {
      // The spec is on the same server as the API here, and its request must still go out without
      // the key.
      EXPECT_EQ(seen.headers.count("authorization"), 0u) << "the key goes to the API only";
    }

  // Only the spec's address changes. The key and the test path have just worked, so the error
  // below can only be about the spec.
  body["spec_url"] = fake.url("/api/broken.json");
  json broken = a.c.send("POST", "/v1/custom/api", body).json_body();
  EXPECT_EQ(broken["status"], "error");
  EXPECT_TRUE(broken["tools"].empty());
  EXPECT_NE(broken["detail"].get<std::string>().find("spec"), std::string::npos);
}

TEST(EventStream, EventsAreWholeHoweverTheBytesArrive) {
  // The text mixes all three line endings, CRLF, LF and a bare CR, and opens with a comment line
  // that must produce no event. It holds three events, each closed by a blank line.
  std::string text = ": hello\r\nevent: endpoint\r\ndata: /messages?x=1\r\n\r\ndata: {\"a\":\ndata: 1}\n\nid: 4\rdata: last\r\r";
  // Pieces of one byte split every CRLF pair, so the reader must not take the LF that arrives
  // later for another, blank line. The last size passes the whole text at once.
  for (size_t cut : {size_t(1), size_t(3), size_t(7), text.size()}) {
    SCOPED_TRACE(cut);
    korvi_api::EventStreamReader reader;
    std::vector<korvi_api::StreamEvent> got;
    for (size_t i = 0; i < text.size(); i += cut)
      for (auto& e : reader.feed(text.substr(i, cut))) got.push_back(e);
    // The text ends in two bare CRs and nothing is fed after them, so the third event has to come
    // out without waiting to see whether an LF follows.
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].event, "endpoint");
    EXPECT_EQ(got[0].data, "/messages?x=1");
    // This event has no name of its own and gets the default "message". The name "endpoint" must
    // not carry over from the event before it.
    EXPECT_EQ(got[1].event, "message");
    // Two data lines in one event are joined by a newline, which is why a line break stands in the
    // middle of the JSON.
    EXPECT_EQ(got[1].data, "{\"a\":\n1}");
    EXPECT_EQ(got[2].id, "4");
    EXPECT_EQ(got[2].data, "last");
  }
}
