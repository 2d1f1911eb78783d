// What a user creates is on disk when the reply is sent: it survives a restart and a kill, and
// uploads keep their bytes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "harness.hpp"

using namespace korvi_test;

namespace {

// Creates a project, a conversation in it, one chat turn, a setting and a task.
std::string make_things(const Client& c) {
  std::string project = c.send("POST", "/v1/projects", {{"name", "Garden"}}).json_body()["id"];
  std::string conv =
      c.send("POST", "/v1/conversations", {{"project_id", project}, {"title", "Roses"}}).json_body()["id"];
  // The queued burst scenario decides the reply of the chat turn sent next, so it has to come
  // first. A count of 4 yields the numbers 0 to 3, each followed by a space, which expect_things
  // later compares as "0 1 2 3 ".
  request(c.port, {"POST", "/__control/chat-scenarios", {}, json{{"name", "burst"}, {"count", 4}}.dump()});
  c.send("POST", "/v1/chat/stream", {{"conversation_id", conv}, {"message", "When to prune?"}});
  c.send("PUT", "/v1/settings/app", {{"keep_in_menu_bar", true}});
  return conv;
}

// Looks the project up by name, so other projects in the list don't matter, then reads the chat
// back by its id. The size is asserted before messages[1] is indexed; a failed assertion leaves
// only this helper, not the test that called it.
void expect_things(const Client& c, const std::string& conv) {
  json projects = c.get("/v1/projects").json_body();
  bool garden = false;
  for (const auto& p : projects) garden = garden || p["name"] == "Garden";
  EXPECT_TRUE(garden);
  EXPECT_EQ(c.get("/v1/conversations/" + conv).json_body()["title"], "Roses");
  json messages = c.get("/v1/conversations/" + conv + "/messages").json_body();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[1]["content"], "0 1 2 3 ");
  EXPECT_EQ(c.get("/v1/settings/app").json_body()["keep_in_menu_bar"], true);
}

// Starts a server just to learn a port it could bind. The return value is taken before the locals
// are destroyed, so the probe has stopped, and its folder is removed after it, by the time the
// caller uses the number.
unsigned free_port() {
  TempDir d;
  auto o = TestServer::options(d.path());
  TestServer probe(o);
  return probe.port();
}

}  // namespace

TEST(Storage, SurvivesRestart) {
  TempDir dir;
  std::string conv, token;
  {
    // The inner scope ends this server before the next one opens the same folder; conv and token
    // are declared outside it so they outlive the first run.
    TestServer server(TestServer::options(dir.path()));
    Client c = sign_in(server.port());
    token = c.token;
    conv = make_things(c);
  }
  TestServer again(TestServer::options(dir.path()));
  Client c{again.port(), token};  // the session survives too
  expect_things(c, conv);
}

TEST(Storage, SurvivesKill) {
  TempDir dir;
  unsigned port = free_port();
  // Forks, replaces the child with the real backend binary, and returns its pid after /health
  // answers 200. Requests that throw while the process is still starting are swallowed and
  // retried, up to 500 times with 10 ms between, so about 5 seconds of waiting.
  auto spawn = [&] {
    pid_t pid = fork();
    if (pid == 0) {
      // Set after the fork, so these values reach the backend but leave the test process's own
      // environment alone.
      setenv("BRENN_APP_DATA_DIR", dir.path().c_str(), 1);
      setenv("KORVI_API_PORT", std::to_string(port).c_str(), 1);
      setenv("KORVI_API_TEST_CONTROL", "1", 1);
      setenv("KORVI_SHELL_TOKEN", std::string(48, 'b').c_str(), 1);
      execl(KORVI_API_BIN, KORVI_API_BIN, nullptr);
      // Reached only when execl fails. _exit skips the exit handlers and buffered output the child
      // copied from the test process.
      _exit(127);
    }
    for (int i = 0; i < 500; ++i) {
      try {
        if (request(port, {"GET", "/health", {}, ""}).status == 200) break;
      } catch (...) {
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return pid;
  };
  pid_t first = spawn();
  // exec keeps the pid, so the number in the file must equal what fork returned. If the file can't
  // be read, written is 0, which is never a child's pid.
  std::ifstream pidfile(dir.path() + "/korvi-api.pid");
  pid_t written = 0;
  pidfile >> written;
  EXPECT_EQ(written, first);
  Client c = sign_in(port);
  std::string conv = make_things(c);
  // SIGKILL can't be caught, so no shutdown code gets to save anything. Waiting for the process to
  // end matters because the second one takes the same port and folder.
  kill(first, SIGKILL);
  waitpid(first, nullptr, 0);

  pid_t second = spawn();
  // The client keeps its old token, so this also needs the session to have survived the kill.
  expect_things(c, conv);
  kill(second, SIGKILL);
  waitpid(second, nullptr, 0);
}

TEST(Storage, UploadsWithLimitAndExtraction) {
  TempDir dir;
  auto opts = TestServer::options(dir.path());
  opts.upload_limit = 4096;
  TestServer server(opts);
  Client c = sign_in(server.port());
  std::string conv = c.get("/v1/context").json_body()["conversation"]["id"];
  // Builds the multipart body by hand: the header names the bare boundary, each part starts with
  // "--" plus it, and the last one also ends in "--". The limit of 4096 sits between the two
  // contents sent, 5000 bytes and 10.
  auto upload = [&](const std::string& content) {
    std::string b = "XyZbOuNdArY";
    std::string body = "--" + b +
                       "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"notes.txt\"\r\n"
                       "Content-Type: text/plain\r\n\r\n" +
                       content + "\r\n--" + b + "--\r\n";
    return request(server.port(),
                   {"POST",
                    "/v1/conversations/" + conv + "/files",
                    {{"Authorization", "Bearer " + c.token}, {"Content-Type", "multipart/form-data; boundary=" + b}},
                    body});
  };
  Response big = upload(std::string(5000, 'a'));
  EXPECT_EQ(big.status, 413);
  EXPECT_TRUE(big.json_body()["detail"].is_string());

  Response ok = upload("hello file");
  ASSERT_EQ(ok.status, 201) << ok.body;
  json file = ok.json_body();
  EXPECT_EQ(file["extraction_status"], "processing");
  EXPECT_EQ(file["size_bytes"], 10);
  std::string status;
  // The 201 reply arrives while extraction is still processing, so the status is polled for up to
  // about 3 seconds.
  for (int i = 0; i < 300 && status != "ready"; ++i) {
    status = c.get("/v1/conversations/" + conv + "/files").json_body()[0]["extraction_status"];
    if (status != "ready") std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(status, "ready");

  std::string mt = c.get("/v1/media/token").json_body()["token"];
  Response bytes = request(server.port(), {"GET", "/uploads/" + file["path"].get<std::string>() + "?mt=" + mt, {}, ""});
  EXPECT_EQ(bytes.status, 200);
  EXPECT_EQ(bytes.body, "hello file");
  EXPECT_EQ(bytes.headers["content-type"], "text/plain");
  // This media token is genuine but belongs to another account, and the file then answers 404, as
  // if it did not exist.
  Client other = sign_in(server.port(), "other@korvi.test");
  std::string other_mt = other.get("/v1/media/token").json_body()["token"];
  EXPECT_EQ(
      request(server.port(), {"GET", "/uploads/" + file["path"].get<std::string>() + "?mt=" + other_mt, {}, ""}).status,
      404);
}
