// The chat stream: stores the user's message, streams a reply as server-sent events and stores the
// reply before `done` goes out. The user's own AI service answers when there is one; without it,
// the user's words may start a demonstration run (demo_runs.hpp), else the reply is the built-in
// local one; test control can queue other scenarios (errors, retries, early ends, cards,
// approvals), which go first.
// While a reply runs, Stop and instructions reach it through the conversation's interject row.
#include <glib.h>

#include <cctype>
#include <cstdio>

#include "conversation/ai/ai_service.hpp"
#include "conversation/chat_script.hpp"
#include "conversation/demo_runs.hpp"
#include "handlers/common.hpp"
#include "handlers/index.hpp"
#include "sse.hpp"
#include "work/timer.hpp"

namespace korvi_api::handlers {

namespace {

// Plays a script into a sink on the main context.
struct Player : std::enable_shared_from_this<Player> {
  App* app;
  std::shared_ptr<Sink> sink;
  std::vector<Step> steps;
  size_t next = 0;
  std::string user, conversation, text;
  json cards = json::array();
  json sources;                       // what a research reply read, kept with the reply
  json instructions = json::array();  // what the user added while it ran, handed back undelivered
  std::vector<std::string> replaces;  // an earlier stopped reply this retry takes the place of
  // What has streamed so far is kept as a draft (never listed), so a reply cut by a kill is not
  // lost: the next start turns drafts into replies marked as stopped.
  // The first draft waits a second like the later ones: a reply that ends sooner is stored whole
  // before a draft would have been worth its disk write.
  std::string reply_id = new_id("msg");
  double draft_kept_at = now_seconds();
  bool draft_kept = false;
  bool saved = false;
  bool finished = false;  // the script ended the stream itself
  guint timer = 0;
  std::string turn_id;
  // Who answered; the built-in reply unless a service feeds the events.
  std::string provider = "local";
  json route = {{"provider", "local"}, {"model", "korvi-local"}, {"label", "Korvi built-in"}, {"chosen_by", "auto"}};
  std::function<void()> stop_source;  // stops a service that feeds the events

  std::string live_key() const { return user + "/" + conversation; }

  void go_live() {
    std::weak_ptr<Player> weak = shared_from_this();
    app->live_replies[live_key()] = {this, turn_id,
                                     [weak] {
                                       if (auto p = weak.lock()) p->stop();
                                     },
                                     [weak](const std::string& t) {
                                       if (auto p = weak.lock()) p->instructions.push_back(t);
                                     }};
  }
  void leave_live() {
    auto it = app->live_replies.find(live_key());
    if (it != app->live_replies.end() && it->second.owner == this) app->live_replies.erase(it);
  }

  void arm() {
    if (next >= steps.size()) {
      finish();
      return;
    }
    auto self = shared_from_this();
    timer = start_timer(steps[next].delay_ms, [self] { self->tick(); });
  }

  // The service holds the player through its feed while it runs; letting go of it ends that.
  void release_source() {
    auto stop_it = std::move(stop_source);
    stop_source = nullptr;
    if (stop_it) stop_it();
  }

  void finish() {
    finished = true;
    release_source();
    leave_live();
    // The script ended the stream without a reply (an error): no draft outlives it.
    if (!saved && draft_kept) app->store->remove("reply_draft", user, reply_id);
    sink->end();
  }

  // A step that throws ends this reply with an error event; the server and other replies go on.
  template <typename F>
  void guarded(F&& run) {
    try {
      run();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "chat reply in %s failed: %s\n", conversation.c_str(), e.what());
      sink->write(
          sse_data({{"type", "error"}, {"detail", "Korvi could not complete that response"}, {"retryable", true}}));
      finish();
    }
  }

  void tick() {
    timer = 0;
    if (sink->closed()) return;
    guarded([this] { step(); });
  }

  // One event from a service, played as a step without a pause.
  void feed(const json& event) {
    if (finished || sink->closed()) return;
    guarded([&] {
      std::string out;
      bool go = play(event, out);
      // Kept before it is sent, so a kill after the send cannot lose what the user saw.
      if (go) keep_draft(0.2);
      sink->write(out);
      if (!go) return finish();
    });
  }

  void step() {
    // Steps without a pause go out together in one chunk.
    std::string batch;
    do {
      if (!play(steps[next].event, batch)) {
        sink->write(batch);
        finish();
        return;
      }
      ++next;
    } while (next < steps.size() && steps[next].delay_ms == 0 && batch.size() < 64 * 1024);
    keep_draft(0);
    sink->write(batch);
    arm();
  }

  // What was said so far, kept in case the process dies before the reply is saved whole. A
  // scripted step is kept each time; a service's stream, a word at a time, at most every
  // `spacing` seconds, since every save costs a disk flush.
  void keep_draft(double spacing) {
    if (text.empty() || saved || now_seconds() - draft_kept_at < spacing) return;
    draft_kept_at = now_seconds();
    draft_kept = true;
    app->store->put("reply_draft", user, reply_id, conversation,
                    {{"id", reply_id},
                     {"conversation_id", conversation},
                     {"role", "assistant"},
                     {"content", text},
                     {"cards", cards},
                     {"created_at", now_iso()},
                     {"provider", provider},
                     {"stopped_early", true}});
  }

  // Appends the frame for one step; false ends the stream.
  bool play(const json& event, std::string& out) {
    std::string type = text_of(event, "type");
    if (type == "_close") return false;
    if (type == "_done") {
      auto msg = save(false);
      if (!msg) {
        out += sse_data({{"type", "error"}, {"detail", "The reply could not be saved."}, {"retryable", true}});
        return false;
      }
      out += sse_data({{"type", "done"}, {"message", *msg}});
      return true;
    }
    // A backend that announces the reply and then fails before keeping it: the page must show the
    // failure, and nothing stored behind it may replace that failure at the next reload.
    if (type == "_done_unsaved") {
      out += sse_data({{"type", "done"},
                       {"message",
                        {{"id", new_id("msg")},
                         {"conversation_id", conversation},
                         {"role", "assistant"},
                         {"content", text},
                         {"cards", cards}}}});
      return true;
    }
    if (type == "_route") {
      route = event["route"];
      return true;
    }
    if (type == "_sources") {
      sources = event["sources"];
      return true;
    }
    if (type == "_approval") return open_approval(*app, user, conversation, event["approval"]).has_value();
    if (type == "delta") text += text_of(event, "text");
    if (type == "card") {
      json card = event["card"];
      if (text_of(card, "type") == "approval") {
        json fields = {{"id", card["approval_id"]},
                       {"kind", "tool"},
                       {"tool", card["tool"]},
                       {"title", card["title"]},
                       {"task_id", nullptr},
                       {"payload", {{"details", card["details"]}}},
                       {"expected_effect", card["summary"]}};
        if (!open_approval(*app, user, conversation, fields)) return false;
      }
      cards.push_back(card);
    }
    out += sse_data(event);
    return true;
  }

  std::optional<json> save(bool stopped_early) {
    json msg = {{"id", reply_id},
                {"conversation_id", conversation},
                {"role", "assistant"},
                {"content", text},
                {"cards", cards},
                {"created_at", now_iso()},
                {"provider", provider},
                {"route", route},
                {"used_skills", json::array()},
                {"created_task_ids", json::array()},
                {"interjections_left", instructions}};
    if (stopped_early) msg["stopped_early"] = true;
    if (!sources.is_null()) msg["sources"] = sources;
    // The conversation may have been deleted while the reply ran.
    if (!app->store->get("conversation", user, conversation)) {
      app->store->remove("reply_draft", user, reply_id);
      return std::nullopt;
    }
    Store::Tx tx(*app->store);
    if (!app->store->remove("reply_draft", user, reply_id)) return std::nullopt;
    for (const auto& id : replaces)
      if (!app->store->remove("message", user, id)) return std::nullopt;
    if (!app->store->put("message", user, msg["id"], conversation, msg) || !tx.commit()) return std::nullopt;
    saved = true;
    return msg;
  }

  // Stop from the page or a spoken "stop": what was said so far is the reply, marked as stopped,
  // and the stream ends with it as an ordinary `done`.
  void stop() {
    if (finished || saved || sink->closed()) return;
    release_source();
    cancel_timer(timer);
    timer = 0;
    if (text.empty()) text = "Stopped. What was found so far is kept.";
    auto msg = save(true);
    sink->write(msg ? sse_data({{"type", "done"}, {"message", *msg}})
                    : sse_data({{"type", "error"}, {"detail", "The reply could not be saved."}, {"retryable", true}}));
    finish();
  }

  // The user hung up: keep what was sent so far.
  void closed_early() {
    release_source();
    cancel_timer(timer);
    timer = 0;
    leave_live();
    if (!saved && !finished && !text.empty()) save(true);
    saved = true;
  }
};

// A retry of the chat's last message (after a failure or a stop) answers that message again
// instead of storing it twice. Returns the stored message and any stopped replies after it, or
// none when the last message is something else.
std::optional<std::pair<json, std::vector<std::string>>> retried_message(App& app, const std::string& user,
                                                                         const std::string& conversation,
                                                                         const std::string& message,
                                                                         const std::vector<std::string>& files) {
  auto all = app.store->list("message", user, conversation, true);
  std::vector<std::string> stopped;
  for (const auto& m : all) {
    if (text_of(m, "role") == "assistant" && m.value("stopped_early", false)) {
      stopped.push_back(text_of(m, "id"));
      continue;
    }
    if (text_of(m, "role") != "user" || text_of(m, "content") != message) return std::nullopt;
    if (m.value("attachment_ids", json::array()) != json(files)) return std::nullopt;
    return std::make_pair(m, stopped);
  }
  return std::nullopt;
}

// The user's choice on a research estimate sends the question again; it answers the stored
// question instead of storing it twice. Only when the chat ends with that estimate.
std::optional<std::pair<json, std::vector<std::string>>> chosen_research(App& app, const std::string& user,
                                                                         const std::string& conversation,
                                                                         const std::string& message,
                                                                         const std::vector<std::string>& files) {
  auto all = app.store->list("message", user, conversation, true);
  if (all.size() < 2 || text_of(all[0], "role") != "assistant") return std::nullopt;
  bool estimate = false;
  for (const auto& c : all[0].value("cards", json::array()))
    if (c.is_object() && c.value("type", "") == "research_estimate") estimate = true;
  const json& asked = all[1];
  if (!estimate || text_of(asked, "role") != "user" || text_of(asked, "content") != message ||
      asked.value("attachment_ids", json::array()) != json(files))
    return std::nullopt;
  return std::make_pair(asked, std::vector<std::string>{});
}

}  // namespace

KORVI_HANDLER(chat_stream)(App& app, Request& req) {
  KORVI_BODY(body, req);
  FieldCheck check(body);
  auto conv_id = check.str("conversation_id", true);
  auto message = check.str("message", true);
  check.str("provider");
  check.str("level");
  check.boolean("spoken");
  check.boolean("retry");
  // Read below with defaults, which a null would not take.
  for (const char* name : {"provider", "level"})
    if (body.contains(name) && body[name].is_null()) check.fail(name, "Input should be a valid string");
  if (!check.ok()) return check.reply();
  std::vector<std::string> files;
  if (auto bad = read_id_list(body, "file_ids", false, files)) return *bad;
  if (!valid_id(*conv_id))
    return invalid_reply({{json::array({"body", "conversation_id"}), "Ids are made of letters, digits, _ and - only"}});
  const std::string& user = uid(req);
  auto conv = app.store->get("conversation", user, *conv_id);
  if (!conv) return error_reply(404, "That conversation doesn't exist");

  json user_msg = {{"id", new_id("msg")},
                   {"conversation_id", *conv_id},
                   {"role", "user"},
                   {"content", *message},
                   {"tone", body.value("tone", json(nullptr))},
                   {"attachment_ids", files},
                   {"cards", json::array()},
                   {"created_at", now_iso()}};
  std::optional<std::pair<json, std::vector<std::string>>> earlier;
  if (body.value("retry", false))
    earlier = retried_message(app, user, *conv_id, *message, files);
  else if (body.contains("effort"))
    earlier = chosen_research(app, user, *conv_id, *message, files);
  if (!earlier) {
    Store::Tx tx(*app.store);
    bool first = app.store->count("message", user, *conv_id) == 0;
    if (first && text_of(conv, "title") == "New conversation") (*conv)["title"] = title_from(*message);
    // The picker's choice is the chat's from now on, so it comes back when the chat is opened again.
    (*conv)["model_choice"] = {{"provider", body.value("provider", "auto")}, {"level", body.value("level", "auto")}};
    (*conv)["updated_at"] = now_iso();
    if (!app.store->put("message", user, user_msg["id"], *conv_id, user_msg) ||
        !app.store->put("conversation", user, *conv_id, (*conv)["project_id"], *conv) || !tx.commit())
      return store_failed();
  }

  std::optional<ServiceReply> service;
  if (app.chat_scenarios.empty())
    service = service_reply(app, user, *conv_id, body, earlier ? earlier->second : std::vector<std::string>());
  json scenario = {{"name", "default"}};
  bool queued = !service && !app.chat_scenarios.empty();
  if (queued) {
    scenario = app.chat_scenarios.front();
    app.chat_scenarios.pop_front();
  }
  auto player = std::make_shared<Player>();
  player->app = &app;
  std::string scenario_name = scenario.value("name", "default");
  // Without a service, the user's words may ask for one of the runs this computer can play.
  std::optional<std::vector<Step>> demo;
  if (!service && !queued) {
    bool answers_estimate = earlier && !body.value("retry", false);
    demo = demo_script(app, {user, *conv, *message, player->reply_id,
                             answers_estimate ? text_of(body, "effort") : std::string(), app.opts.step_ms});
  }
  if (service) {
    player->provider = service->provider;
    player->route = service->route;
  } else if (demo) {
    player->steps = std::move(*demo);
  } else {
    player->steps = scenario_name.rfind("research", 0) == 0
                        ? research_script(app, user, *conv_id, scenario, app.opts.step_ms)
                        : script(scenario, *message, app.opts.step_ms);
  }
  player->user = user;
  player->conversation = *conv_id;
  player->turn_id = body.value("turn_id", "");
  if (earlier) player->replaces = earlier->second;
  Reply r;
  r.content_type = "text/event-stream";
  r.stream = [player, service = std::move(service)](std::shared_ptr<Sink> sink) {
    player->sink = sink;
    std::weak_ptr<Player> weak = player;
    sink->on_close([weak] {
      if (auto p = weak.lock()) p->closed_early();
    });
    player->go_live();
    if (!service) return player->arm();
    // The player lives as long as the service holds its feed.
    player->stop_source = service->start([player](const json& event) { player->feed(event); });
    if (player->finished) player->release_source();  // it failed at once
  };
  return r;
}

namespace {

bool is_stop_phrase(const std::string& text) {
  std::string t;
  for (unsigned char c : text) {
    if (std::isalpha(c) || c == ' ' || c == '\'') t.push_back(static_cast<char>(std::tolower(c)));
  }
  t.erase(0, t.find_first_not_of(' '));
  t.erase(t.find_last_not_of(' ') + 1);
  for (const char* p : {"stop", "wait", "cancel", "never mind", "nevermind", "hold on", "hold up", "abort", "enough",
                        "that's enough", "stop it", "stop that"})
    if (t == p) return true;
  return false;
}

}  // namespace

KORVI_HANDLER(interject)(App& app, Request& req) {
  KORVI_BODY(body, req);
  FieldCheck check(body);
  auto text = check.str("text", true);
  auto kind = check.str("kind");
  auto turn = check.str("turn_id");
  if (check.ok() && kind && *kind != "auto" && *kind != "stop" && *kind != "instruction")
    check.fail("kind", "Input should be 'auto', 'stop' or 'instruction'");
  if (!check.ok()) return check.reply();
  const std::string& user = uid(req);
  const std::string& conv = req.param("conversation");
  if (!app.store->get("conversation", user, conv)) return error_reply(404, "That conversation doesn't exist");
  auto it = app.live_replies.find(user + "/" + conv);
  // Nothing runs, or the words were meant for an earlier turn: the page sends them as a new message.
  if (it == app.live_replies.end() ||
      (turn && !turn->empty() && !it->second.turn_id.empty() && *turn != it->second.turn_id))
    return ok_json({{"accepted", false}});
  std::string how = kind.value_or("auto");
  if (how == "auto") how = is_stop_phrase(*text) ? "stop" : "instruction";
  LiveReply live = it->second;  // stopping removes the entry
  if (how == "stop") {
    live.stop();
  } else {
    if (text->find_first_not_of(" \t\r\n") == std::string::npos) return ok_json({{"accepted", false}});
    live.instruct(*text);
  }
  return ok_json({{"accepted", true}});
}

}  // namespace korvi_api::handlers
