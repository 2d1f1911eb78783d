// The shell's raw request to the backend, against a scripted loopback peer.
#include <gtest/gtest.h>

#include "../../shell/glow/backend_call.hpp"
#include "../functional/glow_fake_backend.hpp"

namespace korvi::glow {
namespace {

using test::FakeBackend;
using test::FakeReply;
using test::http;

// The text is compared byte for byte. Asking the peer to close the connection matters because the
// end of a reply is recognised by that close, and the blank line at the end completes the head.
TEST(GlowCall, RequestIsOnePieceWithTheToken) {
  EXPECT_EQ(request_text("GET", "/v1/computer/glow", "ab12", 8000),
            "GET /v1/computer/glow HTTP/1.1\r\nHost: 127.0.0.1:8000\r\nX-Korvi-Shell: ab12\r\n"
            "Content-Length: 0\r\nConnection: close\r\n\r\n");
}

// The reply must begin with "HTTP/1.1 200", contain a blank line and be valid UTF-8 from its first
// byte to its last. Content-Length is not required, as the second row shows.
TEST(GlowCall, OnlyACompleteHttp11OkCounts) {
  struct Row {
    std::string reply;
    // An empty body is still an answer and differs from no answer at all.
    std::optional<std::string> body;
  } rows[] = {
      {"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}", "{}"},
      {"HTTP/1.1 200 OK\r\n\r\n", ""},
      {"HTTP/1.1 200\r\n\r\nx", "x"},  // twelve bytes before the blank line are enough
      {"HTTP/1.0 200 OK\r\n\r\n{}", std::nullopt},
      {"HTTP/1.1 204 No Content\r\n\r\n", std::nullopt},
      {"HTTP/1.1 500 Oops\r\n\r\n{}", std::nullopt},
      {"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n{}", std::nullopt},  // no blank line
      {"HTTP/1.1 20\r\n\r\n", std::nullopt},
      {"", std::nullopt},
      {"HTTP/1.1 200 OK\r\n\r\n{\"a\":\"\xc3\xa9\"}", "{\"a\":\"\xc3\xa9\"}"},
      {"HTTP/1.1 200 OK\r\n\r\n\xc3", std::nullopt},           // cut in the middle of a character
      {"HTTP/1.1 200 OK\r\n\r\n\xc0\xaf", std::nullopt},       // overlong
      {"HTTP/1.1 200 OK\r\n\r\n\xed\xa0\x80", std::nullopt},   // a UTF-16 surrogate
      {"HTTP/1.1 200 OK\r\nX: \xff\r\n\r\n{}", std::nullopt},  // the head counts too
  };
  for (const auto& r : rows) EXPECT_EQ(body_of_ok_reply(r.reply), r.body) << r.reply;
}

TEST(GlowCall, AsksTheBackendWithTheToken) {
  FakeBackend peer;
  // The first request gets the scripted reply, and requests after the script is used up get the
  // second argument. Hence the two different answers below.
  peer.script({test::ok_body(R"({"active":true})")}, test::inactive());
  EXPECT_EQ(ask("GET", "/v1/computer/glow", "tok", {}, peer.port()), R"({"active":true})");
  EXPECT_EQ(ask("GET", "/v1/computer/glow", "tok", {}, peer.port()), R"({"active":false})");
  const auto reqs = peer.requests();
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[0].line, "GET /v1/computer/glow HTTP/1.1");
  EXPECT_NE(reqs[0].head.find("\r\nX-Korvi-Shell: tok\r\n"), std::string::npos);
  EXPECT_NE(reqs[0].head.find("\r\nContent-Length: 0\r\n"), std::string::npos);
}

TEST(GlowCall, MisbehavingPeersGiveNoAnswer) {
  // The same content is accepted above when the peer closes properly, so the first two rows fail
  // only because of how the connection behaves.
  const std::string good = http("HTTP/1.1 200 OK", R"({"active":true})");
  struct Row {
    const char* name;
    FakeReply reply;
  } rows[] = {
      {"never closes after a good reply", {good, FakeReply::hold_open}},
      {"trickles a good reply forever", {good + std::string(4096, ' '), FakeReply::trickle}},
      {"closes without a reply", {"", FakeReply::close_at_once}},
      {"HTTP/1.0", {http("HTTP/1.0 200 OK", R"({"active":true})")}},
      {"204", {http("HTTP/1.1 204 No Content", "")}},
      {"larger than the limit", {http("HTTP/1.1 200 OK", std::string(70 * 1024, 'x'))}},
  };
  FakeBackend peer;
  for (const auto& r : rows) {
    // Each row sets the script again, so one peer can serve them all.
    peer.script({r.reply}, test::inactive());
    EXPECT_EQ(ask("GET", "/v1/computer/glow", "tok", {}, peer.port()), std::nullopt) << r.name;
  }
}

TEST(GlowCall, NothingListeningIsNoAnswer) {
  unsigned port;
  {
    // The peer takes a port and gives it up at the end of the block, which leaves a number on
    // which nothing should be listening.
    FakeBackend gone;
    port = gone.port();
  }
  EXPECT_EQ(ask("POST", "/v1/usage/flush", "tok", {}, port), std::nullopt);
}

}  // namespace
}  // namespace korvi::glow
