// The speech-to-text socket: any run of text and audio frames, before and after a valid session
// token, is answered only with well-formed messages, nothing is heard before the token, and
// nothing is sent once the socket was closed.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app.hpp"
#include "check.hpp"
#include "handlers/index.hpp"
#include "work/voice.hpp"

using namespace korvi_api;

namespace {

constexpr const char* kToken = "fuzz-session-token";

struct Peer : SocketPeer {
  std::vector<json> sent;
  bool sent_after_close = false;
  bool gone = false;
  void send_text(const std::string& text) override {
    if (gone) sent_after_close = true;
    sent.push_back(json::parse(text, nullptr, false));
  }
  void close(unsigned short, const std::string&) override { gone = true; }
  void drop() override { gone = true; }
  bool closed() const override { return gone; }
};

struct World {
  App app;
  handlers::HandlerFn listen = handlers::handler_index().at("speech_input");
  World() {
    auto store = Store::open("");
    FUZZ_CHECK(store.ok());
    app.store = std::move(*store);
    app.voice = std::make_unique<VoiceState>();
    FUZZ_CHECK(app.store->add_user({{"u_fuzz", "fuzz@korvi.test", "Fuzz"}, ""}));
    FUZZ_CHECK(app.store->add_session(kToken, "u_fuzz", "session", now_seconds() + 1e9));
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  static World w;
  FuzzedDataProvider in(data, size);
  w.app.voice->reset_control();
  Request req;
  Reply r = w.listen(w.app, req);
  FUZZ_CHECK(static_cast<bool>(r.socket));
  auto peer = std::make_shared<Peer>();
  SocketEvents events = r.socket(peer);

  bool authed = false;
  for (int frames = 0; in.remaining_bytes() > 0 && frames < 64 && !peer->gone; ++frames) {
    // Scripted words stand in for the recogniser, so every turn has something to say.
    if (w.app.voice->transcripts.empty()) w.app.voice->transcripts.push_back({{"text", "one two three"}});
    const size_t before = peer->sent.size();
    switch (in.ConsumeIntegralInRange(0, 4)) {
      case 0:
        events.text(in.ConsumeRandomLengthString(256));
        break;
      case 1:
        events.text(json{{"token", kToken}}.dump());
        authed = authed || !peer->gone;
        break;
      case 2:
        events.binary(in.ConsumeRandomLengthString(8192));
        if (!authed) FUZZ_CHECK(peer->sent.size() == before);
        break;
      case 3:
        events.text(R"({"type":"commit"})");
        break;
      case 4:
        events.text(R"({"type":"close"})");
        break;
    }
  }
  events.closed();
  FUZZ_CHECK(!peer->sent_after_close);
  for (const json& m : peer->sent) {
    FUZZ_CHECK(m.is_object());
    FUZZ_CHECK(m.contains("type") && m["type"].is_string());
  }
  return 0;
}
