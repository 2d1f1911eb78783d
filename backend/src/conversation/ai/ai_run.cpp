#include "conversation/ai/ai_run.hpp"

#include <cstdio>
#include <memory>

#include "connectors/custom/mcp_call.hpp"
#include "conversation/ai/ai_service.hpp"
#include "handlers/common.hpp"
#include "work/timer.hpp"
#include "work/voice.hpp"

namespace korvi_api::handlers {

namespace {

json event_error(const AiFailure& f) { return {{"type", "error"}, {"detail", f.detail}, {"retryable", f.retryable}}; }

constexpr int kMostToolRounds = 6;

// Streams one reply into `emit`; a model server without a chosen model is first asked for its
// models and answers with the first. When the service asks for tools, read-only and always-allowed
// ones are called at once and their answers go back to it in a new round; a tool that waits for
// the user's OK ends the reply with an approval card, whose approval keeps what is needed to go on.
struct Run : std::enable_shared_from_this<Run> {
  App* app;
  AiService service;
  AiAsk ask;
  json route;
  std::function<void(const json&)> emit;
  AiStop stop_call;
  bool stopped = false;

  std::string user, conversation;
  std::vector<OfferedTool> tools;
  int rounds = 0;
  bool said_anything = false;         // text has gone out in this reply
  std::string round_text;             // what the service said in the round running now
  std::vector<AiToolCall> waiting;    // calls of the last round not yet answered
  AiTurn answers{"tool", "", {}, {}};  // the answers of that round so far
  // Set while a tool approved by the user runs: told whether it answered.
  std::function<void(const McpCalled&)> on_approved_call;

  void begin() {
    emit({{"type", "holding"}, {"text", "One moment…"}});
    if (!ask.model.empty()) return ask_service();
    std::weak_ptr<Run> weak = shared_from_this();
    list_models(*app, service, false, [weak](const std::vector<AiModel>* models, const AiFailure& f) {
      auto self = weak.lock();
      if (!self || self->stopped) return;
      if (!models) return self->fail(f);
      if (models->empty())
        return self->fail({self->service.name + " offers no models. Load one there, then try again.", false});
      self->ask.model = models->front().id;
      self->route["model"] = self->route["label"] = self->ask.model;
      self->ask_service();
    });
  }

  void say(const std::string& t) {
    if (t.empty()) return;
    // A round after a tool call goes on as a new paragraph.
    if (round_text.empty() && said_anything && rounds > 0) emit({{"type", "delta"}, {"text", "\n\n"}});
    round_text += t;
    said_anything = true;
    emit({{"type", "delta"}, {"text", t}});
  }

  void ask_service() {
    std::weak_ptr<Run> weak = shared_from_this();
    round_text.clear();
    AiReplyEvents events;
    events.text = [weak](const std::string& t) {
      if (auto self = weak.lock(); self && !self->stopped) self->say(t);
    };
    events.done = [weak](std::vector<AiToolCall> calls) {
      auto self = weak.lock();
      if (!self || self->stopped) return;
      if (calls.empty()) return self->finish();
      self->take_calls(std::move(calls));
    };
    events.failed = [weak](const AiFailure& f) {
      auto self = weak.lock();
      if (!self || self->stopped) return;
      // A model server (or a model) that takes no tools refuses the request: it is asked again
      // without them, so a connected MCP server never keeps the chat from an answer.
      if (f.status == 400 && self->rounds == 0 && !self->ask.tools.empty() && !self->said_anything) {
        std::fprintf(stderr, "ai service %s refused the request with tools; asking without them\n", self->service.provider.c_str());
        self->ask.tools.clear();
        self->tools.clear();
        return self->ask_service();
      }
      self->fail(f);
    };
    stop_call = stream_reply(*app, service, ask, std::move(events));
  }

  void take_calls(std::vector<AiToolCall> calls) {
    if (++rounds > kMostToolRounds)
      return fail({"Korvi stopped: " + service.name + " kept asking for tools (" + std::to_string(kMostToolRounds) +
                       " rounds) without answering. Ask again, perhaps more narrowly.",
                   false});
    ask.turns.push_back({"assistant", round_text, calls, {}});
    waiting = std::move(calls);
    answers = {"tool", "", {}, {}};
    next_call();
  }

  // Answers the round's calls one at a time; with all answered, the service is asked again.
  void next_call() {
    if (waiting.empty()) {
      ask.turns.push_back(answers);
      return ask_service();
    }
    AiToolCall call = waiting.front();
    waiting.erase(waiting.begin());
    const OfferedTool* tool = find_offered(tools, call.name);
    if (!tool) {
      answers.results.push_back({call.id, "No tool called " + call.name + " is offered.", true});
      return next_call();
    }
    if (tool->asks) return wait_for_ok(*tool, call);
    run_tool(*tool, call, false);
  }

  void run_tool(const OfferedTool& tool, const AiToolCall& call, bool approved) {
    emit({{"type", "tool_start"}});
    if (!said_anything) emit({{"type", "holding"}, {"text", "Using " + tool.title + " on " + tool.server_name + "…"}});
    std::weak_ptr<Run> weak = shared_from_this();
    mcp_call_tool(*app, user, tool.server_id, tool.tool, call.arguments, [weak, id = call.id, approved](McpCalled got) {
      auto self = weak.lock();
      if (!self || self->stopped) return;
      // A server's odd answer must not unwind through the loop: the reply ends with a plain error.
      try {
        self->emit({{"type", "tool_end"}});
        if (approved && self->on_approved_call) self->on_approved_call(got);
        self->answers.results.push_back(tool_result(id, got));
        self->next_call();
      } catch (const std::exception& e) {
        std::fprintf(stderr, "tool call in a reply failed: %s\n", e.what());
        self->fail({"Korvi couldn't finish that reply. Try again.", true});
      }
    });
  }

  // The reply ends here with an approval card; the approval keeps the chat with the service so far,
  // this call and the round's calls after it.
  void wait_for_ok(const OfferedTool& tool, const AiToolCall& call) {
    std::string id = new_id("appr");
    json details = call.arguments.is_object() && !call.arguments.empty() ? call.arguments : json::object();
    std::string title = "Use " + tool.title + " on " + tool.server_name;
    std::string summary = tool.description.empty() ? tool.server_name + " runs it once you approve." : tool.description;
    if (!said_anything) say("This step needs your OK first.");
    emit({{"type", "card"},
          {"card", {{"type", "approval"}, {"approval_id", id}, {"tool", tool.tool}, {"title", title}, {"summary", summary}, {"details", details}}}});
    json turns = json::array();
    for (const auto& t : ask.turns) turns.push_back(turn_json(t));
    json defs = json::array();
    for (const auto& d : ask.tools) defs.push_back({{"name", d.name}, {"description", d.description}, {"schema", d.schema}});
    json rest = json::array();
    for (const auto& c : waiting) rest.push_back({{"id", c.id}, {"name", c.name}, {"arguments", c.arguments}});
    json resume = {{"provider", service.provider}, {"model", ask.model}, {"system", ask.system}, {"max_tokens", ask.max_tokens},
                   {"cap_field", ask.cap_field}, {"turns", turns}, {"answers", turn_json(answers)},
                   {"call", {{"id", call.id}, {"name", call.name}, {"arguments", call.arguments}}}, {"waiting", rest},
                   {"tools", offered_json(tools)}, {"defs", defs}, {"rounds", rounds}, {"route", route}};
    // The card's own approval (opened as the card went out) is replaced by one that can go on.
    json fields = {{"id", id},       {"kind", "tool"},           {"tool", tool.tool}, {"title", title}, {"task_id", nullptr},
                   {"payload", {{"details", details}}}, {"expected_effect", summary}, {"resume", resume}};
    if (!open_approval(*app, user, conversation, fields)) return fail({"The approval could not be saved.", true});
    finish();
  }

  void finish() {
    emit({{"type", "part_end"}});
    emit({{"type", "_route"}, {"route", route}});
    emit({{"type", "_done"}});
    emit({{"type", "_close"}});
  }

  void fail(const AiFailure& f) {
    emit(event_error(f));
    emit({{"type", "_close"}});
  }

  void stop() {
    stopped = true;
    if (stop_call) stop_call();
  }
};

}  // namespace

std::function<void()> start_run(App& app, const RunSetup& setup, std::function<void(const json&)> emit) {
  auto run = std::make_shared<Run>();
  run->app = &app;
  run->service = setup.service;
  run->ask = setup.ask;
  run->route = setup.route;
  run->emit = std::move(emit);
  run->user = setup.user;
  run->conversation = setup.conversation;
  run->tools = setup.tools;
  run->begin();
  return [run] { run->stop(); };
}

namespace {

json approval_state(const json& a) {
  return {{"state", a.value("state", "waiting")}, {"label", a.value("label", "")}, {"reason", a.value("reason", "")}};
}

bool save_approval(App& app, const std::string& user, json& a, const char* state, const char* label, const std::string& reason) {
  a["state"] = state;
  a["label"] = label;
  a["reason"] = reason;
  return app.store->put("approval", user, a["id"], text_of(a, "conversation_id"), a);
}

// Gathers what a resumed run says into one reply of the chat, kept when the run ends.
struct Resumed {
  App* app;
  std::string user, conversation, provider;
  json route;
  std::string text;
  json cards = json::array();
  std::string problem;
  std::function<void()> then;

  void take(const json& e) {
    std::string type = text_of(e, "type");
    if (type == "delta") text += text_of(e, "text");
    if (type == "card") cards.push_back(e["card"]);
    if (type == "_route") route = e["route"];
    if (type == "error") problem = text_of(e, "detail");
    if (type == "_close") keep();
  }

  void keep() {
    std::string content = text;
    if (!problem.empty()) content += (content.empty() ? "" : "\n\n") + problem;
    if (!content.empty() || !cards.empty()) {
      json msg = {{"id", new_id("msg")},       {"conversation_id", conversation}, {"role", "assistant"},
                  {"content", content},        {"cards", cards},                  {"created_at", now_iso()},
                  {"provider", provider},      {"route", route},                  {"used_skills", json::array()},
                  {"created_task_ids", json::array()}, {"interjections_left", json::array()}};
      if (app->store->get("conversation", user, conversation)) app->store->put("message", user, msg["id"], conversation, msg);
    }
    // Answered from the loop: whatever holds this run lets go of it only after the run's own
    // call stack has unwound.
    if (auto t = std::move(then)) run_on(server_context(), std::move(t));
  }
};

}  // namespace

Reply decide_tool_call(App& app, const std::string& user, json a, bool approved) {
  json resume = a["resume"];
  a.erase("resume");  // a decision is final: nothing resumes twice
  a["decided_at"] = now_iso();
  if (!approved) {
    if (!save_approval(app, user, a, "not_sent", "Not sent", "You said no, so Korvi left it.")) return store_failed();
    return ok_json(approval_state(a));
  }
  std::string conversation = text_of(a, "conversation_id");
  auto service = service_named(app, user, text_of(resume, "provider"));
  if (!service) {
    if (!save_approval(app, user, a, "failed", "Failed", "The AI service that asked for it isn't set up any more.")) return store_failed();
    return ok_json(approval_state(a));
  }
  if (!save_approval(app, user, a, "running", "Working on it…", "")) return store_failed();

  auto run = std::make_shared<Run>();
  run->app = &app;
  run->service = *service;
  run->user = user;
  run->conversation = conversation;
  run->ask.model = text_of(resume, "model");
  run->ask.system = text_of(resume, "system");
  run->ask.max_tokens = resume.value("max_tokens", 1600);
  run->ask.cap_field = text_of(resume, "cap_field").empty() ? "max_tokens" : text_of(resume, "cap_field");
  for (const auto& t : resume.value("turns", json::array())) run->ask.turns.push_back(turn_from(t));
  run->tools = offered_from(resume.value("tools", json::array()));
  // The service is offered again exactly what it was offered when it asked.
  for (const auto& d : resume.value("defs", json::array()))
    run->ask.tools.push_back({text_of(d, "name"), text_of(d, "description"), d.value("schema", json(nullptr))});
  run->rounds = resume.value("rounds", 0);
  run->route = resume.value("route", json::object());
  run->answers = turn_from(resume.value("answers", json::object()));
  run->answers.role = "tool";
  for (const auto& c : resume.value("waiting", json::array()))
    run->waiting.push_back({text_of(c, "id"), text_of(c, "name"), c.value("arguments", json::object())});
  json call = resume.value("call", json::object());
  AiToolCall approved_call{text_of(call, "id"), text_of(call, "name"), call.value("arguments", json::object())};

  App* ap = &app;
  Reply r;
  r.later = [ap, user, a, run, approved_call](Answer answer) mutable {
    auto gather = std::make_shared<Resumed>();
    gather->app = ap;
    gather->user = user;
    gather->conversation = run->conversation;
    gather->provider = run->service.provider;
    gather->route = run->route;
    auto outcome = std::make_shared<json>(a);
    run->on_approved_call = [ap, user, outcome](const McpCalled& got) {
      bool answered = got.ok && !(got.result.is_object() && got.result.contains("isError") && got.result["isError"] == json(true));
      std::string why = got.ok ? "The tool said it failed." : got.detail;
      save_approval(*ap, user, *outcome, answered ? "sent" : "failed", answered ? "Done" : "Failed", answered ? "" : why);
    };
    gather->then = [answer, outcome, run] {
      run->on_approved_call = nullptr;
      answer([outcome] { return ok_json(approval_state(*outcome)); });
    };
    run->emit = [gather](const json& e) { gather->take(e); };
    const OfferedTool* tool = find_offered(run->tools, approved_call.name);
    if (!tool) {
      save_approval(*ap, user, *outcome, "failed", "Failed", "That tool isn't offered any more.");
      return gather->keep();
    }
    run->run_tool(*tool, approved_call, true);
  };
  return r;
}

}  // namespace korvi_api::handlers
