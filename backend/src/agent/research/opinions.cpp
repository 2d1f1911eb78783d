// Second opinions: another AI provider answers the question a reply answered, streamed as events
// (start, searching, deltas, comparison, sources, then done or error). Test control picks how the
// next answers go: normally, failing, unable to look at pictures, or closing before the end.
#include <algorithm>
#include <memory>

#include "handlers/common.hpp"
#include "handlers/index.hpp"
#include "sse.hpp"
#include "work/timer.hpp"

namespace korvi_api::handlers {

namespace {

// An answer is composed in full as a list of events, and a Play then sends them one per timer tick
// to the open stream. The opinion reaches the store only when its done or error event is sent, and
// the listing and the choice of a default provider read it from there. The mode set by test
// control is read when a stream is requested, so changing it doesn't affect one already playing.
constexpr const char* kOpinion = "second_opinion";
constexpr const char* kModeKey = "control_second_opinions";
// The order decides which provider default_provider offers first. The ids must match those in
// provider_name, or the reader sees "Another AI".
const char* const kProviders[] = {"anthropic", "openai", "xai"};

std::string provider_name(const std::string& p) {
  if (p == "anthropic") return "Claude";
  if (p == "openai") return "ChatGPT";
  if (p == "xai") return "Grok";
  return "Another AI";
}

// The providers already asked about a message, failed answers left out.
std::vector<std::string> asked_about(App& app, const std::string& user, const json& msg) {
  std::vector<std::string> out;
  // Leaving failed answers out means a provider that failed can be offered again as the default.
  for (auto& o : app.store->list(kOpinion, user, text_of(msg, "conversation_id")))
    if (text_of(o, "message_id") == text_of(msg, "id") && text_of(o, "status") != "failed") out.push_back(text_of(o, "provider"));
  return out;
}

// The reply itself was written by the first provider; the next one not yet asked is offered.
std::string default_provider(const std::vector<std::string>& asked) {
  // With nothing asked yet this gives openai, with openai asked it gives xai, and with both asked
  // the loop finds none and openai is offered again.
  for (const char* p : kProviders)
    if (std::string(p) != "anthropic" && std::find(asked.begin(), asked.end(), p) == asked.end()) return p;
  return "openai";
}

// Plays one stream. It must be owned by a shared_ptr before arm is called, because
// shared_from_this needs an owner. Only one timer is pending at a time, since step arms the next
// one after its write.
struct Play : std::enable_shared_from_this<Play> {
  App* app = nullptr;
  std::shared_ptr<Sink> sink;
  std::vector<json> events;  // a null event ends the stream without `done`
  size_t next = 0;
  unsigned step_ms = 0;
  std::string user;
  // Supplies the id and conversation under which the opinion is saved. The saved content comes
  // from the event, which may be the failed variant.
  json record;
  // Zero means that no step is pending.
  guint timer = 0;

  void arm() {
    // Each pending step holds the play, so it lives until the stream ends or the page leaves.
    auto self = shared_from_this();
    timer = start_timer(step_ms, [self] { self->step(); });
  }
  void step() {
    // This timer has just fired, so its id is forgotten first; otherwise stop could cancel an id
    // that is no longer in use.
    timer = 0;
    // Returning without arming ends the play. A page that leaves before the last event therefore
    // leaves no opinion in the store.
    if (!sink || sink->closed()) return;
    if (next >= events.size()) return sink->end();
    json ev = events[next++];
    if (ev.is_null()) return sink->end();
    // The opinion is saved before the event is written, so a page that lists opinions on seeing
    // done will find it. The save takes the event's own opinion, which for an error has the status
    // failed.
    if (ev.value("type", "") == "done" || ev.value("type", "") == "error") {
      app->store->put(kOpinion, user, record["id"], text_of(record, "conversation_id"), ev["opinion"]);
    }
    sink->write(sse_data(ev));
    arm();
  }
  // Clearing the id makes a second call harmless, and nothing is cancelled when no step is
  // pending.
  void stop() {
    if (timer) cancel_timer(timer);
    timer = 0;
  }
};

}  // namespace

KORVI_HANDLER(list_second_opinions)(App& app, Request& req) {
  std::string conv = req.query_one("conversation_id").value_or("");
  json out = json::array();
  // Without a conversation id the answer is an empty list, not an error.
  if (!conv.empty())
    for (auto& o : app.store->list(kOpinion, uid(req), conv)) out.push_back(o);
  return ok_json(out);
}

KORVI_HANDLER(second_opinion_options)(App& app, Request& req) {
  auto msg = app.store->get("message", uid(req), req.query_one("message_id").value_or(""));
  if (!msg) return error_reply(404, "That message doesn't exist");
  std::vector<std::string> asked = asked_about(app, uid(req), *msg);
  json providers = json::array();
  for (const char* p : kProviders) providers.push_back({{"id", p}, {"available", true}});
  return ok_json({{"providers", providers}, {"default", default_provider(asked)}});
}

// Continuing with a provider works by writing it to the conversation's model_choice, with the
// level set to auto. No message is added here.
KORVI_HANDLER(continue_second_opinion)(App& app, Request& req) {
  KORVI_BODY(body, req);
  FieldCheck check(body);
  auto conv = check.str("conversation_id", true);
  auto provider = check.str("provider", true);
  check.str_or_null("opinion_id");
  check.str_or_null("answer");
  if (!check.ok()) return check.reply();
  auto c = app.store->get("conversation", uid(req), *conv);
  if (!c) return error_reply(404, "That conversation doesn't exist");
  (*c)["model_choice"] = {{"provider", *provider}, {"level", "auto"}};
  if (!app.store->put("conversation", uid(req), *conv, text_of(*c, "project_id"), *c)) return store_failed();
  return ok_json({{"ok", true}});
}

KORVI_HANDLER(second_opinion_stream)(App& app, Request& req) {
  KORVI_BODY(body, req);
  FieldCheck check(body);
  auto message = check.str("message_id", true);
  auto provider = check.str_or_null("provider");
  if (!check.ok()) return check.reply();
  const std::string& user = uid(req);
  auto msg = app.store->get("message", user, *message);
  if (!msg || text_of(*msg, "role") != "assistant") return error_reply(404, "That reply doesn't exist");
  // A provider that is missing or null falls back to the first one not yet asked about this reply.
  std::string p = provider && provider->is_string() ? provider->get<std::string>() : default_provider(asked_about(app, user, *msg));
  std::string name = provider_name(p);
  // With no mode ever set, the empty object gives normal.
  std::string mode = machine_setting(app, kModeKey).value_or(json::object()).value("mode", "normal");

  std::string answer = "Another way to see it: the main points hold, and one detail is worth checking twice.";
  json record = {{"id", new_id("op")},      {"message_id", *message}, {"conversation_id", text_of(*msg, "conversation_id")},
                 {"provider", p},            {"name", name},           {"model", p + "-standard"},
                 {"status", "done"},         {"answer", answer},       {"seconds", 2.4},
                 {"searched", 1},            {"with_files", false},    {"private", false},
                 {"comparison", {{"agrees", {"The main points"}}, {"disagrees", json::array()}, {"adds", {"A detail to check"}}, {"note", ""}}},
                 {"sources", {{{"n", 1}, {"title", "A reference page"}, {"url", "https://example.com/reference"}, {"read", true}}}},
                 {"created_at", now_iso()}};
  auto play = std::make_shared<Play>();
  play->app = &app;
  play->user = user;
  // Events go out at a quarter of the app's step time but at least 10 ms apart: a step of 200
  // gives 50, and a step of 20 gives 10 rather than 5.
  play->step_ms = std::max(10u, app.opts.step_ms / 4);
  play->events.push_back({{"type", "start"}, {"provider", p}, {"name", name}, {"model", record["model"]}});
  // Both failing modes send just two events, start and error, and differ only in the wording. The
  // failed copy keeps the record's id, so it is stored under the same key a good answer would have
  // had.
  if (mode == "pictures" || mode == "error") {
    json failed = record;
    failed["status"] = "failed";
    failed["answer"] = "";
    failed["error"] = mode == "pictures" ? name + " can't look at pictures, so it couldn't answer this one."
                                         : name + " couldn't answer. Try again.";
    play->events.push_back({{"type", "error"}, {"detail", failed["error"]}, {"opinion", failed}, {"provider", p}, {"name", name}});
  } else {
    play->events.push_back({{"type", "searching"}, {"detail", name + " is searching the web…"}});
    std::string word;
    // Each delta is one word with its trailing space, so joining the deltas gives back the answer
    // exactly. The last word has no space after it and is sent after the loop.
    for (char ch : answer) {
      word.push_back(ch);
      if (ch == ' ') {
        play->events.push_back({{"type", "delta"}, {"text", word}});
        word.clear();
      }
    }
    if (!word.empty()) play->events.push_back({{"type", "delta"}, {"text", word}});
    if (mode == "close_early") {
      // The answer has 16 words, so with start and searching there are 18 events. 18 / 2 + 1 keeps
      // 10: those two and the first eight words. The null added next closes the stream there, with
      // no done event and nothing saved.
      play->events.resize(play->events.size() / 2 + 1);
      play->events.push_back(nullptr);
    } else {
      play->events.push_back({{"type", "comparison"}, {"comparison", record["comparison"]}});
      play->events.push_back({{"type", "sources"}, {"sources", record["sources"]}});
      play->events.push_back({{"type", "done"}, {"opinion", record}});
    }
  }
  play->record = record;
  Reply r;
  r.content_type = "text/event-stream";
  r.stream = [play](std::shared_ptr<Sink> sink) {
    play->sink = sink;
    // The play holds the sink and the sink holds this callback, so a strong pointer here would
    // make a cycle that keeps both alive.
    std::weak_ptr<Play> weak = play;
    sink->on_close([weak] {
      if (auto p = weak.lock()) p->stop();
    });
    // Armed last, because step ends at once when there is no sink.
    play->arm();
  };
  return r;
}

// Test control: how the next second opinions answer ("normal", "error", "pictures", "close_early").
KORVI_HANDLER(control_second_opinions)(App& app, Request& req) {
  KORVI_BODY(body, req);
  FieldCheck check(body);
  auto mode = check.str("mode", true);
  if (!check.ok()) return check.reply();
  if (*mode != "normal" && *mode != "error" && *mode != "pictures" && *mode != "close_early")
    return error_reply(422, "mode is normal, error, pictures or close_early");
  // The setting is stored under an empty user name, so it applies to every user's next answers and
  // stays until it is changed.
  if (!app.store->put_setting("", kModeKey, {{"mode", *mode}})) return store_failed();
  return ok_json({{"mode", *mode}});
}

}  // namespace korvi_api::handlers
