// Talk: spoken replies as raw PCM, the voice session and warm-ups, and the page's voice
// diagnostics; the speech-to-text socket is in voice_listen.cpp. The voice is made on this
// computer, so it is always warm: the session answers never report waking.
#include "work/voice.hpp"

#include <cmath>

#include "handlers/common.hpp"
#include "handlers/index.hpp"
#include "talk/voice_words.hpp"
#include "work/timer.hpp"

namespace korvi_api::handlers {

namespace {

constexpr const char* kVoiceName = "local";
constexpr size_t kLongestSpeech = 4000;  // characters in one request; the page sends sentences

// ---- Speech stream ------------------------------------------------------------------------------

// One streamed speech reply, shaped by a test-control fault when one was queued.
struct SpeechReply : std::enable_shared_from_this<SpeechReply> {
  std::shared_ptr<Sink> sink;
  std::shared_ptr<SpeechJob> job;
  std::string mode;  // "", stall, cut, odd_chunks
  size_t after_bytes = 0;
  double asked = 0, decided = 0;
  size_t sent = 0;
  size_t next_size = 0;  // odd_chunks: index into the size cycle
  std::string pending;   // odd_chunks: bytes not yet cut into a chunk
  bool stopped = false;  // stall or cut reached: nothing more goes out

  void send(std::string bytes) {
    if (sink->closed() || stopped || bytes.empty()) return;
    if (sent == 0) {
      auto ms = [](double a, double b) { return std::to_string(std::lround((b - a) * 1000)); };
      sink->set_header("X-Korvi-Timing",
                       "decide=" + ms(asked, decided) + ";first_byte=" + ms(asked, now_seconds()) + ";debit=0");
    }
    if ((mode == "stall" || mode == "cut") && sent + bytes.size() >= after_bytes) {
      bytes.resize(after_bytes - sent);
      stopped = true;
      job->cancel();
      if (!bytes.empty()) sink->write(bytes);
      sent += bytes.size();
      if (mode == "cut") {
        sink->abort();
      } else {
        sink->send_head();  // a stall keeps the connection open with nothing more on it
      }
      return;
    }
    sent += bytes.size();
    if (mode != "odd_chunks") {
      sink->write(std::move(bytes));
      return;
    }
    // Odd sizes, so a sample's two bytes land in different chunks.
    static const size_t kSizes[] = {4801, 3, 2047, 1, 999};
    pending += bytes;
    while (pending.size() >= kSizes[next_size % std::size(kSizes)]) {
      size_t n = kSizes[next_size++ % std::size(kSizes)];
      sink->write(pending.substr(0, n));
      pending.erase(0, n);
    }
  }

  void finish(bool ok) {
    if (sink->closed() || stopped) return;
    if (!pending.empty()) sink->write(std::move(pending));
    if (!ok) std::fprintf(stderr, "speech: synthesis ended early\n");
    sink->end();
  }
};

// Event names are the page's own short words; anything else is counted together, so no text the
// user said can end up in the counts.
std::string event_name(const std::string& name) {
  if (name.empty() || name.size() > 40) return "other";
  for (char c : name)
    if (!(g_ascii_islower(c) || g_ascii_isdigit(c) || c == '_' || c == ':' || c == '.' || c == '-')) return "other";
  return name;
}

// Queues count copies of one test-control item and answers with the queue's length.
Reply queue_copies(std::deque<json>& queue, const json& item, std::optional<double> count) {
  for (int i = 0; i < static_cast<int>(count.value_or(1)); ++i) queue.push_back(item);
  return ok_json({{"queued", queue.size()}});
}

json voice_ready_state() { return {{"warming", false}, {"state", "warm"}, {"expected_s", 0}, {"started_ago_s", 0}}; }

}  // namespace

KORVI_HANDLER(speech_stream)(App& app, Request& req) {
  KORVI_BODY(body, req);
  FieldCheck check(body);
  auto text = check.str("text", true);
  check.str("previous_text");
  check.str("next_text");
  check.str("tone");
  auto speed = check.number("speed");
  if (!check.ok()) return check.reply();
  if (words_in(*text).empty()) return invalid_reply({{json::array({"body", "text"}), "There is nothing to say"}});
  if (text->size() > kLongestSpeech)
    return invalid_reply({{json::array({"body", "text"}), "At most 4000 characters at once"}});
  if (speed && (!std::isfinite(*speed) || *speed < 0.5 || *speed > 2))
    return invalid_reply({{json::array({"body", "speed"}), "Input should be from 0.5 to 2"}});

  json fault = json::object();
  if (!app.voice->speech_faults.empty()) {
    fault = app.voice->speech_faults.front();
    app.voice->speech_faults.pop_front();
  }
  std::string mode = text_of(fault, "mode");
  if (mode == "status") return error_reply(fault.value("status", 503), text_of(fault, "detail"));
  if (!app.voice->speaker.usable()) return error_reply(503, "Korvi can't speak right now.");

  auto reply = std::make_shared<SpeechReply>();
  reply->mode = mode;
  reply->after_bytes = fault.value("after_bytes", mode == "cut" ? 4800 : 0);
  reply->asked = now_seconds();
  std::string words = *text;
  double pace = speed.value_or(1.0);
  Reply r;
  r.content_type = "application/octet-stream";
  r.headers.push_back({"X-Korvi-Voice", kVoiceName});
  r.stream = [&app, reply, words, pace](std::shared_ptr<Sink> sink) {
    reply->sink = sink;
    reply->decided = now_seconds();
    if (reply->mode == "stall" && reply->after_bytes == 0) {
      reply->stopped = true;
      sink->set_header("X-Korvi-Timing", "decide=0;first_byte=0;debit=0");
      sink->send_head();
      return;
    }
    std::weak_ptr<SpeechReply> weak = reply;
    reply->job = app.voice->speaker.speak(
        words, pace, server_context(),
        [weak](std::string pcm) {
          if (auto r = weak.lock()) r->send(std::move(pcm));
        },
        [weak](bool ok) {
          if (auto r = weak.lock()) r->finish(ok);
        });
    // The sink holds the reply alive until the client has it all or goes away.
    sink->on_close([reply] { reply->job->cancel(); });
  };
  return r;
}

KORVI_HANDLER(speech_warm_up)(App& app, Request&) {
  app.voice->speaker.warm();
  return no_content();
}

KORVI_HANDLER(turn_warm_up)(App& app, Request& req) {
  KORVI_BODY(body, req);
  FieldCheck check(body);
  check.boolean("voice");
  if (body.contains("voice") && body["voice"].is_null()) check.fail("voice", "Input should be a valid boolean");
  if (!check.ok()) return check.reply();
  app.voice->recogniser.warm();
  if (body.value("voice", false)) app.voice->speaker.warm();
  return no_content();
}

KORVI_HANDLER(voice_session)(App& app, Request& req) {
  KORVI_BODY(body, req);
  FieldCheck check(body);
  auto action = check.str("action", true);
  if (!check.ok()) return check.reply();
  if (*action != "start" && *action != "end")
    return invalid_reply({{json::array({"body", "action"}), "Input should be 'start' or 'end'"}});
  if (*action == "start") app.voice->speaker.warm();
  json out = voice_ready_state();
  // Not one of the cloud reasons: a local voice has nothing to wait for, so no wait line plays.
  out["why"] = *action == "start" ? "local" : "ended";
  return ok_json(out);
}

KORVI_HANDLER(voice_wake_state)(App&, Request&) {
  json out = voice_ready_state();
  out.erase("warming");
  return ok_json(out);
}

KORVI_HANDLER(voice_speech_heard)(App&, Request&) {
  json out = voice_ready_state();
  out.erase("state");
  return ok_json(out);
}

KORVI_HANDLER(voice_here)(App&, Request&) { return no_content(); }

KORVI_HANDLER(voice_engines)(App& app, Request&) {
  std::string reason;
  bool listening = app.voice->recogniser.available(&reason);
  bool speaking = app.voice->speaker.usable();
  return ok_json({{"listener", {{"engine", listening ? "korvi" : "mac"}, {"reason", reason}}},
                  {"speaker",
                   {{"ready", speaking},
                    {"label", "Korvi's voice on this computer"},
                    {"reason", speaking ? "" : "Korvi's voice didn't start on this computer."}}}});
}

KORVI_HANDLER(stt_status)(App& app, Request&) {
  std::string reason;
  bool available = app.voice->recogniser.available(&reason);
  return ok_json({{"available", available}, {"reason", reason}});
}

KORVI_HANDLER(voice_event)(App& app, Request& req) {
  KORVI_BODY(body, req);
  FieldCheck check(body);
  auto event = check.str("event", true);
  check.object("detail");
  if (!check.ok()) return check.reply();
  // The detail may hold what was heard or said; it is read for nothing and kept nowhere.
  ++app.voice->event_counts[event_name(*event)];
  return no_content();
}

KORVI_HANDLER(voice_timing)(App& app, Request& req) {
  KORVI_BODY(body, req);
  (void)body;  // a well-formed record is enough; only that one came is kept
  ++app.voice->timing_reports;
  return no_content();
}

KORVI_HANDLER(control_add_speech_fault)(App& app, Request& req) {
  KORVI_BODY(body, req);
  FieldCheck check(body);
  auto mode = check.str("mode", true);
  auto status = check.number("status");
  check.str("detail");
  auto after = check.number("after_bytes");
  auto count = check.number("count");
  if (!check.ok()) return check.reply();
  if (*mode != "status" && *mode != "stall" && *mode != "cut" && *mode != "odd_chunks")
    return invalid_reply({{json::array({"body", "mode"}), "Input should be status, stall, cut or odd_chunks"}});
  if (status && (*status < 400 || *status > 599))
    return invalid_reply({{json::array({"body", "status"}), "Input should be an error status"}});
  if (after && *after < 0) return invalid_reply({{json::array({"body", "after_bytes"}), "Input should be 0 or more"}});
  json f = {{"mode", *mode}, {"status", static_cast<int>(status.value_or(503))}, {"detail", text_of(body, "detail")}};
  if (after) f["after_bytes"] = static_cast<size_t>(*after);
  return queue_copies(app.voice->speech_faults, f, count);
}

KORVI_HANDLER(control_clear_speech_faults)(App& app, Request&) {
  app.voice->speech_faults.clear();
  return no_content();
}

KORVI_HANDLER(control_add_transcript)(App& app, Request& req) {
  KORVI_BODY(body, req);
  FieldCheck check(body);
  auto text = check.str("text", true);
  auto count = check.number("count");
  if (!check.ok()) return check.reply();
  return queue_copies(app.voice->transcripts, {{"text", *text}}, count);
}

KORVI_HANDLER(control_clear_transcripts)(App& app, Request&) {
  app.voice->transcripts.clear();
  return no_content();
}

KORVI_HANDLER(control_add_listen_fault)(App& app, Request& req) {
  KORVI_BODY(body, req);
  FieldCheck check(body);
  auto mode = check.str("mode", true);
  auto at = check.str("at");
  auto kind = check.str("kind");
  auto message = check.str("message");
  auto count = check.number("count");
  if (!check.ok()) return check.reply();
  if (*mode != "drop" && *mode != "error")
    return invalid_reply({{json::array({"body", "mode"}), "Input should be drop or error"}});
  if (at && *at != "ready" && *at != "audio")
    return invalid_reply({{json::array({"body", "at"}), "Input should be ready or audio"}});
  json f = {{"mode", *mode}, {"at", at.value_or("audio")}};
  if (kind) f["kind"] = *kind;
  if (message) f["message"] = *message;
  return queue_copies(app.voice->listen_faults, f, count);
}

KORVI_HANDLER(control_clear_listen_faults)(App& app, Request&) {
  app.voice->listen_faults.clear();
  return no_content();
}

KORVI_HANDLER(control_voice_diagnostics)(App& app, Request&) {
  return ok_json({{"events", app.voice->event_counts}, {"timing_reports", app.voice->timing_reports}});
}

}  // namespace korvi_api::handlers
