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
#include <fstream>
#include <future>
#include <regex>
#include <stdexcept>
#include <thread>

#include "auth.hpp"
#include "agent/browser/picture.hpp"
#include "harness.hpp"
#include "loopback.hpp"
#include "work/off_loop.hpp"
#include "server/accepted_sockets.hpp"
#include "server/idle_close.hpp"
#include "work/timer.hpp"

using namespace korvi_test;

namespace {

size_t chars_of(const std::string& s) { return g_utf8_strlen(s.c_str(), static_cast<gssize>(s.size())); }

std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// Sends `call` from another thread; while the slow work it starts is held at `set_hook`'s latch,
// /health is asked on a connection of its own and must answer before that work is let go.
Response health_while_held(unsigned port, void (*set_hook)(std::function<void()>), const Call& call) {
  std::promise<void> entered, release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<bool> once{false}, held{false};
  set_hook([&] {
    if (once.exchange(true)) return;
    held = true;
    entered.set_value();
    released.wait();
  });
  Response reply;
  std::thread caller([&] {
    reply = request(port, call);
    if (!once.exchange(true)) entered.set_value();  // it never reached the slow work
  });
  entered.get_future().wait();
  int fd = loopback_connect(port, 30);
  send_all(fd, "GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
  const std::string health = read_bounded(fd, 30);
  EXPECT_EQ(health.rfind("HTTP/1.1 200", 0), 0u) << health;
  release.set_value();
  caller.join();
  set_hook(nullptr);
  EXPECT_TRUE(held) << reply.raw;
  return reply;
}

std::pair<std::string, std::string> form(const std::string& field, const std::string& name, const std::string& data) {
  const std::string b = "HeLd-BoUnDaRy";
  return {"multipart/form-data; boundary=" + b,
          "--" + b + "\r\nContent-Disposition: form-data; name=\"" + field + "\"; filename=\"" + name +
              "\"\r\nContent-Type: application/octet-stream\r\n\r\n" + data + "\r\n--" + b + "--\r\n"};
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

TEST(Resilience, SocketsOfClosedConnectionsAreFreed) {
  TempDir dir;
  TestServer server(TestServer::options(dir.path()));
  const size_t before = korvi_api::connection_sockets_alive();
  // A kept-alive connection's socket is counted while it is open.
  int kept = loopback_connect(server.port(), 30);
  send_all(kept, "GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  char buf[512];
  ASSERT_GT(read(kept, buf, sizeof buf), 0);
  EXPECT_EQ(korvi_api::connection_sockets_alive(), before + 1);
  for (int i = 0; i < 300; ++i) {
    Response r = request(server.port(), {"GET", "/health", {}, ""});
    ASSERT_EQ(r.status, 200) << "request " << i;
  }
  // Its last request asks the server to close it.
  send_all(kept, "GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
  read_bounded(kept, 30);
  close(kept);
  // Every connection has ended; their sockets go as the server notices, not one left per connection.
  size_t alive = 0;
  for (int waited = 0; waited < 500; ++waited) {
    alive = korvi_api::connection_sockets_alive();
    if (alive <= before) break;
    g_usleep(20000);
  }
  EXPECT_LE(alive, before);
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

// Resident memory of this process (the server runs in it), in KiB.
long rss_kib() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  return 0;
}

TEST(Resilience, KeptAliveConnectionsTheClientDropsLeaveNothingBehind) {
  TempDir dir;
  TestServer server(TestServer::options(dir.path()));
  const std::string ask = "GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  auto drop = [&](int n) {
    for (int i = 0; i < n; ++i)
      ASSERT_NE(partial_exchange(server.port(), ask, "\"ok\"}").find("\"ok\"}"), std::string::npos) << i;
  };
  auto settled = [&](size_t sockets) {
    for (int waited = 0; waited < 1500; ++waited) {
      if (korvi_api::connection_sockets_alive() <= sockets && korvi_api::idle_watches() == 0) return true;
      g_usleep(20000);
    }
    return false;
  };
  // Warm up first: the allocator's own pools and the first connections' one-off costs.
  drop(1000);
  const size_t sockets = korvi_api::connection_sockets_alive();
  ASSERT_TRUE(settled(sockets));
  const long before = rss_kib();
  constexpr int kDropped = 5000;
  drop(kDropped);
  // Each connection's objects go once the server notices the client left.
  EXPECT_TRUE(settled(sockets)) << korvi_api::connection_sockets_alive() - sockets << " sockets kept";
  // About 2 KB a connection kept would be 10 MB here. The bound leaves room for the allocator's
  // own swings on a busy machine (a megabyte or so) and still catches a kept kilobyte a connection.
  // The address sanitizer holds freed memory in its quarantine, so there only the sockets count.
  if (!kAddressSanitizer) EXPECT_LT(rss_kib() - before, 4096) << "KiB grown over " << kDropped << " dropped connections";
  EXPECT_EQ(request(server.port(), {"GET", "/health", {}, ""}).status, 200);
}

TEST(Resilience, PasswordWorkLeavesTheLoopFree) {
  TempDir dir;
  TestServer server(TestServer::options(dir.path()));
  const Call create{"POST",
                    "/v1/auth/login",
                    {},
                    json{{"email", "owner@korvi.test"}, {"password", "a long password"}, {"create", true}}.dump()};
  const Call sign_in_again{
      "POST", "/v1/auth/login", {}, json{{"email", "owner@korvi.test"}, {"password", "a long password"}}.dump()};
  for (const Call& call : {create, sign_in_again}) {
    SCOPED_TRACE(call.body);
    // The hash or check holds on a latch until /health has been answered.
    Response r = health_while_held(server.port(), korvi_api::set_password_hook, call);
    EXPECT_EQ(r.status, 200) << r.body;
    EXPECT_FALSE(r.json_body().value("token", "").empty());
  }
}

TEST(Resilience, PhotosImportsAndSkillFilesAreReadOffTheLoop) {
  OneAccount a;
  std::string project = a.c.send("POST", "/v1/projects", {{"name", "Garden"}}).json_body()["id"];
  korvi_api::handlers::Canvas canvas(40, 30);
  const std::string facts = "- I grow tomatoes on the balcony\n- I write in British English\n";
  const std::string skill = "---\nname: Memo style\ndescription: Use for memos.\n---\n\n1. Short.\n";
  struct Case {
    const char* what;
    std::string method, path;
    std::pair<std::string, std::string> type_and_body;
    int status;
    const char* field;  // a field of the reply that shows the work was done
  } cases[] = {
      {"photo", "PUT", "/v1/profile-photo?store=device",
       form("photo", "me.png", korvi_api::handlers::png_bytes(canvas)), 200, "has_photo"},
      {"memory proposal",
       "POST",
       "/v1/memory/import/propose",
       {"application/json", json{{"text", facts}}.dump()},
       200,
       "candidates"},
      {"memory save",
       "POST",
       "/v1/memory/import/save",
       {"application/json", json{{"text", facts}, {"keep", json::array({"cand_1", "cand_2"})}}.dump()},
       200,
       "saved"},
      {"skill file", "POST", "/v1/skills/import", form("files", "SKILL.md", skill), 201, "instructions"},
      {"project file", "POST", "/v1/projects/" + project + "/files", form("file", "brief.txt", facts), 201, "name"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Response r = health_while_held(a.server.port(), korvi_api::set_body_work_hook,
                                   {c.method,
                                    c.path,
                                    {{"Authorization", "Bearer " + a.c.token}, {"Content-Type", c.type_and_body.first}},
                                    c.type_and_body.second});
    ASSERT_EQ(r.status, c.status) << r.body;
    json got = r.json_body()[c.field];
    EXPECT_TRUE(got.is_boolean() ? got.get<bool>() : !got.empty()) << r.body;
  }
  EXPECT_EQ(a.c.get("/v1/memory/profile").json_body().size(), 2u);
}
