// A scripted agent run for demonstrations and tests: a run that plans, checks a build
// and has a background job, plus a batch of file tasks that finish one after another, one of them
// failing when asked, so every screen of agent work can be shown without a cloud service. A chat
// reply starts one without an AI service; test control starts one too:
// POST /__control/agent-run {email, conversation_id, title, files (1-4), fail, hold, tick_ms}
#include <glib.h>

#include "desktop_files.hpp"
#include "agent/agent_work.hpp"
#include "agent/scripted_runs.hpp"
#include "handlers/common.hpp"
#include "handlers/index.hpp"
#include "work/tasks.hpp"

namespace korvi_api::handlers {

namespace {

constexpr const char* kChartPng =
    "iVBORw0KGgoAAAANSUhEUgAAADAAAAAgCAIAAADbtmxLAAAAUklEQVR42u3OQQ0AEACGUUHMUR5nIZyFEEIIISQRwoUE/8lmbN/"
    "2AjxjnX+KIUSIkDBbUAgRIkToOJR7VQgRuhoaqSiEPg7FshRChAgRIvRCaAOu4/N6y3SWmAAAAABJRU5ErkJggg==";

std::string chart_png() {
  // The decoded bytes may hold zeros, so the string is built from the length, not from a
  // terminator. GLib allocates the buffer, hence the copy and then g_free.
  gsize len = 0;
  guchar* bytes = g_base64_decode(kChartPng, &len);
  std::string out(reinterpret_cast<char*>(bytes), len);
  g_free(bytes);
  return out;
}

struct Made {
  const char* name;
  const char* content_type;
};

const Made kFiles[] = {{"Summary.md", "text/markdown"},
                       {"Overview.html", "text/html"},
                       {"Chart.png", "image/png"},
                       {"Figures.csv", "text/csv"}};

}  // namespace

// Both the preview in file_task_script and the file stored by after_task_event come from here, so
// they show the same content. A name that matches none of the first three gets the CSV figures.
std::string made_content(const std::string& name) {
  if (name == "Summary.md")
    return "# Quarterly summary\n\nSales rose **12%** over the quarter, led by the North region.\n\n"
           "| Region | Change |\n|---|---|\n| North | +14% |\n| South | +9% |\n| West | +11% |\n";
  if (name == "Overview.html")
    return "<!doctype html><html><head><meta charset=\"utf-8\"><title>Overview</title></head>"
           "<body><h1>Overview</h1><p>Three regions grew; the North grew most.</p></body></html>";
  if (name == "Chart.png") return chart_png();
  return "Region,Q1,Q2\nNorth,120,137\nSouth,98,107\nWest,110,122\n";
}

namespace {

// Builds a step with every field present, then lets extra overwrite the defaults: passing
// {"background", true} replaces the false set here.
json step(const std::string& key, const std::string& kind, const std::string& title, const std::string& status,
          json extra = json::object()) {
  json s = {{"key", key},       {"kind", kind},         {"title", title},  {"text", ""},
            {"detail", ""},     {"status", status},     {"group", nullptr}, {"background", false},
            {"verdict", nullptr}, {"round", nullptr}};
  for (auto& [k, v] : extra.items()) s[k] = v;
  return s;
}

// Wraps a single step in the payload form that holds a list of steps.
json one(json s) { return {{"steps", json::array({std::move(s)})}}; }

// A step that changes state is sent again under the same key: "check" goes from running to done.
// The last entry carries "hold" and no payload; after_task_event looks for that flag to tell that
// the run has nothing left but its files.
json run_script() {
  const std::string check = "npm run build && npm test";
  json bg = {{"background", true}};
  json cmd = {{"text", check}, {"detail", check}};
  json plan_done = step("plan", "think", "Work out what to make", "done");
  // No later entry of this script closes this step. finish_run_when_parts_ended sends it as done,
  // under the same key, when the run ends.
  json sources = step("sources", "background_start", "Check the sources", "running", bg);
  return json::array({
      {{"status", "planning"}, {"message", "Planning the steps"},
       {"payload", one(step("plan", "think", "Work out what to make", "running"))}},
      {{"status", "executing"}, {"message", "Working on it"}, {"payload", {{"steps", json::array({plan_done, sources})}}}},
      {{"status", "executing"}, {"message", "Checking the build"}, {"payload", one(step("check", "command", "", "running", cmd))}},
      {{"status", "executing"}, {"message", "The build works"}, {"payload", one(step("check", "command", "", "done", cmd))}},
      {{"status", "executing"}, {"message", "Making the files"}, {"hold", true}},
  });
}

}  // namespace

// The task must already have its id, because the step key is built from it. The payloads for
// running and for the ending share that key, so they speak of one step.
json file_task_script(const json& task, bool fail) {
  std::string name = text_of(task.value("makes", json::object()), "name");
  std::string key = "file:" + text_of(task, "id");
  // Staggers the batch: orders 0, 1 and 2 wait 1, 3 and 5 ticks. Writing takes 2 ticks, so a
  // file's turn comes when the one before it has had its time (1 + 2 = 3).
  unsigned wait = 2 * task.value("order", 0u) + 1;
  json detail = {{"detail", name}, {"group", "files"}};
  std::string content = made_content(name);
  // Image bytes cannot be shown as text, so a picture gets a fixed line; other files show the
  // start of their real content.
  std::string preview = task.value("makes", json::object()).value("content_type", "") == "image/png"
                            ? "Drawing the chart…"
                            : cut_text(content, 80);
  json last = fail ? json{{"status", "failed"},
                          {"message", "The data source didn't answer."},
                          {"payload", one(step(key, "edit", "Write " + name, "failed", detail))}}
                   : json{{"status", "completed"},
                          {"message", "Made " + name},
                          {"payload", one(step(key, "edit", "Write " + name, "done", detail))}};
  json working = one(step(key, "edit", "Write " + name, "running", detail));
  working["preview"] = preview;
  return json::array({{{"status", "queued"}, {"message", "Waiting for its turn"}, {"ticks", wait}},
                      {{"status", "executing"}, {"message", "Writing " + name}, {"payload", working}, {"ticks", 2}},
                      last});
}

// Stores the run first, since the file tasks name it as their parent, then the tasks, then the set
// that lists them. Returns nullopt as soon as one of these records cannot be stored. The caller
// puts the returned cards into a message.
std::optional<json> start_agent_run(App& app, const std::string& user, const json& chat, const AgentRunAsk& ask) {
  std::string conv = text_of(chat, "id");
  // A tick_ms of 0 means the app's own step time.
  unsigned tick_ms = ask.tick_ms >= 1 ? ask.tick_ms : app.opts.step_ms;
  // Chosen before any record exists, because the tasks carry the set's id and the set in turn
  // carries theirs.
  std::string set_id = new_id("set");
  json run_record = {{"title", ask.title},
                     {"task_kind", "agent_run"},
                     {"conversation_id", conv},
                     {"project_id", chat.value("project_id", json(nullptr))},
                     {"instruction", ask.title + ", with a summary, an overview page, a chart and the figures."},
                     {"tick_ms", tick_ms},
                     {"hold", ask.hold},
                     {"script", run_script()}};
  // Left out when the message does not exist yet; control_agent_run writes it into the stored run
  // afterwards.
  if (!ask.message_id.empty()) run_record["message_id"] = ask.message_id;
  auto run = app.runner->create(user, run_record);
  if (!run) return std::nullopt;
  std::string run_id = text_of(run, "id");
  for (const char* shot : {"01-start.png", "02-plan.png"})
    write_in_area(task_area(app, run_id) + "/shots", shot, chart_png());

  json task_ids = json::array();
  for (int i = 0; i < ask.files; ++i) {
    const Made& m = kFiles[i];
    // Only the last file can fail: with 3 files that is index 2, Chart.png, and the two before it
    // complete.
    bool fails = ask.fail && i == ask.files - 1;
    json record = {{"title", std::string("Write ") + m.name},
                   {"task_kind", "document"},
                   {"conversation_id", conv},
                   {"project_id", chat.value("project_id", json(nullptr))},
                   {"parent_task_id", run_id},
                   {"set_id", set_id},
                   {"order", i},
                   {"tick_ms", tick_ms},
                   {"instruction", std::string("Write ") + m.name},
                   {"makes", {{"name", m.name}, {"content_type", m.content_type}}}};
    // The script names the task's own id, so it is set right after the task exists.
    auto task = app.runner->create(user, record);
    if (!task) return std::nullopt;
    (*task)["script"] = file_task_script(*task, fails);
    if (!app.store->put("task", user, text_of(task, "id"), text_of(task, "project_id"), *task)) return std::nullopt;
    task_ids.push_back((*task)["id"]);
  }
  // message_id stays null until show_set has posted the file set card, and that is how it knows
  // whether to add a message or update one.
  json set = {{"id", set_id}, {"conversation_id", conv}, {"run_id", run_id}, {"task_ids", task_ids},
              {"title", ask.title}, {"message_id", nullptr}, {"zip_artifact_id", nullptr}};
  if (!app.store->put("file_set", user, set_id, conv, set)) return std::nullopt;

  json cards = json::array({{{"type", "task_progress"}, {"task_ids", json::array({run_id})}},
                            {{"type", "task_progress"}, {"task_ids", task_ids}, {"set_id", set_id}}});
  std::string stop_path = "/v1/tasks/" + run_id + "/stop";
  // Keyed by conversation, so a newer run replaces the entry of an older one. after_task_event
  // therefore compares the id before erasing it.
  app.cloud_working[conv] = {{"kind", "agent"},
                             {"id", run_id},
                             {"title", ask.title},
                             {"stop", {{"method", "POST"}, {"path", stop_path}}}};
  return json{{"run_id", run_id}, {"task_ids", task_ids}, {"set_id", set_id}, {"cards", cards}, {"stop_path", stop_path}};
}

KORVI_HANDLER(control_agent_run)(App& app, Request& req) {
  KORVI_BODY(body, req);
  User user;
  if (auto bad = control_user(app, body, user)) return *bad;
  FieldCheck check(body);
  auto conv = check.str("conversation_id", true);
  auto title = check.str("title");
  auto files = check.number("files");
  auto fail = check.boolean("fail");
  auto hold = check.boolean("hold");
  auto tick = check.number("tick_ms");
  // Has to come before *conv is read, as a missing conversation_id leaves nothing to dereference.
  if (!check.ok()) return check.reply();
  auto chat = app.store->get("conversation", user.id, *conv);
  if (!chat) return error_reply(404, "That conversation doesn't exist");
  int count = static_cast<int>(files.value_or(3));
  if (count < 1 || count > 4) return invalid_reply({{json::array({"body", "files"}), "Input should be 1 to 4"}});
  AgentRunAsk ask;
  if (title) ask.title = *title;
  ask.files = count;
  // A request that says nothing about fail gets a failing last file; send false for a run that
  // completes.
  ask.fail = fail.value_or(true);
  ask.hold = hold.value_or(false);
  // Missing, zero and negative values become 0, which start_agent_run reads as the default pace.
  // Testing first also keeps a negative number out of the unsigned cast.
  ask.tick_ms = tick && *tick >= 1 ? static_cast<unsigned>(*tick) : 0;
  auto started = start_agent_run(app, user.id, *chat, ask);
  if (!started) return store_failed();
  std::string run_id = text_of(*started, "run_id");
  auto msg = add_assistant_message(app, user.id, *conv, "On it. You can watch each step here.", (*started)["cards"]);
  if (!msg) return store_failed();
  // start_agent_run returns ids rather than the record, so the run is fetched again to link it to
  // the message that was just added.
  if (auto stored = app.store->get("task", user.id, run_id)) {
    (*stored)["message_id"] = (*msg)["id"];
    app.store->put("task", user.id, run_id, text_of(stored, "project_id"), *stored);
  }
  return ok_json({{"run_id", run_id},
                  {"task_ids", (*started)["task_ids"]},
                  {"set_id", (*started)["set_id"]},
                  {"message_id", (*msg)["id"]},
                  {"stop_path", (*started)["stop_path"]}},
                 201);
}

}  // namespace korvi_api::handlers
