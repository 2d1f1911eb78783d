// Files across chats: an attached image previews from its storage key, and the files browser
// lists, filters, moves, deletes and saves files to the Downloads folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "harness.hpp"

using namespace korvi_test;

namespace {

std::string encode_segments(const std::string& path) {
  std::string out;
  for (unsigned char c : path) {
    if (std::isalnum(c) || c == '/' || c == '.' || c == '_' || c == '-') {
      out.push_back(static_cast<char>(c));
    } else {
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", c);
      out += buf;
    }
  }
  return out;
}

std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

struct Files : ::testing::Test {
  TempDir dir;
  std::string downloads = dir.path() + "/Downloads";
  TestServer server{[this] {
    auto o = TestServer::options(dir.path());
    o.downloads_dir = downloads;
    return o;
  }()};
  Client client = sign_in(server.port());

  json upload(const std::string& conv, const std::string& name, const std::string& type, const std::string& bytes) {
    std::string b = "FiLeBoUnDaRy";
    std::string body = "--" + b + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" + name +
                       "\"\r\nContent-Type: " + type + "\r\n\r\n" + bytes + "\r\n--" + b + "--\r\n";
    Response r =
        request(server.port(),
                {"POST",
                 "/v1/conversations/" + conv + "/files",
                 {{"Authorization", "Bearer " + client.token}, {"Content-Type", "multipart/form-data; boundary=" + b}},
                 body});
    EXPECT_EQ(r.status, 201) << r.body;
    return r.json_body();
  }
  std::string new_chat(const std::string& project, const std::string& title) {
    return client.send("POST", "/v1/conversations", {{"project_id", project}, {"title", title}}).json_body()["id"];
  }
  std::string project(const std::string& name) {
    return client.send("POST", "/v1/projects", {{"name", name}}).json_body()["id"];
  }
  json all_files(const std::string& query = "") { return client.get("/v1/files" + query).json_body(); }
  std::vector<std::string> names(const json& files) {
    std::vector<std::string> out;
    for (const auto& f : files) out.push_back(f["name"]);
    std::sort(out.begin(), out.end());
    return out;
  }
};

}  // namespace

TEST_F(Files, AttachedImagePreviewsFromItsStorageKey) {
  std::string conv = client.get("/v1/context").json_body()["conversation"]["id"];
  const std::string png("\x89PNG\r\n\x1a\nfake image bytes", 24);
  json record = upload(conv, "my photo #1.png", "image/png", png);
  ASSERT_TRUE(record["storage_key"].is_string());
  json listed = client.get("/v1/conversations/" + conv + "/files").json_body();
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0]["storage_key"], record["storage_key"]);

  // The page's preview: /uploads/ + each segment of the key encoded + ?mt=<media token>.
  std::string mt = client.get("/v1/media/token").json_body()["token"];
  Response image =
      request(server.port(), {"GET", "/uploads/" + encode_segments(record["storage_key"]) + "?mt=" + mt, {}, ""});
  EXPECT_EQ(image.status, 200);
  EXPECT_EQ(image.body, png);
  EXPECT_EQ(image.headers["content-type"], "image/png");
}

TEST_F(Files, BrowserListsAndFiltersAcrossProjects) {
  std::string garden = project("Garden");
  std::string everyday_chat = client.get("/v1/context").json_body()["conversation"]["id"];
  std::string garden_chat = new_chat(garden, "Roses");
  upload(everyday_chat, "notes.txt", "text/plain", "hello");
  upload(garden_chat, "roses.jpg", "image/jpeg", "jpeg");

  json every = all_files();
  ASSERT_EQ(every.size(), 2u);
  for (const auto& f : every) {
    EXPECT_EQ(f["kind"], "upload");
    EXPECT_EQ(f["origin"], "uploaded");
    EXPECT_EQ(f["url_base"], "/uploads");
    EXPECT_TRUE(f["storage_key"].is_string());
    EXPECT_TRUE(f["size"].is_number());
    if (f["name"] == "roses.jpg") {
      EXPECT_EQ(f["project_id"], garden);
      EXPECT_EQ(f["project_name"], "Garden");
      EXPECT_EQ(f["conversation_title"], "Roses");
    } else {
      EXPECT_EQ(f["project_is_general"], true);
    }
  }
  struct Case {
    std::string query;
    std::vector<std::string> expect;
  } cases[] = {
      {"?project_id=" + garden, {"roses.jpg"}},
      {"?origin=uploaded", {"notes.txt", "roses.jpg"}},
      {"?origin=korvi", {}},
      {"?project_id=" + garden + "&origin=uploaded", {"roses.jpg"}},
  };
  for (const auto& c : cases) EXPECT_EQ(names(all_files(c.query)), c.expect) << c.query;
  EXPECT_EQ(client.get("/v1/files?project_id=proj_missing").status, 404);
  Client other = sign_in(server.port(), "other@korvi.test");
  EXPECT_TRUE(other.get("/v1/files").json_body().empty());
}

TEST_F(Files, MoveDeleteAndSave) {
  std::string garden = project("Garden");
  std::string conv = client.get("/v1/context").json_body()["conversation"]["id"];
  json file = upload(conv, "notes.txt", "text/plain", "hello file");
  std::string id = file["id"];

  Response moved = client.send("POST", "/v1/files/upload/" + id + "/move", {{"project_id", garden}});
  ASSERT_EQ(moved.status, 200) << moved.body;
  EXPECT_EQ(names(all_files("?project_id=" + garden)), std::vector<std::string>{"notes.txt"});
  EXPECT_EQ(client.send("POST", "/v1/files/upload/" + id + "/move", {{"project_id", "proj_missing"}}).status, 404);
  EXPECT_EQ(client.send("POST", "/v1/files/upload/" + id + "/move", json::object()).status, 422);

  // Saved twice: the second copy gets a new name instead of replacing the first.
  struct Case {
    const char* expect_name;
  } saves[] = {{"notes.txt"}, {"notes (1).txt"}};
  for (const auto& s : saves) {
    Response r = client.send("POST", "/v1/viewer/upload/" + id + "/save", json::object());
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(r.json_body()["name"], s.expect_name);
    EXPECT_EQ(read_all(downloads + "/" + s.expect_name), "hello file");
  }

  // Opened on the desktop under its own name; that copy goes when the file does.
  Response opened = client.send("POST", "/v1/viewer/upload/" + id + "/open", {{"reveal", false}});
  ASSERT_EQ(opened.status, 200) << opened.body;
  json launches = request(server.port(), {"GET", "/__control/launches", {}, ""}).json_body()["launches"];
  ASSERT_FALSE(launches.empty());
  std::string shown = launches.back()["path"];
  EXPECT_EQ(std::filesystem::path(shown).filename(), "notes.txt");
  EXPECT_EQ(read_all(shown), "hello file");

  EXPECT_EQ(client.send("DELETE", "/v1/files/upload/" + id, json::object()).status, 204);
  EXPECT_FALSE(std::filesystem::exists(shown));
  EXPECT_TRUE(all_files().empty());
  EXPECT_TRUE(client.get("/v1/conversations/" + conv + "/files").json_body().empty());
  std::string mt = client.get("/v1/media/token").json_body()["token"];
  EXPECT_EQ(request(server.port(), {"GET", "/uploads/" + id + "/notes.txt?mt=" + mt, {}, ""}).status, 404);
  struct Missing {
    std::string method, path;
  } missing[] = {{"DELETE", "/v1/files/upload/" + id},
                 {"POST", "/v1/viewer/upload/" + id + "/save"},
                 {"POST", "/v1/files/upload/" + id + "/move"},
                 {"DELETE", "/v1/files/artifact/art_1"}};
  for (const auto& m : missing)
    EXPECT_EQ(client.send(m.method, m.path, {{"project_id", garden}}).status, 404) << m.path;
}
