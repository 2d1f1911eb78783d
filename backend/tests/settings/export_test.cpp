// "Export my data" saves one zip of what the account holds into the download folder and names it;
// a second export never overwrites the first.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "harness.hpp"

using namespace korvi_test;

TEST(Export, SavesOneZipOfTheAccountIntoDownloads) {
  TempDir dir;
  std::string downloads = dir.path() + "/Downloads";
  auto o = TestServer::options(dir.path());
  o.downloads_dir = downloads;
  TestServer server(o);
  Client c = sign_in(server.port(), "user@korvi.test");
  Response seeded = request(server.port(), {"POST", "/__control/seed", {},
                                            json({{"email", "user@korvi.test"},
                                                  {"conversations", {{{"messages", {{{"role", "user"}, {"content", "remember the lighthouse"}}}}}}}})
                                                .dump()});
  ASSERT_EQ(seeded.status, 200) << seeded.body;

  std::vector<std::string> names;
  for (int i = 0; i < 2; ++i) {
    Response r = c.send("POST", "/v1/account/export", nullptr);
    ASSERT_EQ(r.status, 200) << r.body;
    json body = r.json_body();
    EXPECT_EQ(body["folder"], "Downloads");
    names.push_back(body["name"]);
  }
  ASSERT_NE(names[0], names[1]);
  for (const auto& name : names) {
    std::ifstream in(downloads + "/" + name, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    std::string zip = ss.str();
    ASSERT_EQ(zip.rfind("PK", 0), 0u) << name;
    for (const char* part : {"chats.json", "projects.json", "memories.json", "skills.json", "settings.json", "files.json",
                             "remember the lighthouse"})
      EXPECT_NE(zip.find(part), std::string::npos) << part;
  }
}

TEST(Export, SyncStatusReadsWithoutActing) {
  TempDir dir;
  TestServer server(TestServer::options(dir.path()));
  Client c = sign_in(server.port());
  EXPECT_EQ(c.get("/v1/sync/status").json_body()["state"], "off");
  ASSERT_EQ(request(server.port(), {"PUT", "/__control/ai", {}, json({{"mode", "cloud"}}).dump()}).status, 200);
  ASSERT_EQ(request(server.port(), {"PUT", "/__control/sync", {}, json({{"state", "error"}, {"line", "It stopped."}}).dump()}).status, 200);
  for (int i = 0; i < 2; ++i) EXPECT_EQ(c.get("/v1/sync/status").json_body()["state"], "error");
  EXPECT_EQ(c.send("POST", "/v1/sync/retry", nullptr).json_body()["state"], "on");
}

// Every export is a new file, so a page or client that keeps asking would fill the disk: once the
// folder holds the most copies Korvi keeps of one export, the next is refused until some go.
TEST(Export, DownloadsHoldsABoundedNumberOfExports) {
  TempDir dir;
  std::string downloads = dir.path() + "/Downloads";
  auto o = TestServer::options(dir.path());
  o.downloads_dir = downloads;
  TestServer server(o);
  Client c = sign_in(server.port(), "user@korvi.test");
  for (const std::string path : {"/v1/account/export", "/v1/activity/export"}) {
    SCOPED_TRACE(path);
    int saved = 0;
    Response r;
    for (; saved < 100; ++saved) {
      r = c.send("POST", path, nullptr);
      if (r.status != 200) break;
    }
    EXPECT_EQ(saved, 20);
    EXPECT_EQ(r.status, 409) << r.body;
    EXPECT_NE(r.body.find("Remove some"), std::string::npos) << r.body;
    // Once one is removed, the next export is saved again.
    for (const auto& entry : std::filesystem::directory_iterator(downloads)) {
      if (entry.path().extension() == (path == "/v1/account/export" ? ".zip" : ".csv")) {
        std::filesystem::remove(entry.path());
        break;
      }
    }
    EXPECT_EQ(c.send("POST", path, nullptr).status, 200);
  }
}
