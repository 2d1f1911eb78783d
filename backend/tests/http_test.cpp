// The HTTP surface: CORS, tokens, the shape of errors, and test control's faults and log.
#include <gtest/gtest.h>

#include "harness.hpp"

using namespace korvi_test;

namespace {

// GoogleTest builds a new fixture for each test, so no data directory or server is shared between
// tests. dir must stay declared before server: the server's options read dir.path(), and reverse
// destruction order ends the server while dir still exists.
struct Fixture : ::testing::Test {
  TempDir dir;
  TestServer server{TestServer::options(dir.path())};
  unsigned port() const { return server.port(); }
};

using Http = Fixture;

}  // namespace

// A browser sends its preflight without the Authorization header, so 204 is expected even where
// the real request would need a token, and also for a path that matches no route.
TEST_F(Http, PreflightOnEveryKindOfPath) {
  for (const char* path : {"/health", "/v1/projects", "/v1/chat/stream", "/v1/not/a/route", "/uploads/x"}) {
    Response r = request(port(), {"OPTIONS",
                                  path,
                                  {{"Origin", "korvi-app://localhost"},
                                   {"Access-Control-Request-Method", "POST"},
                                   {"Access-Control-Request-Headers", "authorization,content-type,last-event-id"}},
                                  ""});
    SCOPED_TRACE(path);
    EXPECT_EQ(r.status, 204);
    EXPECT_EQ(r.headers["access-control-allow-origin"], "korvi-app://localhost");
    // Only header names are lower-cased in Response, not values, so this search is case-sensitive
    // and the server must spell the listed names just like this.
    for (const char* h : {"Authorization", "Content-Type", "Last-Event-ID"})
      EXPECT_NE(r.headers["access-control-allow-headers"].find(h), std::string::npos) << h;
    for (const char* h : {"X-Korvi-Voice", "X-Korvi-Timing"})
      EXPECT_NE(r.headers["access-control-expose-headers"].find(h), std::string::npos) << h;
  }
  // The browser checks the real answer as well as the preflight, so an ordinary GET must carry the
  // allowed origin too.
  Response plain = request(port(), {"GET", "/health", {{"Origin", "korvi-app://localhost"}}, ""});
  EXPECT_EQ(plain.headers["access-control-allow-origin"], "korvi-app://localhost");
  EXPECT_EQ(plain.body, R"({"status":"ok"})");
}

TEST_F(Http, OnlyTheAppAndLoopbackPagesMayReadAcrossOrigins) {
  struct Case {
    const char* origin;
    bool allowed;
  } cases[] = {
      {"korvi-app://localhost", true},
      {"http://127.0.0.1:5173", true},
      {"http://localhost:4000", true},
      {"http://[::1]:8000", true},
      {"http://127.0.0.1", true},
      {"https://example.com", false},
      {"http://127.0.0.1.example.com", false},
      {"http://localhost:80@example.com", false},
      {"http://localhost:", false},
      {"korvi-app://elsewhere", false},
      {"null", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.origin);
    Response pre = request(port(), {"OPTIONS",
                                    "/v1/auth/korvi/start",
                                    {{"Origin", c.origin},
                                     {"Access-Control-Request-Method", "POST"},
                                     {"Access-Control-Request-Headers", "content-type"}},
                                    ""});
    Response get = request(port(), {"GET", "/v1/auth/status", {{"Origin", c.origin}}, ""});
    // A refused origin must get no allow-origin header at all, on the preflight and on the real
    // reply alike; an allowed one gets its own origin echoed back.
    for (Response* r : {&pre, &get}) {
      EXPECT_EQ(r->headers.count("access-control-allow-origin") == 1, c.allowed);
      if (c.allowed) {
        EXPECT_EQ(r->headers["access-control-allow-origin"], c.origin);
      }
    }
  }
}

TEST_F(Http, TokenStatesPerPath) {
  Client alice = sign_in(port(), "alice@korvi.test");
  // The signed-out token belongs to a second account, so ending that session leaves Alice's token
  // usable for the rows below.
  Client spent = sign_in(port(), "bob@korvi.test");
  ASSERT_EQ(spent.send("POST", "/v1/auth/logout", json::object()).status, 204);
  std::string media = alice.get("/v1/media/token").json_body().value("token", "");
  ASSERT_FALSE(media.empty());

  // Where the id does not exist, the status tells how far the request got: 404 means the token was
  // accepted and the lookup failed, 401 means it was stopped at the token. A media token and a
  // session token must not stand in for each other, so each is also tried in the other's place.
  struct Case {
    std::string name, path, auth;
    int status;
  } cases[] = {
      {"no token", "/v1/projects", "", 401},
      {"made-up token", "/v1/projects", "Bearer nope", 401},
      {"signed out token", "/v1/projects", "Bearer " + spent.token, 401},
      {"session token", "/v1/projects", "Bearer " + alice.token, 200},
      {"media token is not a session", "/v1/projects", "Bearer " + media, 401},
      {"auth paths are open", "/v1/auth/status", "", 200},
      {"stream takes ?token=", "/v1/tasks/task_x/stream?token=" + alice.token, "", 404},
      {"stream with a stale ?token=", "/v1/tasks/task_x/stream?token=" + spent.token, "", 401},
      {"media path takes ?mt=", "/uploads/file_x/a.txt?mt=" + media, "", 404},
      {"media path with a session as mt", "/uploads/file_x/a.txt?mt=" + alice.token, "", 401},
  };
  for (const auto& c : cases) {
    Call call{"GET", c.path, {}, ""};
    // An empty auth sends no Authorization header, which is a different case from sending an empty
    // one.
    if (!c.auth.empty()) call.headers.emplace_back("Authorization", c.auth);
    Response r = request(port(), call);
    EXPECT_EQ(r.status, c.status) << c.name << ": " << r.body;
    if (r.status == 401) EXPECT_TRUE(r.json_body()["detail"].is_string()) << c.name;
  }
  // Signing out of the account ends every session of it.
  ASSERT_EQ(alice.send("POST", "/v1/account/signout", json::object()).status, 204);
  // The media token goes with the account's sessions: the same URL that gave 404 in the table now
  // gives 401.
  EXPECT_EQ(alice.get("/v1/projects").status, 401);
  EXPECT_EQ(request(port(), {"GET", "/uploads/file_x/a.txt?mt=" + media, {}, ""}).status, 401);
}

TEST_F(Http, BadBodiesAnswer422WithALocatedList) {
  Client c = sign_in(port());
  // A real conversation id lets the PATCH and chat rows fail on the field under test and not on an
  // unknown conversation.
  std::string conv = c.get("/v1/context").json_body()["conversation"]["id"];
  // field is the last element expected in the error's loc: "body" when the body as a whole is
  // unusable, otherwise the name of the offending field or path parameter. In the last row the
  // escaped quote keeps the string open, so its 200 brackets are plain text and the fault left is
  // the number 5 in the list, hence "collapsed" and not "body".
  struct Case {
    std::string method, path, body, field;
  } cases[] = {
      {"PUT", "/v1/ui-state", "{\"collapsed\": ", "body"},
      {"PUT", "/v1/ui-state", "[1,2]", "body"},
      {"PUT", "/v1/ui-state", R"({"collapsed": "a"})", "collapsed"},
      {"POST", "/v1/projects", R"({"name": 5})", "name"},
      {"POST", "/v1/projects", R"({})", "name"},
      {"PATCH", "/v1/conversations/" + conv, R"({"archived": "yes"})", "archived"},
      {"PATCH", "/v1/conversations/" + conv, R"({"agent_mode": "robot"})", "agent_mode"},
      {"POST", "/v1/conversations/bulk-delete", R"({"ids": ["ok", "../etc"]})", "ids"},
      {"POST", "/v1/chat/stream", R"({"conversation_id": 1, "message": "hi"})", "conversation_id"},
      {"PUT", "/v1/settings/app", R"({"keep_in_menu_bar": "true"})", "keep_in_menu_bar"},
      {"POST", "/v1/auth/korvi/poll", R"({"ticket": null})", "ticket"},
      {"POST", "/v1/chat/stream", R"({"conversation_id": ")" + conv + R"(", "message": "hi", "provider": null})",
       "provider"},
      {"POST", "/v1/chat/stream", R"({"conversation_id": ")" + conv + R"(", "message": "hi", "level": null})", "level"},
      {"POST", "/v1/turn/warm", R"({"voice": null})", "voice"},
      {"GET", "/v1/conversations/bad.id", "", "conversation"},
      // Deep enough to exhaust the stack of a recursive copy; brackets inside strings do not count.
      {"PUT", "/v1/ui-state", "{\"collapsed\": " + std::string(1000000, '[') + std::string(1000000, ']') + "}", "body"},
      {"PUT", "/v1/ui-state", R"({"collapsed": ["a\")" + std::string(200, '[') + R"(", 5]})", "collapsed"},
  };
  for (const auto& k : cases) {
    Response r = c.send_raw(k.method, k.path, k.body);
    // The cut to 200 characters keeps the body of two million brackets out of the failure output.
    SCOPED_TRACE(k.method + " " + k.path + " " + k.body.substr(0, 200));
    // These are assertions that end the test, because the lines below index d[0] and need a list
    // that is not empty.
    ASSERT_EQ(r.status, 422) << r.body;
    json d = r.json_body()["detail"];
    ASSERT_TRUE(d.is_array());
    ASSERT_FALSE(d.empty());
    EXPECT_TRUE(d[0]["msg"].is_string());
    EXPECT_EQ(d[0]["loc"].back(), k.field);
  }
  // The server is still answering after all of that.
  EXPECT_EQ(request(port(), {"GET", "/health", {}, ""}).status, 200);
}

TEST_F(Http, InjectedFaultsThenTheRequestLog) {
  Client c = sign_in(port());
  auto fault = [&](json f) { return request(port(), {"POST", "/__control/faults", {}, f.dump()}).status; };
  // Faults for one route queue up and are used in the order they were added. Without a count a
  // fault serves one request, so the reads below meet 503, 503, malformed, drop, delay and then
  // the normal answer.
  ASSERT_EQ(fault({{"method", "GET"}, {"path", "/v1/projects"}, {"count", 2}, {"status", 503}}), 200);
  ASSERT_EQ(fault({{"method", "GET"}, {"path", "/v1/projects"}, {"mode", "malformed"}}), 200);
  ASSERT_EQ(fault({{"method", "GET"}, {"path", "/v1/projects"}, {"mode", "drop"}}), 200);
  ASSERT_EQ(fault({{"method", "GET"}, {"path", "/v1/projects"}, {"mode", "delay"}, {"delay_ms", 30}}), 200);
  // A fault for a path that matches no route is refused when it is added.
  EXPECT_EQ(fault({{"method", "GET"}, {"path", "/v1/no-such-row"}}), 422);

  EXPECT_EQ(c.get("/v1/projects").status, 503);
  EXPECT_EQ(c.get("/v1/projects").status, 503);
  Response malformed = c.get("/v1/projects");
  EXPECT_EQ(malformed.status, 200);
  // A body that does not parse comes back from json_body() as a discarded value, not as an
  // exception.
  EXPECT_TRUE(malformed.json_body().is_discarded());
  // Response::status keeps its initial 0 when no status line arrives.
  EXPECT_EQ(c.get("/v1/projects").status, 0);  // connection dropped, no reply
  Response delayed = c.get("/v1/projects");
  EXPECT_EQ(delayed.status, 200);
  EXPECT_TRUE(delayed.json_body().is_array());
  EXPECT_EQ(c.get("/v1/projects").status, 200);  // the queue is used up

  json log = request(port(), {"GET", "/__control/requests", {}, ""}).json_body()["requests"];
  int project_reads = 0;
  // The comparison adds 1 for each match. The six reads are two 503s, one malformed, one dropped,
  // one delayed and one normal, so the log must also hold requests that were never answered.
  for (const auto& r : log) project_reads += r["path"] == "/v1/projects";
  EXPECT_EQ(project_reads, 6);
}
