// The backend keeps answering whatever users write and however clients hang up: text is cut
// between characters, a failing timer never ends the process, and connections the client closed
// do not use up the open-file allowance.
#include <glib.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <future>
#include <regex>
#include <stdexcept>
#include <thread>

#include "auth.hpp"
#include "harness.hpp"
#include "loopback.hpp"
#include "timer.hpp"

using namespace korvi_test;

namespace {

size_t chars_of(const std::string& s) { return g_utf8_strlen(s.c_str(), static_cast<gssize>(s.size())); }

std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

}  // namespace

TEST(Resilience, MessagesCutInsideACharacterAreAnsweredWhole) {
  TempDir dir;
  TestServer server(TestServer::options(dir.path()));
  Client c = sign_in(server.port());
  // Each places a multi-byte character across the byte counts the reply and the title cut at.
  const std::string cases[] = {
      std::string(199, 'a') + "é and the rest",
      std::string(198, 'a') + "漢字の続き",
      std::string(197, 'a') + "🙂🙂🙂",
      repeat("ü", 150),
      std::string(56, 'b') + "ж" + std::string(10, 'c'),
  };
  for (const auto& message : cases) {
    SCOPED_TRACE(message);
    std::string conv = c.send("POST", "/v1/conversations", json::object()).json_body()["id"];
    Response r = c.send("POST", "/v1/chat/stream", {{"conversation_id", conv}, {"message", message}});
    ASSERT_EQ(r.status, 200);
    auto frames = read_sse(r.body);
    ASSERT_FALSE(frames.empty());
    ASSERT_EQ(frames.back().data["type"], "done");
    std::string content = frames.back().data["message"]["content"];
    std::smatch quoted;
    ASSERT_TRUE(std::regex_search(content, quoted, std::regex("```text\n([^`]*)\n```")));
    EXPECT_EQ(message.rfind(quoted[1].str(), 0), 0u);  // a prefix of what was sent
    EXPECT_EQ(chars_of(quoted[1].str()), std::min<size_t>(200, chars_of(message)));

    std::string title = c.get("/v1/conversations/" + conv).json_body()["title"];
    ASSERT_TRUE(g_utf8_validate(title.c_str(), static_cast<gssize>(title.size()), nullptr));
    if (chars_of(message) <= 60) {
      EXPECT_EQ(title, message);
    } else {
      EXPECT_EQ(chars_of(title), 60u);
      EXPECT_EQ(message.rfind(title.substr(0, title.size() - 3), 0), 0u);
    }
  }
  EXPECT_EQ(c.get("/health").status, 200);
}

TEST(Resilience, AFailingTimerIsLoggedAndTheLoopGoesOn) {
  GMainContext* ctx = g_main_context_new();
  g_main_context_push_thread_default(ctx);
  bool later_ran = false;
  korvi_api::start_timer(0, [] { throw std::runtime_error("broken step"); });
  korvi_api::start_timer(1, [&] { later_ran = true; });
  while (!later_ran) g_main_context_iteration(ctx, TRUE);
  g_main_context_pop_thread_default(ctx);
  g_main_context_unref(ctx);
  EXPECT_TRUE(later_ran);
}

TEST(Resilience, ConnectionsClosedByTheClientDoNotExhaustOpenFiles) {
  int err[2];
  ASSERT_EQ(pipe(err), 0);
  pid_t pid = fork();
  if (pid == 0) {
    rlimit lim{1024, 1024};
    setrlimit(RLIMIT_NOFILE, &lim);
    dup2(err[1], 2);
    close(err[0]);
    setenv("KORVI_API_PORT", "0", 1);
    unsetenv("BRENN_APP_DATA_DIR");
    execl(KORVI_API_BIN, KORVI_API_BIN, nullptr);
    _exit(127);
  }
  close(err[1]);
  // The start-up line names the port the backend picked.
  std::string out;
  std::smatch port_match;
  char buf[512];
  while (!std::regex_search(out, port_match, std::regex(R"(listening on http://127\.0\.0\.1:(\d+))"))) {
    ssize_t n = read(err[0], buf, sizeof buf);
    ASSERT_GT(n, 0) << out;
    out.append(buf, static_cast<size_t>(n));
  }
  unsigned port = static_cast<unsigned>(std::stoul(port_match[1].str()));
  // Keep-alive requests, each connection closed by the client once its answer arrived.
  for (int i = 0; i < 2000; ++i) {
    std::string got = partial_exchange(port, "GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", "\"ok\"}");
    ASSERT_NE(got.find("\"ok\"}"), std::string::npos) << "request " << i;
  }
  Response last = request(port, {"GET", "/health", {}, ""});
  EXPECT_EQ(last.status, 200);
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  close(err[0]);
}

TEST(Resilience, PasswordWorkLeavesTheLoopFree) {
  TempDir dir;
  TestServer server(TestServer::options(dir.path()));
  const Call create{"POST", "/v1/auth/login", {},
                    json{{"email", "owner@korvi.test"}, {"password", "a long password"}, {"create", true}}.dump()};
  const Call sign_in_again{"POST", "/v1/auth/login", {},
                           json{{"email", "owner@korvi.test"}, {"password", "a long password"}}.dump()};
  for (const Call& call : {create, sign_in_again}) {
    SCOPED_TRACE(call.body);
    // The hash or check holds on a latch until /health has been answered.
    std::promise<void> entered, release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> once{false};
    korvi_api::set_password_hook([&] {
      if (once.exchange(true)) return;
      entered.set_value();
      released.wait();
    });
    std::thread caller([&, port = server.port()] {
      Response r = request(port, call);
      EXPECT_EQ(r.status, 200) << r.body;
      EXPECT_FALSE(r.json_body().value("token", "").empty());
    });
    entered.get_future().wait();
    int fd = loopback_connect(server.port(), 30);
    send_all(fd, "GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    const std::string health = read_bounded(fd, 30);
    EXPECT_EQ(health.rfind("HTTP/1.1 200", 0), 0u) << health;
    release.set_value();
    caller.join();
    korvi_api::set_password_hook(nullptr);
  }
}
