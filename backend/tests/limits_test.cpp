// What one client can hold of the server: a request head that never completes is cut, one address
// cannot open connections without end, the listener accepts again after the open-file limit was
// reached, a refused secret leaves no open file behind, and a field of the wrong type is the
// request's fault (422), not the server's.
#include <glib.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <regex>

#include "harness.hpp"
#include "loopback.hpp"
#include "server/connection_guard.hpp"

using namespace korvi_test;

namespace {

const std::string kHalfHead = "GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\n";

// True when the server ended the connection (end of stream or reset) before the 30-second guard.
bool server_cut(int fd) {
  char buf[512];
  for (;;) {
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n > 0) continue;
    bool cut = n == 0 || errno == ECONNRESET;
    ::close(fd);
    return cut;
  }
}

size_t open_files() {
  size_t n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

// Waits (bounded) until `done` holds, turning nothing but the clock.
// Narrower limits for one test, put back after it.
struct NarrowLimits {
  korvi_api::ConnectionLimits saved = korvi_api::connection_limits();
  explicit NarrowLimits(korvi_api::ConnectionLimits narrower) { korvi_api::connection_limits() = narrower; }
  ~NarrowLimits() { korvi_api::connection_limits() = saved; }
};

template <typename F>
bool eventually(F done) {
  for (int i = 0; i < 1500; ++i) {
    if (done()) return true;
    g_usleep(20000);
  }
  return done();
}

}  // namespace

TEST(Limits, AHeadThatNeverCompletesIsCut) {
  NarrowLimits narrower({300, 256});
  TempDir dir;
  TestServer server(TestServer::options(dir.path()));
  // A connection that never sends a byte, or says nothing more after an answer, holds a file as
  // long as one that stops half-way.
  const std::string whole = "GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  for (const std::string& sent : {std::string(), kHalfHead, whole}) {
    int fd = loopback_connect(server.port(), 30);
    ASSERT_TRUE(send_all(fd, sent));
    if (sent == whole) {
      std::string answer;
      char buf[512];
      for (ssize_t n; answer.find("\"ok\"}") == std::string::npos && (n = ::recv(fd, buf, sizeof buf, 0)) > 0;)
        answer.append(buf, static_cast<size_t>(n));
      ASSERT_NE(answer.find("\"ok\"}"), std::string::npos) << answer;
    }
    EXPECT_TRUE(server_cut(fd)) << "after " << sent.size() << " bytes";
  }
  EXPECT_EQ(request(server.port(), {"GET", "/health", {}, ""}).status, 200);
}

TEST(Limits, OneAddressHoldsOnlySoManyConnections) {
  NarrowLimits narrower({10000, 4});
  TempDir dir;
  TestServer server(TestServer::options(dir.path()));
  std::vector<int> held;
  for (int i = 0; i < 4; ++i) {
    held.push_back(loopback_connect(server.port(), 30));
    ASSERT_TRUE(send_all(held.back(), kHalfHead));
  }
  ASSERT_TRUE(eventually([] { return korvi_api::connections_from("127.0.0.1") == 4; }));
  int extra = loopback_connect(server.port(), 30);
  ASSERT_TRUE(send_all(extra, kHalfHead));
  EXPECT_TRUE(server_cut(extra));
  for (int fd : held) ::close(fd);
  ASSERT_TRUE(eventually([] { return korvi_api::connections_from("127.0.0.1") == 0; }));
  EXPECT_EQ(request(server.port(), {"GET", "/health", {}, ""}).status, 200);
}

TEST(Limits, TheListenerAcceptsAgainAfterRunningOutOfOpenFiles) {
  int err[2];
  ASSERT_EQ(pipe(err), 0);
  pid_t pid = fork();
  if (pid == 0) {
    rlimit lim{128, 128};
    setrlimit(RLIMIT_NOFILE, &lim);
    dup2(err[1], 2);
    close(err[0]);
    setenv("KORVI_API_PORT", "0", 1);
    setenv("KORVI_API_HEAD_TIMEOUT_MS", "500", 1);
    unsetenv("BRENN_APP_DATA_DIR");
    execl(KORVI_API_BIN, KORVI_API_BIN, nullptr);
    _exit(127);
  }
  close(err[1]);
  std::string out;
  std::smatch port_match;
  char buf[512];
  while (!std::regex_search(out, port_match, std::regex(R"(listening on http://127\.0\.0\.1:(\d+))"))) {
    ssize_t n = read(err[0], buf, sizeof buf);
    ASSERT_GT(n, 0) << out;
    out.append(buf, static_cast<size_t>(n));
  }
  unsigned port = static_cast<unsigned>(std::stoul(port_match[1].str()));
  // More half-sent requests than the server has files for: one accept fails for want of a file.
  std::vector<int> held;
  for (int i = 0; i < 200; ++i) {
    held.push_back(loopback_connect(port, 30));
    send_all(held.back(), kHalfHead);
  }
  for (int fd : held) ::close(fd);
  int fd = loopback_connect(port, 30);
  send_all(fd, "GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
  const std::string health = read_bounded(fd, 30);
  EXPECT_EQ(health.rfind("HTTP/1.1 200", 0), 0u) << health;
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  close(err[0]);
}

TEST(Limits, SecretNamesThatAreNotTextOrAreKeptForKorviAreRefused) {
  OneAccount a;
  const size_t before = open_files();
  for (int i = 0; i < 100; ++i) {
    Response r = a.c.send("POST", "/v1/settings/secrets/%ff", {{"value", "x"}});
    ASSERT_EQ(r.status, 422) << r.body;
  }
  // The server runs in this process: its open files are ours to count.
  EXPECT_LT(open_files(), before + 20);
  EXPECT_FALSE(std::filesystem::exists(a.dir.path() + "/secrets.json.tmp"));
  struct Case {
    const char* name;
    int status;
  } cases[] = {{"custom:c1:header:Authorization", 422}, {"google:client_secret", 422}, {"anthropic", 200}};
  for (const auto& c : cases)
    EXPECT_EQ(a.c.send("POST", std::string("/v1/settings/secrets/") + c.name, {{"value", "k-1"}}).status, c.status)
        << c.name;
  EXPECT_EQ(a.c.send("DELETE", "/v1/settings/secrets/custom:c1:header:Authorization", json::object()).status, 422);
}

TEST(Limits, FieldsOfTheWrongTypeAreTheRequestsFault) {
  OneAccount a;
  struct Case {
    const char* method;
    const char* path;
    json body;
  } cases[] = {
      {"POST", "/v1/home/devices/x1/colour", {{"kind", 1}}},
      {"PUT", "/v1/home/routine", {{"scene", 1}, {"time", "07:00"}, {"days", "daily"}}},
      {"PUT", "/v1/home/routine", {{"scene", "s"}, {"time", 700}, {"days", "daily"}}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(a.c.send(c.method, c.path, c.body).status, 422) << c.path << " " << c.body.dump();
}
