// Talk: the speech stream's bytes and headers, its failure switches, the speech-to-text socket's
// messages with a scripted transcript and with real recognition, and the voice rows around them.
#include "work/voice.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <libsoup/soup.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cmath>
#include <deque>
#include <fstream>
#include <regex>

#include "harness.hpp"

using namespace korvi_test;

namespace {

// Joins byte pairs low byte first, so 0x34 0x12 becomes 0x1234. Integer division drops an odd last
// byte, which is why the speech tests check for an even length first.
std::vector<int16_t> samples_of(const std::string& bytes) {
  std::vector<int16_t> out(bytes.size() / 2);
  // The uint8_t casts matter: where char is signed, a low byte of 0xff would widen to -1 and the
  // OR would wipe out the high byte.
  for (size_t i = 0; i < out.size(); ++i)
    out[i] = static_cast<int16_t>(static_cast<uint8_t>(bytes[2 * i]) | (static_cast<uint8_t>(bytes[2 * i + 1]) << 8));
  return out;
}

// A WebSocket client on its own main context, as the page's socket sees the server.
class WsClient {
 public:
  // Blocks until the handshake has succeeded or failed; open() tells which. The constructor pushes
  // a context and the destructor pops it, so both must run on the same thread, with clients
  // destroyed in reverse order of creation.
  explicit WsClient(unsigned port) {
    ctx_ = g_main_context_new();
    g_main_context_push_thread_default(ctx_);
    // Created after the push, so the session's asynchronous work runs on this client's context and
    // moves only while pump() iterates it.
    session_ = soup_session_new();
    SoupMessage* msg = soup_message_new("GET", ("ws://127.0.0.1:" + std::to_string(port) + "/v1/stt/stream").c_str());
    soup_session_websocket_connect_async(
        session_, msg, nullptr, nullptr, G_PRIORITY_DEFAULT, nullptr,
        [](GObject* src, GAsyncResult* res, gpointer data) {
          // The callback captures nothing and gets the object through the data pointer, which
          // stays valid because the constructor does not return before the callback has run.
          auto* self = static_cast<WsClient*>(data);
          self->conn_ = soup_session_websocket_connect_finish(SOUP_SESSION(src), res, nullptr);
          // Means the attempt is over, not that it worked. It is set before the early return so
          // that a refused connection also ends the constructor's wait.
          self->connected_ = true;
          if (!self->conn_) return;
          g_signal_connect(self->conn_, "message",
                           G_CALLBACK(+[](SoupWebsocketConnection*, gint, GBytes* b, gpointer d) {
                             gsize n = 0;
                             const char* p = static_cast<const char*>(g_bytes_get_data(b, &n));
                             // Copies the payload by length, so zero bytes survive and nothing
                             // points into the GBytes after the signal. Text and binary messages
                             // share the one queue.
                             static_cast<WsClient*>(d)->inbox_.emplace_back(p, n);
                           }),
                           self);
          g_signal_connect(self->conn_, "closed", G_CALLBACK(+[](SoupWebsocketConnection* c, gpointer d) {
                             auto* s = static_cast<WsClient*>(d);
                             s->closed_ = true;
                             // The code stays 0 when the connection ended without a close frame,
                             // which is how the tests tell a drop from an orderly close.
                             s->close_code_ = soup_websocket_connection_get_close_code(c);
                           }),
                           self);
        },
        this);
    g_object_unref(msg);
    pump([&] { return connected_; });
  }
  // Handlers go first, so nothing run by the later drain can call back into an object being
  // destroyed. The drain does not block; it only finishes work that is already due, and the
  // context is popped before its last reference is released.
  ~WsClient() {
    if (conn_) {
      g_signal_handlers_disconnect_by_data(conn_, this);
      g_object_unref(conn_);
    }
    g_object_unref(session_);
    while (g_main_context_iteration(ctx_, FALSE)) {
    }
    g_main_context_pop_thread_default(ctx_);
    g_main_context_unref(ctx_);
  }
  // Reports whether the handshake succeeded. It stays true after the server closes, because conn_
  // is kept until destruction.
  bool open() const { return conn_ != nullptr; }
  // Only queues the message; the bytes go out as the context is iterated, in practice during the
  // following next() or wait_closed().
  void text(const json& j) { soup_websocket_connection_send_text(conn_, j.dump().c_str()); }
  void binary(const std::string& b) { soup_websocket_connection_send_binary(conn_, b.data(), b.size()); }
  // The next message, or null once the server closed without one.
  json next() {
    // Wakes for either a message or a close. The queue is looked at before the closed flag counts,
    // so messages that came ahead of the close are still handed out in order.
    pump([&] { return !inbox_.empty() || closed_; });
    if (inbox_.empty()) return nullptr;
    // With exceptions turned off, text that is not JSON gives a discarded value, which fails the
    // caller's comparison instead of throwing.
    json j = json::parse(inbox_.front(), nullptr, false);
    inbox_.pop_front();
    return j;
  }
  // Leaves unread messages in the queue, and returns at once if the close has already been seen.
  unsigned short wait_closed() {
    pump([&] { return closed_; });
    return close_code_;
  }

 private:
  // Tests the condition before each iteration, so one that already holds returns without running
  // any events. Otherwise it sleeps until the context has something to do.
  template <typename F>
  void pump(F done) {
    while (!done()) g_main_context_iteration(ctx_, TRUE);
  }
  GMainContext* ctx_;
  SoupSession* session_;
  SoupWebsocketConnection* conn_ = nullptr;
  bool connected_ = false, closed_ = false;
  unsigned short close_code_ = 0;
  std::deque<std::string> inbox_;
};

// Member order is start-up order: the server needs the directory and the sign-in needs the
// server's port. Each test builds its own set, so switches and scripts left armed do not reach the
// next test.
struct Voice : ::testing::Test {
  TempDir dir;
  TestServer server{TestServer::options(dir.path())};
  Client client = sign_in(server.port());

  // Sends an Origin as a page on another origin would, since the header test reads the CORS expose
  // list from the reply.
  Response speak(const std::string& text) {
    return request(server.port(),
                   {"POST",
                    "/v1/tts/stream",
                    {{"Authorization", "Bearer " + client.token}, {"Origin", "korvi-app://localhost"}},
                    json{{"text", text}, {"previous_text", ""}, {"next_text", ""}, {"speed", 1.1}}.dump()});
  }
  // The assertion returns only from this helper, so after a failed control call the test is marked
  // failed but keeps running.
  void control(const std::string& path, const json& body) {
    ASSERT_EQ(request(server.port(), {"POST", path, {}, body.dump()}).status, 200) << path << " " << body;
  }
  // Opens a socket and signs it in.
  std::unique_ptr<WsClient> listen() {
    // Returns before any reply is read, so the caller's first next() gets the server's answer to
    // the token: ready, or an error.
    auto ws = std::make_unique<WsClient>(server.port());
    EXPECT_TRUE(ws->open());
    ws->text({{"token", client.token}, {"language", "en-US"}});
    return ws;
  }
};

// 16 kHz silence-free audio: a quiet tone, so scripted turns have something to count.
std::string tone_pcm(size_t samples) {
  std::string out;
  for (size_t i = 0; i < samples; ++i) {
    // The peak of 3000 is about a tenth of full scale, and at 16 kHz one cycle lasts about 73
    // samples.
    auto s = static_cast<int16_t>(3000 * std::sin(2 * M_PI * 220 * static_cast<double>(i) / korvi_api::kListenRate));
    // Low byte first, the same order samples_of() reads.
    out.push_back(static_cast<char>(s & 0xff));
    out.push_back(static_cast<char>((s >> 8) & 0xff));
  }
  return out;
}

}  // namespace

TEST(Resampler, BlocksJoinAsOneStreamAtTheNewRate) {
  struct Case {
    int from, to;
    size_t block;
  } cases[] = {{22050, 24000, 2205}, {22050, 24000, 7}, {48000, 24000, 1000}, {16000, 24000, 333}};
  // The block sizes differ on purpose. 333 does not divide 16000: 48 full blocks cover 15,984
  // samples and the last holds 16, which the std::min below allows for.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to) + " in blocks of " + std::to_string(c.block));
    // One second of a 440 Hz tone.
    std::vector<int16_t> in(static_cast<size_t>(c.from));
    for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<int16_t>(10000 * std::sin(2 * M_PI * 440 * i / c.from));
    std::string whole, pieces;
    // Two instances with the same rates, because a resampler carries state from one push to the
    // next and the two runs must not share it.
    korvi_api::Resampler one(c.from, c.to), many(c.from, c.to);
    one.push(in.data(), in.size(), whole);
    for (size_t at = 0; at < in.size(); at += c.block)
      many.push(in.data() + at, std::min(c.block, in.size() - at), pieces);
    EXPECT_TRUE(pieces == whole);  // block borders leave no trace
    auto out = samples_of(whole);
    // One second in must give one second out, so the sample count is close to the target rate; two
    // samples of slack cover the ends.
    EXPECT_NEAR(static_cast<double>(out.size()), c.to, 2);
    int crossings = 0;
    // Counts sign changes, with zero taken as positive. A sine changes sign twice a cycle, so 440
    // cycles give about 880.
    for (size_t i = 1; i < out.size(); ++i) crossings += (out[i - 1] < 0) != (out[i] < 0);
    EXPECT_NEAR(crossings, 880, 2);  // still 440 Hz
  }
}

TEST_F(Voice, SpeechStreamIsRealSpeechIn24kHzPcmWithItsHeaders) {
  Response r = speak("Hello, this is Korvi. Can you hear me?");
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.headers["content-type"], "application/octet-stream");
  EXPECT_EQ(r.headers["x-korvi-voice"], "local");
  // The two times may be any digits, but the debit must be exactly 0.
  EXPECT_TRUE(std::regex_match(r.headers["x-korvi-timing"], std::regex(R"(decide=\d+;first_byte=\d+;debit=0)")))
      << r.headers["x-korvi-timing"];
  // Browser scripts on another origin can read custom headers only when they are named in this
  // list.
  std::string exposed = r.headers["access-control-expose-headers"];
  EXPECT_NE(exposed.find("X-Korvi-Voice"), std::string::npos);
  EXPECT_NE(exposed.find("X-Korvi-Timing"), std::string::npos);

  EXPECT_GT(r.chunks.size(), 3u);  // streamed as it is made, not in one piece
  ASSERT_EQ(r.body.size() % 2, 0u);
  auto pcm = samples_of(r.body);
  // Nine words at 1.1x: between one and six seconds of 24 kHz audio, and not silence.
  EXPECT_GT(pcm.size(), 24000u);
  EXPECT_LT(pcm.size(), 6u * 24000);
  double energy = 0;
  for (auto s : pcm) energy += static_cast<double>(s) * s;
  // The root mean square level must pass 300, about one percent of full scale, so a stream of the
  // right length but nearly silent fails.
  EXPECT_GT(std::sqrt(energy / static_cast<double>(pcm.size())), 300.0);
}

TEST_F(Voice, SpeechRequestsThatCannotBeSpokenAreRefused) {
  struct Case {
    json body;
    int status;
  } cases[] = {
      {{{"text", "   "}}, 422},
      {{{"speed", 1.1}}, 422},
      {{{"text", "Hi."}, {"speed", 9}}, 422},
      {{{"text", std::string(4001, 'a')}}, 422},
  };
  // These requests are signed in, so the 422 comes from the body: blank text, no text, a speed of
  // 9, and 4,001 characters.
  for (const auto& c : cases) EXPECT_EQ(client.send("POST", "/v1/tts/stream", c.body).status, c.status) << c.body;
  // The body is one that could be spoken, which leaves the missing token as the reason for the
  // 401.
  EXPECT_EQ(request(server.port(), {"POST", "/v1/tts/stream", {}, R"({"text":"Hi."})"}).status, 401);
}

TEST_F(Voice, SpeechFailureSwitchesEachApplyOnceThenSpeechIsBack) {
  struct Case {
    json fault;
    int status;
    std::string detail;
  } cases[] = {
      {{{"mode", "status"}, {"status", 502}, {"detail", "Korvi's voice is down."}}, 502, "Korvi's voice is down."},
      {{{"mode", "status"}, {"status", 503}}, 503, ""},  // empty detail: the page uses its own line
  };
  for (const auto& c : cases) {
    // Each switch is armed just before the one request that uses it up; the plain request after
    // the loop shows that the last one left nothing behind.
    control("/__control/speech-faults", c.fault);
    Response r = speak("One moment.");
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.json_body()["detail"], c.detail);
  }
  EXPECT_EQ(speak("One moment.").status, 200);

  // Odd chunk sizes: the samples straddle chunks but the bytes are the same speech.
  // espeak-ng varies a few samples from one run to the next, so lengths are compared loosely.
  std::string plain = speak("Let me check that for you.").body;
  control("/__control/speech-faults", {{"mode", "odd_chunks"}});
  Response odd = speak("Let me check that for you.");
  ASSERT_EQ(odd.status, 200);
  EXPECT_EQ(odd.body.size() % 2, 0u);
  // Allows five percent either way: a 60,000-byte reply may differ by 3,000 bytes.
  EXPECT_NEAR(static_cast<double>(odd.body.size()), static_cast<double>(plain.size()), plain.size() * 0.05);
  // At least one chunk must have an odd length, or the switch changed nothing and the length
  // checks would prove little.
  EXPECT_TRUE(std::any_of(odd.chunks.begin(), odd.chunks.end(), [](const std::string& c) { return c.size() % 2; }));

  // A cut: the first 4,800 bytes, then the connection ends without the closing chunk.
  control("/__control/speech-faults", {{"mode", "cut"}, {"after_bytes", 4800}});
  Response cut = speak("Let me check that for you.");
  EXPECT_EQ(cut.status, 200);
  // 4,800 bytes are 2,400 samples, a tenth of a second at 24 kHz.
  EXPECT_EQ(cut.body.size(), 4800u);
  // A zero-length chunk ends a chunked body, so its absence is what lets a client tell a cut reply
  // from a complete one.
  EXPECT_EQ(cut.raw.find("\r\n0\r\n\r\n"), std::string::npos);
}

TEST_F(Voice, StalledSpeechSendsItsHeadThenNothingWhileOthersFinish) {
  control("/__control/speech-faults", {{"mode", "stall"}, {"after_bytes", 2000}});
  std::string body = json{{"text", "This answer stalls."}}.dump();
  std::string head = "POST /v1/tts/stream HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + client.token +
                     "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
                     "\r\n\r\n";
  // A raw socket lets the test read part of a reply and then leave it hanging while other requests
  // run.
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(server.port()));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  std::string req = head + body;
  ASSERT_EQ(::send(fd, req.data(), req.size(), 0), static_cast<ssize_t>(req.size()));
  // Bytes arrive in pieces of any size, so the loop gathers them until the marker is found and
  // 2,009 more are in from its start: 7 for the marker, 2,000 of audio (hex 7d0) and 2 for the
  // CRLF.
  std::string got;
  char buf[8192];
  // The head and the 2,000 bytes before the stall ("7d0" is its chunk size), with the chunk's CRLF.
  while (got.find("\r\n7d0\r\n") == std::string::npos || got.size() < got.find("\r\n7d0\r\n") + 7 + 2000 + 2) {
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    ASSERT_GT(n, 0) << got.substr(0, 300);
    got.append(buf, static_cast<size_t>(n));
  }
  EXPECT_EQ(got.rfind("HTTP/1.1 200", 0), 0u);
  // A whole other reply is made meanwhile; the stalled one has still not ended.
  EXPECT_EQ(speak("Here is the rest of the answer, spoken in full.").status, 200);
  // Without waiting, a negative result means the connection is open with nothing to read. Zero
  // would mean the server had closed it, and a positive count that more audio had come.
  ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
  EXPECT_LT(n, 0);
  ::close(fd);
  EXPECT_EQ(speak("And speech is back.").status, 200);
}

TEST_F(Voice, SocketScriptedTurnSendsReadyPartialsFinalAndClosed) {
  control("/__control/transcripts", {{"text", "turn the lights on"}});
  auto ws = listen();
  EXPECT_EQ(ws->next(), json({{"type", "ready"}}));
  // A second of audio in blocks the page's size: one more word every quarter second.
  std::string pcm = tone_pcm(16000);
  // 1,364 bytes are 682 samples, about 43 ms. The 32,000 bytes make 24 messages, the last of 628
  // bytes, since substr stops at the end.
  for (size_t at = 0; at < pcm.size(); at += 1364) ws->binary(pcm.substr(at, 1364));
  std::vector<std::string> partials;
  // Four quarter seconds give four partials. A fifth would turn up where the final is expected and
  // fail there.
  for (int i = 0; i < 4; ++i) {
    json m = ws->next();
    ASSERT_EQ(m["type"], "partial") << m;
    partials.push_back(m["text"]);
  }
  EXPECT_EQ(partials, (std::vector<std::string>{"turn", "turn the", "turn the lights", "turn the lights on"}));
  ws->text({{"type", "commit"}});
  EXPECT_EQ(ws->next(), json({{"type", "final"}, {"text", "turn the lights on"}}));
  // The next turn on the same socket, with nothing scripted and no audio, hears nothing.
  ws->text({{"type", "commit"}});
  EXPECT_EQ(ws->next(), json({{"type", "final"}, {"text", ""}}));
  ws->text({{"type", "close"}});
  EXPECT_EQ(ws->next(), json({{"type", "closed"}}));
  // 1000 is the normal closure code; the closed message comes before the close itself.
  EXPECT_EQ(ws->wait_closed(), 1000);
}

TEST_F(Voice, SocketRefusesABadTokenAndHearsNothingBeforeIt) {
  control("/__control/transcripts", {{"text", "secret words"}});
  auto ws = std::make_unique<WsClient>(server.port());
  ASSERT_TRUE(ws->open());
  ws->binary(tone_pcm(8000));  // before the token: ignored
  ws->text({{"token", "not-a-session"}, {"language", "en-US"}});
  json m = ws->next();
  EXPECT_EQ(m["type"], "error");
  EXPECT_EQ(m["kind"], "token");
  // 1008 is the policy violation code.
  EXPECT_EQ(ws->wait_closed(), 1008);
  // The script was never used by the refused socket.
  ws.reset();
  auto good = listen();
  EXPECT_EQ(good->next()["type"], "ready");
  // No audio is sent on this socket, so the final text can come only from the script, which must
  // still be waiting.
  good->text({{"type", "commit"}});
  EXPECT_EQ(good->next(), json({{"type", "final"}, {"text", "secret words"}}));
}

TEST_F(Voice, SocketFailureSwitches) {
  // An error instead of ready.
  control("/__control/listen-faults", {{"mode", "error"}, {"kind", "unavailable"}, {"message", "Not now."}});
  auto ws = listen();
  EXPECT_EQ(ws->next(), json({{"type", "error"}, {"kind", "unavailable"}, {"message", "Not now."}}));
  // 1011 is the code for a server that met a condition it could not handle.
  EXPECT_EQ(ws->wait_closed(), 1011);

  // Dropped mid-speech: ready, then the first audio cuts the connection without a close frame.
  control("/__control/listen-faults", {{"mode", "drop"}, {"at", "audio"}});
  // Assigning straight from listen() would push the new client's context before the old one was
  // popped, breaking the stack order. Resetting first keeps push and pop paired.
  ws.reset();  // one client context at a time on this thread
  ws = listen();
  EXPECT_EQ(ws->next()["type"], "ready");
  ws->binary(tone_pcm(2048));
  // Null means the connection ended with an empty queue, so no partial or error was sent for that
  // audio.
  EXPECT_EQ(ws->next(), nullptr);
  EXPECT_EQ(ws->wait_closed(), 0);  // no close frame came

  // Dropped right after ready.
  control("/__control/listen-faults", {{"mode", "drop"}, {"at", "ready"}});
  ws.reset();
  ws = listen();
  EXPECT_EQ(ws->next()["type"], "ready");
  EXPECT_EQ(ws->wait_closed(), 0);

  // The switches are used up: the next socket listens normally.
  ws.reset();
  ws = listen();
  EXPECT_EQ(ws->next()["type"], "ready");
}

TEST_F(Voice, SocketTranscribesSpeechMadeByEspeak) {
  std::string wav = dir.path() + "/turn.wav";
  std::string cmd = "espeak-ng -v en-us -w '" + wav + "' 'what is the weather today'";
  // The single quotes keep the path and the sentence as one shell argument each.
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  std::ifstream f(wav, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  // A plain PCM WAV: the rate at byte 24, the samples after the "data" chunk's header.
  ASSERT_GT(bytes.size(), 44u);
  uint32_t rate = 0;
  std::memcpy(&rate, bytes.data() + 24, 4);
  // Looks the chunk up by name, so extra chunks ahead of it do no harm. The 8 bytes skipped below
  // are its name and its size field.
  size_t data = bytes.find("data");
  ASSERT_NE(data, std::string::npos);
  auto in = samples_of(bytes.substr(data + 8));
  // Half a second of quiet around the words, as a microphone would give.
  in.insert(in.begin(), rate / 2, 0);
  in.insert(in.end(), rate / 2, 0);
  std::string pcm;
  korvi_api::Resampler to16k(static_cast<int>(rate), korvi_api::kListenRate);
  to16k.push(in.data(), in.size(), pcm);

  auto ws = listen();
  ASSERT_EQ(ws->next()["type"], "ready");
  for (size_t at = 0; at < pcm.size(); at += 1364) ws->binary(pcm.substr(at, 1364));
  ws->text({{"type", "commit"}});
  json m;
  do {
    m = ws->next();
    // next() gives null if the server closes early, so this ends the loop with a failure instead
    // of reading a type from nothing.
    ASSERT_TRUE(m.is_object());
  } while (m["type"] == "partial");
  ASSERT_EQ(m["type"], "final") << m;
  // Looks for one word only, since real recognition may render the rest of the sentence
  // differently.
  EXPECT_NE(m["text"].get<std::string>().find("weather"), std::string::npos) << m["text"];
}

TEST_F(Voice, SessionRowsAndDiagnosticsKeepCountsNotWords) {
  struct Case {
    const char* method;
    const char* path;
    json body;
    int status;
    std::vector<std::string> fields;
  } cases[] = {
      {"POST",
       "/v1/voice/session",
       {{"action", "start"}},
       200,
       {"why", "warming", "state", "expected_s", "started_ago_s"}},
      {"POST", "/v1/voice/session", {{"action", "end"}}, 200, {"why", "warming", "state"}},
      {"POST", "/v1/voice/session", {{"action", "pause"}}, 422, {}},
      {"GET", "/v1/voice/wake-state", nullptr, 200, {"state", "expected_s", "started_ago_s"}},
      {"POST", "/v1/voice/speech-heard", nullptr, 200, {"warming", "expected_s", "started_ago_s"}},
      {"GET", "/v1/voice/engines", nullptr, 200, {"listener", "speaker"}},
      {"GET", "/v1/stt/status", nullptr, 200, {"available", "reason"}},
      {"POST", "/v1/tts/warmup", nullptr, 204, {}},
      {"POST", "/v1/turn/warm", {{"voice", true}}, 204, {}},
      {"POST", "/v1/voice/here", nullptr, 204, {}},
  };
  for (const auto& c : cases) {
    // Rows with a null body go out with the token and an empty body; the others are sent as JSON
    // by the signed-in client.
    Response r = c.body.is_null()
                     ? request(server.port(), {c.method, c.path, {{"Authorization", "Bearer " + client.token}}, ""})
                     : client.send(c.method, c.path, c.body);
    SCOPED_TRACE(std::string(c.method) + " " + c.path + " -> " + r.body);
    EXPECT_EQ(r.status, c.status);
    // Checks that each field is present, not its value; the engine and status values are checked
    // after the loop.
    for (const auto& field : c.fields) EXPECT_TRUE(r.json_body().contains(field)) << field;
  }
  json engines = client.get("/v1/voice/engines").json_body();
  EXPECT_EQ(engines["listener"]["engine"], "korvi");
  EXPECT_EQ(engines["speaker"]["ready"], true);
  EXPECT_EQ(client.get("/v1/stt/status").json_body()["available"], true);

  // The phrase is sent twice, once as an event's detail and once as an event's name, to cover both
  // ways it could be kept.
  const std::string words = "my bank pin is four four two one";
  EXPECT_EQ(
      client.send("POST", "/v1/diagnostics/voice-event", {{"event", "stop"}, {"detail", {{"text", words}}}}).status,
      204);
  EXPECT_EQ(
      client.send("POST", "/v1/diagnostics/voice-event", {{"event", "stop"}, {"detail", {{"reason", "user_stop"}}}})
          .status,
      204);
  EXPECT_EQ(client.send("POST", "/v1/diagnostics/voice-event", {{"event", words}, {"detail", json::object()}}).status,
            204);
  EXPECT_EQ(client.send("POST", "/v1/diagnostics/voice-timing", {{"sent_to_audio_ms", 900}, {"stt", "korvi"}}).status,
            204);
  Response kept = request(server.port(), {"GET", "/__control/voice-diagnostics", {}, ""});
  // Both stop events count under their own name whatever their detail held, while the phrase used
  // as a name is counted as "other".
  EXPECT_EQ(kept.json_body(), json({{"events", {{"stop", 2}, {"other", 1}}}, {"timing_reports", 1}}));
  EXPECT_EQ(kept.body.find("pin"), std::string::npos);
}
