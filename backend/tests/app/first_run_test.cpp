// What the first screens ask: the tour's context, the demo chat, and old copies of the app: records
// only when test control names their paths, real files in the desktop's trash when it names a folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "harness.hpp"

using namespace korvi_test;

namespace {

// Sends no sign-in token and returns the whole response, so callers can check the status as well
// as read the state. Tests that build their own TestServer use this one; those with OneAccount use
// its own control().
Response control(unsigned port, const std::string& method, const std::string& path, const json& body) {
  return request(port, {method, path, {}, body.dump()});
}

}  // namespace

TEST(FirstRun, TourContextFollowsTheHomeConnection) {
  TempDir dir;
  // dir is declared first, so it is destroyed after the server that uses it.
  TestServer server(TestServer::options(dir.path()));
  Client c = sign_in(server.port());
  EXPECT_EQ(c.get("/v1/tour/context").json_body(), (json{{"home_connected", false}}));
  ASSERT_EQ(control(server.port(), "PUT", "/__control/first-run", {{"home_connected", true}}).status, 200);
  EXPECT_EQ(c.get("/v1/tour/context").json_body(), (json{{"home_connected", true}}));
  // A client with an empty token is turned away. The extra parentheses are needed because the
  // preprocessor would otherwise split the macro's arguments at the comma inside the braces.
  EXPECT_EQ((Client{server.port(), ""}.get("/v1/tour/context").status), 401);
}

TEST(FirstRun, TourContextSeesAPairedHome) {
  OneAccount a;
  EXPECT_EQ(a.c.get("/v1/tour/context").json_body()["home_connected"], false);
  // Pairing needs an address that discovery reported, so it is taken from the reply and not
  // written out here.
  const std::string ip = a.c.send("POST", "/v1/home/hue/discover", json::object()).json_body()["bridges"][0]["ip"];
  // The button press must be set before the pair call. Unlike the test above, nothing sets
  // home_connected directly: it has to follow from the pairing.
  a.control("/__control/home", {{"hue", {{"press", true}}}});
  ASSERT_EQ(a.c.send("POST", "/v1/home/hue/pair", {{"ip", ip}}).status, 200);
  EXPECT_EQ(a.c.get("/v1/tour/context").json_body()["home_connected"], true);
}

TEST(FirstRun, DemoMakesOneChatAndOpensItAgain) {
  TempDir dir;
  TestServer server(TestServer::options(dir.path()));
  Client c = sign_in(server.port());
  Response first = c.send("POST", "/v1/demo/run", json::object());
  // 201 means a chat was made and 200, further down, that the earlier one was found. The id tells
  // the same story: equal on the second run, different after the delete.
  ASSERT_EQ(first.status, 201) << first.body;
  std::string id = first.json_body()["conversation_id"];
  json messages = c.get("/v1/conversations/" + id + "/messages").json_body();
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
  // The stream is a temporary, so the file is written and closed by the end of this line, before
  // its path is reported.
  std::ofstream(real) << "old app";
  // Nothing is created at this path; a record needs no file behind it.
  std::string other = "/opt/Korvi Control Plane";
  ASSERT_EQ(control(server.port(), "PUT", "/__control/first-run", {{"old_copies", {real, other}}}).status, 200);
  json listed = c.get("/v1/app/old-copies").json_body();
  EXPECT_EQ(listed["copies"], (json{{{"path", real}}, {{"path", other}}}));

  // The steps run in order against one list, so each row relies on those before it. The copies
  // left go 2, 2, 1, 1, 0, and a path already moved is as unknown as one never listed.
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
    EXPECT_EQ(c.get("/v1/app/old-copies").json_body()["copies"].size(), s.left);
  }
  // Both records were moved by now, yet the file on disk is still there.
  EXPECT_TRUE(std::filesystem::exists(real));
  // The empty body sets nothing; the call is used to read the state back.
  json state = control(server.port(), "PUT", "/__control/first-run", json::object()).json_body();
  EXPECT_EQ(state["trashed"].size(), 2u);
}

// Copies found in a folder are real: moving one puts it in the desktop's trash with its info
// record, so the file manager can put it back; nothing is ever deleted.
TEST(FirstRun, OldCopiesInAFolderGoToTheDesktopTrash) {
  namespace fs = std::filesystem;
  TempDir dir, data;
  const char* before = std::getenv("XDG_DATA_HOME");
  // The text is copied because a later setenv can make the pointer from getenv invalid. After
  // this, before is used only to tell whether the variable was set at all.
  std::string kept_env = before ? before : "";
  // Set before the server is built, so its trash lies under data and the test leaves the real
  // trash of the desktop alone.
  setenv("XDG_DATA_HOME", data.path().c_str(), 1);
  TestServer server(TestServer::options(dir.path()));
  Client c = sign_in(server.port());

  std::string apps = dir.path() + "/apps";
  // Two kinds of copy, a folder with contents and a single AppImage file, plus a file that must
  // not be taken for one.
  fs::create_directories(apps + "/Korvi Control Plane/lib");
  std::ofstream(apps + "/Korvi Control Plane/lib/run") << "old app";
  std::ofstream(apps + "/Korvi Control Plane.AppImage") << "old image";
  std::ofstream(apps + "/Notes") << "not ours";
  ASSERT_EQ(control(server.port(), "PUT", "/__control/first-run", {{"old_copies_dir", apps}}).status, 200);
  json listed = c.get("/v1/app/old-copies").json_body();
  EXPECT_EQ(listed["copies"], (json{{{"path", apps + "/Korvi Control Plane"}}, {{"path", apps + "/Korvi Control Plane.AppImage"}}}));

  // Being in the folder is not enough: only a listed copy can be moved. Notes is checked again at
  // the end and must still be there.
  EXPECT_EQ(c.send("POST", "/v1/app/old-copies/trash", {{"path", apps + "/Notes"}}).status, 404);
  Response moved = c.send("POST", "/v1/app/old-copies/trash", {{"path", apps + "/Korvi Control Plane"}});
  ASSERT_EQ(moved.status, 200) << moved.body;
  std::string trash = data.path() + "/Trash";
  EXPECT_FALSE(fs::exists(apps + "/Korvi Control Plane"));
  // The inner file shows that the folder was moved whole, contents included.
  EXPECT_TRUE(fs::exists(trash + "/files/Korvi Control Plane/lib/run"));
  std::ifstream info(trash + "/info/Korvi Control Plane.trashinfo");
  // The parentheses around the first iterator keep this line from being read as a function
  // declaration.
  std::string record((std::istreambuf_iterator<char>(info)), std::istreambuf_iterator<char>());
  // Spaces in the path are written as %20 while slashes stay as they are. Only the start is
  // compared, since the deletion date differs on each run.
  EXPECT_EQ(record.rfind("[Trash Info]\nPath=" + apps + "/Korvi%20Control%20Plane\nDeletionDate=", 0), 0u) << record;

  // A second copy of the same name does not overwrite the first in the trash.
  fs::create_directories(apps + "/Korvi Control Plane");
  ASSERT_EQ(c.send("POST", "/v1/app/old-copies/trash", {{"path", apps + "/Korvi Control Plane"}}).status, 200);
  // The name is taken, so the newcomer gets the suffix .2 and the first copy keeps its place.
  EXPECT_TRUE(fs::exists(trash + "/files/Korvi Control Plane.2"));
  EXPECT_TRUE(fs::exists(trash + "/files/Korvi Control Plane/lib/run"));
  EXPECT_TRUE(fs::exists(apps + "/Notes"));
  // Only the AppImage is left.
  EXPECT_EQ(c.get("/v1/app/old-copies").json_body()["copies"].size(), 1u);

  // The environment belongs to the whole process, so later tests would see the change. A variable
  // that was not set before is removed and not left empty, which is a different state.
  if (before) setenv("XDG_DATA_HOME", kept_env.c_str(), 1);
  else unsetenv("XDG_DATA_HOME");
}
