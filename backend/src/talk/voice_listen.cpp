// Talk's listening: the speech-to-text socket. A session hears nothing until its first text
// message carried a valid session token; audio is decoded on the voice worker thread.
#include "work/voice.hpp"

#include "handlers/common.hpp"
#include "handlers/index.hpp"
#include "talk/voice_words.hpp"
#include "work/timer.hpp"

namespace korvi_api::handlers {

namespace {

// Counted from start(); a session still without a valid token when it runs out is refused.
constexpr unsigned kTokenWaitMs = 10000;

// One socket. Nothing is heard until the first text message carried a valid session token.
struct ListenSession : std::enable_shared_from_this<ListenSession> {
  App& app;
  std::shared_ptr<SocketPeer> peer;
  GMainContext* ctx;
  bool authed = false;
  // Zero while no timer is pending.
  guint token_timer = 0;
  json fault = json::object();  // a queued listen fault taken when the session starts
  // Made by the first unscripted audio and kept across commits, so later turns use the same
  // stream.
  std::unique_ptr<Recogniser::Stream> stream;
  // The turn: audio since the last commit.
  bool turn_open = false;
  // Unset means this turn's audio goes to the recogniser instead.
  std::optional<std::vector<std::string>> script;  // scripted words for this turn
  size_t script_bytes = 0, script_shown = 0;

  ListenSession(App& a, std::shared_ptr<SocketPeer> p, GMainContext* c) : app(a), peer(std::move(p)), ctx(c) {}

  void send(const json& msg) { peer->send_text(msg.dump()); }

  // A shared_ptr must already own the session, so this can't be called from the constructor. The
  // timer holds a weak pointer and so doesn't keep a finished session alive.
  void start() {
    std::weak_ptr<ListenSession> weak = weak_from_this();
    token_timer = start_timer(kTokenWaitMs, [weak] {
      if (auto self = weak.lock()) {
        self->token_timer = 0;
        if (!self->authed) self->refuse("No session token arrived.");
      }
    });
  }

  void refuse(const std::string& why) {
    send({{"type", "error"}, {"kind", "token"}, {"message", why}});
    peer->close(1008, "");
  }

  void text(const std::string& raw) {
    if (nested_too_deeply(raw)) return;
    // With exceptions off, malformed JSON gives a discarded value, which is not an object, so the
    // next check drops it and the socket stays open.
    json msg = json::parse(raw, nullptr, false);
    if (!msg.is_object()) return;
    if (!authed) {
      std::string token = text_of(msg, "token");
      auto user = token.empty() ? std::nullopt : app.store->session_user(token, "session");
      if (!user) {
        refuse("The session token was refused.");
        return;
      }
      authed = true;
      cancel_timer(token_timer);
      token_timer = 0;
      ready();
      return;
    }
    std::string type = text_of(msg, "type");
    if (type == "commit") {
      commit();
    } else if (type == "close") {
      send({{"type", "closed"}});
      peer->close(1000, "");
    }
  }

  // Takes at most one queued fault per session: "error" answers with an error instead of ready and
  // closes, while "drop" cuts the connection after ready or, by default, at the first audio.
  void ready() {
    auto& faults = app.voice->listen_faults;
    if (!faults.empty()) {
      fault = faults.front();
      faults.pop_front();
    }
    std::string mode = text_of(fault, "mode");
    if (mode == "error") {
      send({{"type", "error"},
            {"kind", fault.value("kind", "unavailable")},
            {"message", fault.value("message", "Korvi's listening isn't available right now.")}});
      peer->close(1011, "");
      return;
    }
    send({{"type", "ready"}});
    if (mode == "drop" && fault.value("at", "audio") == "ready") peer->drop();
  }

  // Later audio in the same turn returns early, so one turn uses up at most one queued transcript.
  void begin_turn() {
    if (turn_open) return;
    turn_open = true;
    auto& queued = app.voice->transcripts;
    if (!queued.empty()) {
      script = words_in(text_of(queued.front(), "text"));
      queued.pop_front();
    }
    script_bytes = script_shown = 0;
  }

  void binary(const std::string& pcm) {
    if (!authed || peer->closed()) return;
    if (text_of(fault, "mode") == "drop" && fault.value("at", "audio") == "audio") {
      peer->drop();
      return;
    }
    begin_turn();
    if (script) {
      // One more word for every quarter second of audio, so the page sees the words arrive.
      script_bytes += pcm.size();
      // A quarter second is kListenRate / 4 samples of two bytes. At a rate of 16000 that is 8000
      // bytes, so 20000 bytes make two words due; the script's length is the cap.
      size_t due = std::min(script->size(), script_bytes / (kListenRate / 4 * 2));
      if (due > script_shown) {
        script_shown = due;
        send({{"type", "partial"}, {"text", join_words(*script, due)}});
      }
      return;
    }
    if (!stream) {
      // The session owns the stream, so callbacks holding a shared_ptr would form a cycle that
      // keeps both alive.
      std::weak_ptr<ListenSession> weak = weak_from_this();
      stream = std::make_unique<Recogniser::Stream>(
          app.voice->recogniser, ctx,
          [weak](std::string text) {
            if (auto self = weak.lock(); self && !self->peer->closed())
              self->send({{"type", "partial"}, {"text", text}});
          },
          [weak](std::string text, bool ok) {
            auto self = weak.lock();
            if (!self || self->peer->closed()) return;
            if (!ok) {
              self->send({{"type", "error"},
                          {"kind", "unavailable"},
                          {"message", "Korvi's listening isn't available right now."}});
              return;
            }
            self->send({{"type", "final"}, {"text", text}});
          });
    }
    stream->audio(pcm);
  }

  // A commit without audio still opens a turn and so uses up a queued transcript; closing the turn
  // at once lets the next audio start a new one.
  void commit() {
    begin_turn();
    turn_open = false;
    if (script) {
      send({{"type", "final"}, {"text", join_words(*script, script->size())}});
      // Otherwise the next turn, with no transcript queued, would replay this one.
      script.reset();
      return;
    }
    if (!stream) {
      send({{"type", "final"}, {"text", ""}});
      return;
    }
    // The final text comes later, through the stream's second callback.
    stream->commit();
  }

  void closed() {
    cancel_timer(token_timer);
    token_timer = 0;
    stream.reset();
  }
};

}  // namespace

KORVI_HANDLER(speech_input)(App& app, Request&) {
  Reply r;
  GMainContext* ctx = server_context();
  r.socket = [&app, ctx](std::shared_ptr<SocketPeer> peer) -> SocketEvents {
    auto session = std::make_shared<ListenSession>(app, std::move(peer), ctx);
    session->start();
    // The three callbacks share ownership of the session, which lives as long as one of them
    // exists.
    return {[session](const std::string& t) { session->text(t); },
            [session](const std::string& b) { session->binary(b); }, [session] { session->closed(); }};
  };
  return r;
}

}  // namespace korvi_api::handlers
