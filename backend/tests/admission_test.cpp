// What the backend takes in before any handler runs: only loopback host names, no state changes
// from other sites' pages, and no large body read before the caller is known or past the limit,
// however the body is framed.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "harness.hpp"
#include "loopback.hpp"

using namespace korvi_test;

namespace {

struct Admission : ::testing::Test {
  TempDir dir;
  TestServer server{[this] {
    auto o = TestServer::options(dir.path());
    o.upload_limit = 64 * 1024;
    return o;
  }()};
  unsigned port() const { return server.port(); }
};

// Sends `head` and then up to `body_bytes` of filler (stopping when the server stops reading),
// and returns what came back. A server still waiting for the body answers nothing, which shows
// as an empty reply once the guard below runs out rather than as a hung test.
std::string send_then_read(unsigned port, const std::string& head, size_t body_bytes, bool chunked) {
  int fd = loopback_connect(port, 20);
  send_all(fd, head);
  const std::string block(16 * 1024, 'x');
  char hex[32];
  std::snprintf(hex, sizeof hex, "%zx\r\n", block.size());
  for (size_t sent = 0; sent < body_bytes; sent += block.size()) {
    if (!send_all(fd, chunked ? hex + block + "\r\n" : block)) break;
  }
  if (chunked && body_bytes > 0) send_all(fd, "0\r\n\r\n");
  return read_bounded(fd, 60);
}

int status_of(const std::string& reply) { return reply.rfind("HTTP/1.1 ", 0) == 0 ? std::atoi(reply.c_str() + 9) : 0; }

}  // namespace

TEST_F(Admission, LargeBodiesAreRefusedHoweverFramedAndBeforeTheCallerIsKnown) {
  Client c = sign_in(port());
  std::string conv = c.get("/v1/context").json_body()["conversation"]["id"];
  const std::string host = "Host: 127.0.0.1:" + std::to_string(port()) + "\r\nConnection: close\r\n";
  const std::string auth = "Authorization: Bearer " + c.token + "\r\n";
  struct Case {
    const char* what;
    std::string head;
    size_t body_bytes;
    bool chunked;
    int status;
  } cases[] = {
      // Chunked bodies meet the same limit as bodies with a length, signed in or not.
      {"chunked upload over the limit",
       "POST /v1/conversations/" + conv + "/files HTTP/1.1\r\n" + host + auth +
           "Content-Type: multipart/form-data; boundary=b\r\nTransfer-Encoding: chunked\r\n\r\n",
       1024 * 1024, true, 413},
      {"chunked body to an open route",
       "POST /v1/auth/korvi/start HTTP/1.1\r\n" + host +
           "Content-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n",
       1024 * 1024, true, 413},
      // Without a session the body is never waited for: the refusal comes from the head alone.
      {"announced body without a token",
       "POST /v1/projects HTTP/1.1\r\n" + host + "Content-Type: application/json\r\nContent-Length: 60000\r\n\r\n", 0,
       false, 401},
      {"chunked body without a token",
       "POST /v1/projects HTTP/1.1\r\n" + host + "Content-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n",
       0, true, 401},
      {"announced upload over the limit",
       "POST /v1/conversations/" + conv + "/files HTTP/1.1\r\n" + host + auth +
           "Content-Type: multipart/form-data; boundary=b\r\nContent-Length: 10000000\r\n\r\n",
       0, false, 413},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    std::string reply = send_then_read(port(), k.head, k.body_bytes, k.chunked);
    EXPECT_EQ(status_of(reply), k.status) << reply.substr(0, 200);
  }
  EXPECT_EQ(c.get("/v1/conversations/" + conv + "/files").json_body().size(), 0u);
  EXPECT_EQ(request(port(), {"GET", "/health", {}, ""}).status, 200);
}

TEST_F(Admission, AnUploadOverTheLimitIsReadToItsEndSoAClientThatSendsFirstSeesWhy) {
  Client c = sign_in(port());
  std::string conv = c.get("/v1/context").json_body()["conversation"]["id"];
  // Well past the limit and past what a refused body of unknown length may send on.
  const size_t size = 24 * 1024 * 1024;
  int fd = loopback_connect(port(), 20);
  send_all(fd, "POST /v1/conversations/" + conv + "/files HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port()) +
                   "\r\nConnection: close\r\nAuthorization: Bearer " + c.token +
                   "\r\nContent-Type: multipart/form-data; boundary=b\r\nContent-Length: " + std::to_string(size) +
                   "\r\n\r\n");
  const std::string block(64 * 1024, 'x');
  size_t sent = 0;
  while (sent < size && send_all(fd, block)) sent += block.size();
  EXPECT_EQ(sent, size) << "the connection was cut while the body was still coming";
  std::string reply = read_bounded(fd, 20);
  EXPECT_EQ(status_of(reply), 413);
  EXPECT_NE(reply.find("That file is too big. The limit is 1 MB."), std::string::npos) << reply.substr(0, 300);
}

TEST_F(Admission, OnlyLoopbackNamesAndOurOwnPagesMayChangeThings) {
  Client c = sign_in(port());
  const std::string loopback = "127.0.0.1:" + std::to_string(port());
  struct Case {
    const char* host;
    const char* origin;  // empty: no Origin header, as the shell and command-line clients send
    bool allowed;
  } cases[] = {
      {"", "", true},
      {"", "korvi-app://localhost", true},
      {"", "http://127.0.0.1:5173", true},
      {"", "http://localhost:4173", true},
      {"", "https://example.com", false},
      {"", "null", false},
      {"", "http://127.0.0.1.example.com", false},
      {"localhost", "", true},
      {"[::1]:8000", "", true},
      {"rebound.example.com", "", false},
      {"127.0.0.1.example.com:8000", "", false},
  };
  int made = 0;
  for (const auto& k : cases) {
    SCOPED_TRACE(std::string(k.host) + " " + k.origin);
    std::string head = "POST /v1/projects HTTP/1.1\r\nHost: " + std::string(*k.host ? k.host : loopback.c_str()) +
                       "\r\nConnection: close\r\nAuthorization: Bearer " + c.token + "\r\nContent-Type: text/plain\r\n";
    if (*k.origin) head += "Origin: " + std::string(k.origin) + "\r\n";
    const std::string body = json{{"name", "P" + std::to_string(made)}}.dump();
    std::string reply =
        raw_exchange(port(), head + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
    if (k.allowed) {
      EXPECT_EQ(status_of(reply), 201) << reply.substr(0, 300);
      ++made;
    } else {
      EXPECT_EQ(status_of(reply), 403) << reply.substr(0, 300);
    }
  }
  int named = 0;
  for (const auto& p : c.get("/v1/projects").json_body()) named += p["name"].get<std::string>().rfind("P", 0) == 0;
  EXPECT_EQ(named, made);
  // Reading is not a change: a foreign page's GET is answered (without CORS consent, so its
  // script cannot read the reply).
  Response read = request(port(), {"GET", "/health", {{"Origin", "https://example.com"}}, ""});
  EXPECT_EQ(read.status, 200);
  EXPECT_EQ(read.headers.count("access-control-allow-origin"), 0u);
}

TEST_F(Admission, TheRequestLogCopesWithPathsThatAreNotText) {
  raw_exchange(port(), "GET /v1/\xff\xfe%ff HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
  Response log = request(port(), {"GET", "/__control/requests", {}, ""});
  EXPECT_EQ(log.status, 200);
  EXPECT_TRUE(log.json_body()["requests"].is_array());
}
