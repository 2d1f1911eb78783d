// The AI-services notice: each user accepts one exact version of its text, and publishing a newer
// text asks every user again.
#include <gtest/gtest.h>

#include "harness.hpp"

using namespace korvi_test;

TEST(AiNotice, AcceptsOnlyTheCurrentVersion) {
  TempDir dir;
  TestServer server(TestServer::options(dir.path()));
  Client ann = sign_in(server.port(), "ann@korvi.test");
  Client bob = sign_in(server.port(), "bob@korvi.test");
  Client nobody{server.port(), ""};

  auto publish = [&](int version) {
    Response r = request(server.port(), {"PUT", "/__control/ai", {}, json{{"notice_version", version}}.dump()});
    ASSERT_EQ(r.status, 200) << r.body;
  };
  auto expect_notice = [](const Client& c, int version, bool needed) {
    Response r = c.get("/v1/ai-consent");
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(r.json_body(), (json{{"version", version}, {"needed", needed}}));
  };

  struct Step {
    const char* what;
    const Client* who;
    int publish;       // 0: leave the published version as it is
    const char* body;  // nullptr: a GET of the notice
    int status;
    int version;  // the notice the user reads afterwards
    bool needed;
  } steps[] = {
      {"a new user has not accepted", &ann, 0, nullptr, 200, 1, true},
      {"accepting the current version", &ann, 0, R"({"version":1})", 200, 1, false},
      {"accepting it again", &ann, 0, R"({"version":1})", 200, 1, false},
      {"another user is still asked", &bob, 0, nullptr, 200, 1, true},
      {"a newer text asks again", &ann, 2, nullptr, 200, 2, true},
      {"the old version is refused", &ann, 0, R"({"version":1})", 409, 2, true},
      {"a version not yet published is refused", &ann, 0, R"({"version":3})", 409, 2, true},
      {"the new version is accepted", &ann, 0, R"({"version":2})", 200, 2, false},
      {"no version", &bob, 0, R"({})", 422, 2, true},
      {"a version that is text", &bob, 0, R"({"version":"2"})", 422, 2, true},
      {"a fractional version", &bob, 0, R"({"version":2.5})", 422, 2, true},
      {"version zero", &bob, 0, R"({"version":0})", 422, 2, true},
      {"not an object", &bob, 0, R"([2])", 422, 2, true},
      {"not JSON", &bob, 0, R"({"version":)", 422, 2, true},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.what);
    if (s.publish) publish(s.publish);
    if (s.body) {
      Response r = s.who->send_raw("POST", "/v1/ai-consent/accept", s.body);
      EXPECT_EQ(r.status, s.status) << r.body;
      if (s.status == 200) EXPECT_EQ(r.json_body(), (json{{"version", s.version}, {"needed", false}}));
    }
    expect_notice(*s.who, s.version, s.needed);
  }

  // Without a session nothing is read or accepted.
  EXPECT_EQ(nobody.get("/v1/ai-consent").status, 401);
  EXPECT_EQ(nobody.send("POST", "/v1/ai-consent/accept", {{"version", 2}}).status, 401);
}

TEST(AiNotice, AcceptedVersionOutlivesARestart) {
  TempDir dir;
  std::string token;
  {
    TestServer server(TestServer::options(dir.path()));
    Client c = sign_in(server.port());
    token = c.token;
    ASSERT_EQ(c.send("POST", "/v1/ai-consent/accept", {{"version", 1}}).status, 200);
  }
  TestServer server(TestServer::options(dir.path()));
  Client c{server.port(), token};
  EXPECT_EQ(c.get("/v1/ai-consent").json_body(), (json{{"version", 1}, {"needed", false}}));
}
