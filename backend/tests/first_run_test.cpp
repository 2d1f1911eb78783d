// What the first screens ask: the tour's context, the demo chat, and old copies of the app, which
// are records only and never real files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "harness.hpp"

using namespace korvi_test;

namespace {

// Sends no Authorization header, unlike Client, and an empty object still goes out as the body
// "{}".
Response control(unsigned port, const std::string& method, const std::string& path, const json& body) {
  return request(port, {method, path, {}, body.dump()});
}

}  // namespace

TEST(FirstRun, TourContextFollowsTheHomeConnection) {
  TempDir dir;
  TestServer server(TestServer::options(dir.path()));
  Client c = sign_in(server.port());
  // The extra parentheses around the json value keep the macro from splitting it at the comma
  // inside the braces.
  EXPECT_EQ(c.get("/v1/tour/context").json_body(), (json{{"home_connected", false}}));
  ASSERT_EQ(control(server.port(), "PUT", "/__control/first-run", {{"home_connected", true}}).status, 200);
  EXPECT_EQ(c.get("/v1/tour/context").json_body(), (json{{"home_connected", true}}));
  // An empty token still sends the header, with nothing after "Bearer ", and must be refused.
  EXPECT_EQ((Client{server.port(), ""}.get("/v1/tour/context").status), 401);
}

TEST(FirstRun, DemoMakesOneChatAndOpensItAgain) {
  TempDir dir;
  TestServer server(TestServer::options(dir.path()));
  Client c = sign_in(server.port());
  // The status tells the two outcomes apart: 201 when a chat was made, 200 when the existing one
  // is returned.
  Response first = c.send("POST", "/v1/demo/run", json::object());
  ASSERT_EQ(first.status, 201) << first.body;
  std::string id = first.json_body()["conversation_id"];
  json messages = c.get("/v1/conversations/" + id + "/messages").json_body();
  // Must stop the test on a wrong size, since the lines below index both messages.
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0]["role"], "user");
  EXPECT_EQ(messages[1]["role"], "assistant");

  Response again = c.send("POST", "/v1/demo/run", json::object());
  EXPECT_EQ(again.status, 200);
  EXPECT_EQ(again.json_body()["conversation_id"], id);

  // Once the demo chat is gone, running the demo makes a new one.
  ASSERT_EQ(c.send_raw("DELETE", "/v1/conversations/" + id, "").status, 204);
  Response fresh = c.send("POST", "/v1/demo/run", json::object());
  EXPECT_EQ(fresh.status, 201);
  EXPECT_NE(fresh.json_body()["conversation_id"], id);
}

TEST(FirstRun, OldCopiesAreMovedToTheTrashAsRecordsOnly) {
  TempDir dir;
  TestServer server(TestServer::options(dir.path()));
  Client c = sign_in(server.port());
  EXPECT_EQ(c.get("/v1/app/old-copies").json_body(),
            (json{{"old_name", "Korvi Control Plane"}, {"copies", json::array()}}));

  // A real file at one of the reported paths must survive: the backend only keeps records.
  std::string real = dir.path() + "/Korvi Control Plane";
  // The temporary stream closes at the end of this statement, so the file is on disk before the
  // backend hears of its path.
  std::ofstream(real) << "old app";
  std::string other = "/opt/Korvi Control Plane";
  ASSERT_EQ(control(server.port(), "PUT", "/__control/first-run", {{"old_copies", {real, other}}}).status, 200);
  json listed = c.get("/v1/app/old-copies").json_body();
  EXPECT_EQ(listed["copies"], (json{{{"path", real}}, {{"path", other}}}));

  // The steps build on each other and must stay in order: the copies left run 2, 2, 1, 1, 0.
  // Trashing the first path twice gives 200 and then 404, because its record is gone by then.
  struct Step {
    const char* what;
    std::string body;
    int status;
    size_t left;
  } steps[] = {
      {"no path", "{}", 422, 2},
      {"a path that is not a copy", json{{"path", dir.path()}}.dump(), 404, 2},
      {"the first copy", json{{"path", real}}.dump(), 200, 1},
      {"the same copy again", json{{"path", real}}.dump(), 404, 1},
      {"the second copy", json{{"path", other}}.dump(), 200, 0},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.what);
    Response r = c.send_raw("POST", "/v1/app/old-copies/trash", s.body);
    EXPECT_EQ(r.status, s.status) << r.body;
    // Read again after each step, so a refused request is also shown to have left the list as it
    // was.
    EXPECT_EQ(c.get("/v1/app/old-copies").json_body()["copies"].size(), s.left);
  }
  EXPECT_TRUE(std::filesystem::exists(real));
  // An empty object sets nothing and is used here to read the state back. Two entries for five
  // requests show that the refused ones were not recorded as trashed.
  json state = control(server.port(), "PUT", "/__control/first-run", json::object()).json_body();
  EXPECT_EQ(state["trashed"].size(), 2u);
}
