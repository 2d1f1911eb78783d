// The store under the worst a desktop sees: the process killed mid-write, the disk full, and the
// database locked by someone else. Nothing acknowledged is lost, nothing refused is half kept.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "harness.hpp"
#include "store.hpp"

using namespace korvi_test;
namespace fs = std::filesystem;

namespace {

bool healthy(unsigned port) {
  try {
    return request(port, {"GET", "/health", {}, ""}).status == 200;
  } catch (...) {
    return false;
  }
}

unsigned free_port() {
  TempDir d;
  TestServer probe(TestServer::options(d.path()));
  return probe.port();
}

// Kills the process when the test leaves early, so no server outlives a failed check.
struct Child {
  pid_t pid = -1;
  ~Child() { stop(); }
  void stop() {
    if (pid <= 0) return;
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = -1;
  }
};

// A korvi-api process on `dir`, started through `argv` (the binary itself, or a wrapper that
// ends by running it); waits until it answers.
pid_t spawn(const std::string& dir, unsigned port, std::vector<std::string> argv) {
  pid_t pid = fork();
  if (pid == 0) {
    setenv("BRENN_APP_DATA_DIR", dir.c_str(), 1);
    setenv("KORVI_API_PORT", std::to_string(port).c_str(), 1);
    setenv("KORVI_API_TEST_CONTROL", "1", 1);
    setenv("KORVI_API_STEP_MS", "100", 1);
    setenv("KORVI_API_BIN_PATH", KORVI_API_BIN, 1);
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  for (int i = 0; i < 1000 && !healthy(port); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return pid;
}

std::string integrity(const std::string& db_path) {
  sqlite3* db = nullptr;
  std::string out = "cannot open";
  if (sqlite3_open_v2(db_path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
      out = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  return out;
}

std::string multipart(const std::string& content) {
  return "--b\r\nContent-Disposition: form-data; name=\"file\"; filename=\"n.txt\"\r\nContent-Type: "
         "text/plain\r\n\r\n" +
         content + "\r\n--b--\r\n";
}

}  // namespace

TEST(Durability, AFailedBeginLeavesNothingWritten) {
  TempDir dir;
  const std::string path = dir.path() + "/store.sqlite3";
  auto store = korvi_api::Store::open(path);
  ASSERT_TRUE(store) << store.err();
  // Someone else holds the write lock while the transaction starts, then lets go.
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  {
    korvi_api::Store::Tx tx(**store);
    sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    bool wrote = (*store)->put("message", "u1", "m1", "c1", {{"content", "hello"}});
    EXPECT_FALSE(wrote && tx.commit());
  }
  sqlite3_close(other);
  EXPECT_FALSE((*store)->get("message", "u1", "m1").has_value());
  // The store is usable again straight after.
  korvi_api::Store::Tx tx(**store);
  EXPECT_TRUE((*store)->put("message", "u1", "m2", "c1", {{"content", "again"}}) && tx.commit());
  EXPECT_TRUE((*store)->get("message", "u1", "m2").has_value());
}

TEST(Durability, KilledMidReplyAndMidUploadLosesNothingEarlier) {
  TempDir dir;
  const unsigned port = free_port();
  const std::string db = dir.path() + "/korvi-api.sqlite3";
  std::string token;
  std::vector<std::pair<std::string, std::string>> kept;  // chat id, the user's message in it
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    Child server{spawn(dir.path(), port, {KORVI_API_BIN})};
    ASSERT_TRUE(healthy(port));
    EXPECT_TRUE(fs::is_empty(dir.path() + "/uploads") || round == 0);
    if (token.empty()) token = sign_in(port).token;
    Client c{port, token};
    for (const auto& [chat, said] : kept) {
      json messages = c.get("/v1/conversations/" + chat + "/messages").json_body();
      ASSERT_EQ(messages.size(), 2u) << chat;
      EXPECT_EQ(messages[0]["content"], said);
      // What was streamed before the kill is the reply, marked as stopped.
      EXPECT_EQ(messages[1]["stopped_early"], true);
      // Everything the client had seen before the kill is kept, not only the first words.
      std::string seen = "Word";
      for (int i = 1; i <= 30; ++i) seen += " w" + std::to_string(i);
      EXPECT_EQ(messages[1]["content"].get<std::string>().rfind(seen, 0), 0u) << messages[1];
    }
    std::string chat = c.send("POST", "/v1/conversations", json::object()).json_body()["id"];
    const std::string said = "Tell me a story " + std::to_string(round);
    // Long enough to stream past the first second; the kill comes once the client has seen w30.
    std::string words = "Word";
    for (int i = 1; i <= 40; ++i) words += " w" + std::to_string(i);
    request(port, {"POST", "/__control/chat-scenarios", {}, json{{"name", "slow"}, {"text", words}}.dump()});
    std::string body = json{{"conversation_id", chat}, {"message", said}}.dump();
    // An upload whose body is only half sent when the process dies.
    std::string upload = multipart(std::string(200000, 'u'));
    std::thread half_upload([&] {
      partial_exchange(
          port,
          "POST /v1/conversations/" + chat + "/files HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + token +
              "\r\nContent-Type: multipart/form-data; boundary=b\r\nContent-Length: " + std::to_string(upload.size()) +
              "\r\n\r\n" + upload.substr(0, upload.size() / 2),
          "HTTP/1.1");
    });
    partial_exchange(port,
                     "POST /v1/chat/stream HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + token +
                         "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
                         "\r\n\r\n" + body,
                     "w30");
    server.stop();
    half_upload.join();
    EXPECT_EQ(integrity(db), "ok");
    // What a write cut by an earlier kill may have left behind.
    std::ofstream(dir.path() + "/uploads/file_x.part.Q1W2E3") << "half";
    kept.emplace_back(chat, said);
  }
}

TEST(Durability, AFullDiskGivesAClearErrorAndKeepsTheStore) {
  // A small tmpfs as the data directory, mounted in a user namespace so no root is needed; the
  // data is copied out once the server has gone, for the checks.
  TempDir dir;
  const std::string mount = dir.path() + "/disk", copy = dir.path() + "/copy";
  fs::create_directories(mount);
  fs::create_directories(copy);
  if (std::system(("unshare -rm true 2>/dev/null")) != 0) GTEST_SKIP() << "no user namespaces to mount a tmpfs in";
  const unsigned port = free_port();
  const std::string script = "mount -t tmpfs -o size=4m tmpfs '" + mount + "' && \"$KORVI_API_BIN_PATH\"; cp -a '" +
                             mount + "/.' '" + copy + "/'";
  pid_t pid = spawn(mount, port, {"unshare", "-rm", "sh", "-c", script});
  // The server is the wrapper's child; it is ended first so the wrapper copies the data out.
  auto stop_inner = [pid] {
    for (const auto& entry : fs::directory_iterator("/proc")) {
      std::ifstream stat(entry.path() / "stat");
      std::string own, name, state, parent;
      stat >> own >> name >> state >> parent;
      if (parent == std::to_string(pid)) kill(std::stoi(own), SIGKILL);
    }
    waitpid(pid, nullptr, 0);
  };
  struct Guard {
    std::function<void()> fn;
    ~Guard() { fn(); }
  } guard{[&] {
    if (kill(pid, 0) == 0) stop_inner();
  }};
  ASSERT_TRUE(healthy(port));
  Client c = sign_in(port);
  std::string chat = c.send("POST", "/v1/conversations", json::object()).json_body()["id"];
  request(port, {"POST", "/__control/chat-scenarios", {}, json{{"name", "burst"}, {"count", 3}}.dump()});
  ASSERT_EQ(
      c.send("POST", "/v1/chat/stream", {{"conversation_id", chat}, {"message", "before the disk filled"}}).status,
      200);
  // Fill the disk with uploads, smaller and smaller, until even a small one is refused.
  Response refused;
  for (size_t size : {500000, 50000, 5000, 500}) {
    for (int i = 0; i < 40; ++i) {
      refused =
          request(port, {"POST",
                         "/v1/conversations/" + chat + "/files",
                         {{"Authorization", "Bearer " + c.token}, {"Content-Type", "multipart/form-data; boundary=b"}},
                         multipart(std::string(size, 'f'))});
      if (refused.status != 201) break;
    }
  }
  EXPECT_GE(refused.status, 500);
  EXPECT_FALSE(refused.json_body().value("detail", "").empty()) << refused.body;
  // Writes now fail with a sentence; those acknowledged are kept, the others leave nothing.
  std::vector<std::string> made;
  int failed = 0;
  for (int i = 0; i < 20; ++i) {
    const std::string name = "Full " + std::to_string(i);
    Response r = c.send("POST", "/v1/projects", {{"name", name}});
    if (r.status == 201) {
      made.push_back(name);
    } else {
      ++failed;
      EXPECT_GE(r.status, 500);
      EXPECT_FALSE(r.json_body().value("detail", "").empty()) << r.body;
    }
  }
  EXPECT_GT(failed, 0);
  EXPECT_EQ(c.get("/v1/conversations/" + chat + "/messages").json_body().size(), 2u);

  // Stop the server (the wrapper then copies the data out) and check what is on the disk.
  stop_inner();
  EXPECT_EQ(integrity(copy + "/korvi-api.sqlite3"), "ok");
  auto opts = TestServer::options(copy);
  TestServer again(opts);
  Client back{again.port(), c.token};
  json messages = back.get("/v1/conversations/" + chat + "/messages").json_body();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0]["content"], "before the disk filled");
  std::vector<std::string> listed;
  for (const auto& p : back.get("/v1/projects").json_body())
    if (p["name"].get<std::string>().rfind("Full ", 0) == 0) listed.push_back(p["name"]);
  EXPECT_EQ(listed, made);
}
