// Chats that follow the account: the status the page polls, the one-time choice about the chats
// already on this computer, and retrying a stopped sync.
#include <gtest/gtest.h>

#include "harness.hpp"

using namespace korvi_test;

TEST(Sync, StatusChoiceAndRetry) {
  TempDir dir;
  TestServer server(TestServer::options(dir.path()));
  Client c = sign_in(server.port(), "user@korvi.test");
  auto control = [&](const char* method, const char* path, const json& body) {
    Response r = request(server.port(), {method, path, {}, body.dump()});
    ASSERT_EQ(r.status, 200) << r.body;
  };

  // Signed out of the cloud account, chats stay here and there is nothing to choose.
  json off = c.send("POST", "/v1/sync/now", nullptr).json_body();
  EXPECT_EQ(off["state"], "off");
  EXPECT_EQ(c.send("POST", "/v1/sync/choice", {{"choice", "keep"}}).status, 409);

  control("PUT", "/__control/ai", {{"mode", "cloud"}});
  EXPECT_EQ(c.send("POST", "/v1/sync/now", nullptr).json_body()["state"], "on");
  control("POST", "/__control/seed",
          {{"email", "user@korvi.test"}, {"conversations", {{{"messages", {{{"role", "user"}, {"content", "hi"}}}}}}}});

  struct Step {
    const char* what;
    const char* control;  // a body for PUT /__control/sync first, or nullptr
    const char* call;     // now, retry, or a choice
    int status;
    const char* state;  // the state then reported by sync now
    json choice;        // its `choice`, when it asks
    bool pulled;
  } steps[] = {
      {"local chats wait for a choice", nullptr, "now", 200, "needs_choice", {{"chats", 1}, {"again", false}}, false},
      {"an unknown choice", nullptr, "maybe", 422, "needs_choice", {{"chats", 1}, {"again", false}}, false},
      {"keeping them here", nullptr, "keep", 200, "on", nullptr, false},
      {"a second choice", nullptr, "upload", 409, "on", nullptr, false},
      {"an error", R"({"state":"error","line":"Couldn't reach your account."})", "now", 200, "error", nullptr, false},
      {"retrying clears it", nullptr, "retry", 200, "on", nullptr, false},
      {"a pause", R"({"state":"paused","reason":"not_ready"})", "retry", 200, "on", nullptr, false},
      {"chats arrived", R"({"pulled":true})", "now", 200, "on", nullptr, true},
      {"asked again",
       R"({"state":"needs_choice","chats":3,"again":true})",
       "now",
       200,
       "needs_choice",
       {{"chats", 3}, {"again", true}},
       false},
      {"adding them to the account", nullptr, "upload", 200, "on", nullptr, false},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.what);
    if (s.control) control("PUT", "/__control/sync", json::parse(s.control));
    std::string call = s.call;
    Response r = call == "now"     ? c.send("POST", "/v1/sync/now", nullptr)
                 : call == "retry" ? c.send("POST", "/v1/sync/retry", nullptr)
                                   : c.send("POST", "/v1/sync/choice", {{"choice", call}});
    EXPECT_EQ(r.status, s.status) << r.body;
    json now = r.status == 200 ? r.json_body() : c.send("POST", "/v1/sync/now", nullptr).json_body();
    EXPECT_EQ(now["state"], s.state);
    EXPECT_EQ(now.value("choice", json(nullptr)), s.choice);
    EXPECT_EQ(now.value("pulled", false), s.pulled);
  }
  // `pulled` is told once.
  EXPECT_EQ(c.send("POST", "/v1/sync/now", nullptr).json_body()["pulled"], false);
}
