// How a task is doing, as the chat's cards and the workspace show it: progress rows, the details
// card, the live view, screenshots, the files it made, and trying a finished task again.
#include <glib.h>

#include <algorithm>
#include <cmath>

#include "desktop_files.hpp"
#include "agent/agent_work.hpp"
#include "handlers/common.hpp"
#include "handlers/index.hpp"
#include "work/tasks.hpp"

namespace korvi_api::handlers {

namespace {

// The wording users see for a stored status. One that isn't in the table reads as "Working", so a
// new status needs its own row here.
std::string status_label(const std::string& status) {
  static const std::pair<const char*, const char*> kLabels[] = {
      {"queued", "Waiting"},        {"proposed", "Suggested"},  {"planning", "Planning"},
      {"delegated", "Handed over"}, {"sandboxing", "Setting up"}, {"executing", "Working"},
      {"awaiting_approval", "Waiting for your OK"}, {"paused", "Paused"}, {"completed", "Done"},
      {"failed", "Didn't work"},    {"cancelled", "Stopped"},   {"interrupted", "Interrupted"}};
  for (const auto& [s, label] : kLabels)
    if (status == s) return label;
  return "Working";
}

// Same lookup for the kind of task, with "Task" for a kind that isn't listed.
std::string kind_label(const std::string& kind) {
  static const std::pair<const char*, const char*> kLabels[] = {
      {"document", "Document"},     {"code_execution", "Code"},        {"image", "Image"},
      {"video", "Video"},           {"report", "Report"},              {"coding_session", "Coding session"},
      {"computer_control", "Computer control"}, {"analyst_scan", "Analyst scan"}, {"agent_run", "Agent run"}};
  for (const auto& [k, label] : kLabels)
    if (kind == k) return label;
  return "Task";
}

// Seconds between two stored times; none when either does not parse.
std::optional<double> seconds_between(const std::string& from, const std::string& to) {
  GDateTime* a = g_date_time_new_from_iso8601(from.c_str(), nullptr);
  // An empty `to` means "until now", which is how `task_detail` times a task that is still
  // running. With no default time zone given, a stored time must carry its own zone to parse.
  GDateTime* b = to.empty() ? g_date_time_new_now_utc() : g_date_time_new_from_iso8601(to.c_str(), nullptr);
  std::optional<double> out;
  // GLib gives the difference in microseconds; dividing by G_TIME_SPAN_SECOND makes it seconds. A
  // `to` before `from` counts as 0, not as a negative time.
  if (a && b) out = std::max(0.0, static_cast<double>(g_date_time_difference(b, a)) / G_TIME_SPAN_SECOND);
  // Either time may be null after a failed parse, and unref must not be called on null.
  if (a) g_date_time_unref(a);
  if (b) g_date_time_unref(b);
  return out;
}

// Reads the task's events from the start and takes the message of the last one, or an empty string
// when there are none. It serves as the note of a working task, the result of a completed one and
// the live view's current action.
std::string last_message(App& app, const std::string& task_id) {
  auto events = app.store->task_events(task_id, 0);
  return events.empty() ? std::string() : text_of(events.back().second, "message");
}

// Builds one chat card. The stored status is first reduced to a coarser state, and that state
// decides the rest: waiting and working tasks can be cancelled, failed and cancelled ones can be
// retried. Fields that don't apply stay null, so each row has the same keys.
json progress_row(App& app, const std::string& user, const json& t) {
  const std::string id = text_of(t, "id");
  const std::string state = progress_state(text_of(t, "status"));
  bool active = state == "waiting" || state == "working";
  json row = {{"id", id},
              {"title", text_of(t, "title")},
              {"kind", text_of(t, "task_kind")},
              {"state", state},
              {"created_at", t.value("created_at", json(nullptr))},
              {"elapsed_s", nullptr},
              {"error", nullptr},
              {"note", nullptr},
              {"file", nullptr},
              {"can_cancel", active},
              {"can_retry", state == "failed" || state == "cancelled"}};
  if (!active) {
    // Whole seconds, so 12.6 shows as 13; the field stays null when a time can't be parsed.
    if (auto s = seconds_between(text_of(t, "created_at"), text_of(t, "completed_at"))) row["elapsed_s"] = std::round(*s);
  }
  // A failed row always has some error text, even when the task stored none.
  if (state == "failed") row["error"] = text_of(t, "error").empty() ? "It didn't work." : text_of(t, "error");
  if (state == "working") row["note"] = last_message(app, id);
  if (state == "cancelled") row["note"] = "Stopped before it finished";
  if (state == "done") {
    auto made = artifacts_of(app, user, id);
    // The card has room for one file, so the first artifact stands for the task; `task_detail`
    // lists them all.
    if (!made.empty()) row["file"] = file_card(made.front());
  }
  return row;
}

// Splits on commas and drops empty pieces: "a,,b," gives "a" and "b". It keeps order and repeats,
// and does not check the ids.
std::vector<std::string> split_ids(const std::string& list) {
  std::vector<std::string> out;
  size_t start = 0;
  // `<=` lets the loop reach a start just past a final comma; `substr` accepts that position and
  // gives an empty piece, which is dropped.
  while (start <= list.size()) {
    size_t comma = list.find(',', start);
    std::string id = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    if (!id.empty()) out.push_back(id);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return out;
}

// Names of the task's screenshots, without their folder. A folder that can't be opened, such as
// one not made yet, gives an empty list.
std::vector<std::string> shots_of(App& app, const std::string& task_id) {
  std::vector<std::string> names;
  std::string dir = task_area(app, task_id) + "/shots";
  if (GDir* d = g_dir_open(dir.c_str(), 0, nullptr)) {
    while (const char* n = g_dir_read_name(d))
      if (g_str_has_suffix(n, ".png") && n[0] != '.') names.emplace_back(n);
    g_dir_close(d);
  }
  // Folder order is arbitrary, so the names are sorted by their bytes, "009.png" before "010.png".
  // `task_live` shows the last one as the current picture, so names must sort in the order they
  // were taken.
  std::sort(names.begin(), names.end());
  return names;
}

Reply no_task() { return error_reply(404, "That task doesn't exist"); }

}  // namespace

KORVI_HANDLER(task_progress)(App& app, Request& req) {
  auto ids = split_ids(req.query_one("ids").value_or(""));
  // The limit counts the ids as sent, before unknown or repeated ones are considered, and so
  // bounds the store lookups below.
  if (ids.size() > 200) return invalid_reply({{json::array({"query", "ids"}), "At most 200 ids"}});
  json rows = json::array();
  for (const auto& id : ids) {
    // Malformed and unknown ids are passed over silently, so the reply can hold fewer rows than
    // ids were asked for; callers must match rows by `id`, not by position.
    if (!valid_id(id)) continue;
    if (auto t = app.store->get("task", uid(req), id)) rows.push_back(progress_row(app, uid(req), *t));
  }
  return ok_json({{"tasks", rows}});
}

// Starts a finished but not completed task again, then those of its parts that failed or were
// cancelled. Running and completed tasks are refused with a 409.
KORVI_HANDLER(retry_task)(App& app, Request& req) {
  const std::string& user = uid(req);
  auto task = app.store->get("task", user, req.param("task"));
  if (!task) return no_task();
  const std::string status = text_of(task, "status");
  if (!task_status_is_final(status)) return error_reply(409, "That task is still running.");
  if (status == "completed") return error_reply(409, "That task is already done.");
  std::optional<json> script;
  // Only a task that records what it `makes` gets its script rebuilt; for others `script` stays
  // empty and the runner is told nothing new.
  if (task->contains("makes")) script = file_task_script(*task, false);
  if (task->value("hold", false)) {
    // A run tried again ends by itself once its files are made.
    (*task)["hold"] = false;
    // `restart` is given only ids and the script, not this changed copy, so the cleared `hold` has
    // to be stored before it is called. If storing fails, nothing has been restarted yet.
    if (!app.store->put("task", user, req.param("task"), text_of(task, "project_id"), *task)) return store_failed();
  }
  auto again = app.runner->restart(user, req.param("task"), script);
  if (!again) return store_failed();
  // A run tried again makes again what it did not make.
  for (const auto& part : parts_of(app, user, req.param("task"))) {
    // Parts in another state, such as done, are left alone, so what they made is kept and not made
    // twice.
    std::string state = progress_state(text_of(part, "status"));
    if ((state == "failed" || state == "cancelled") &&
        !app.runner->restart(user, text_of(part, "id"), part.contains("makes") ? std::optional<json>(file_task_script(part, false)) : std::nullopt))
      return store_failed();
  }
  // The step counter is removed from the reply's copy only; nothing is stored after this.
  again->erase("runner_step");
  return ok_json({{"task", *again}});
}

// Gathers everything the details card shows from the task, its parts, their artifacts, the events
// and the screenshots folder. It only reads.
KORVI_HANDLER(task_detail)(App& app, Request& req) {
  const std::string& user = uid(req);
  auto t = app.store->get("task", user, req.param("task"));
  if (!t) return no_task();
  const std::string id = text_of(t, "id");
  const std::string status = text_of(t, "status");
  json steps = json::array();
  for (const auto& part : parts_of(app, user, id))
    steps.push_back({{"id", part["id"]},
                     {"title", text_of(part, "title")},
                     {"status_label", status_label(text_of(part, "status"))},
                     {"task_kind", text_of(part, "task_kind")},
                     {"status", text_of(part, "status")}});
  json files = json::array();
  // The task's own files come first, then those of each part, in the order the parts are listed.
  std::vector<json> made = artifacts_of(app, user, id);
  for (const auto& part : parts_of(app, user, id))
    for (auto& a : artifacts_of(app, user, text_of(part, "id"))) made.push_back(a);
  for (const auto& a : made) files.push_back({{"id", a["id"]}, {"name", a["name"]}, {"content_type", a["content_type"]}});
  json events = json::array();
  for (const auto& [eid, e] : app.store->task_events(id, 0))
    events.push_back({{"id", eid}, {"created_at", e.value("created_at", json(nullptr))}, {"message", text_of(e, "message")}});
  bool final = task_status_is_final(status);
  std::string timing;
  // A finished task is timed to its `completed_at`; for a running one the empty string makes
  // `seconds_between` use the present. `timing` stays empty when a time can't be parsed.
  if (auto s = seconds_between(text_of(t, "created_at"), final ? text_of(t, "completed_at") : std::string())) {
    long n = std::lround(*s);
    // Rounded to whole seconds before the split, so 59.6 reads "1 min 0 s" and 125 reads "2 min 5
    // s". Hours are not split off: 7200 reads "120 min 0 s".
    std::string span = n < 60 ? std::to_string(n) + " s" : std::to_string(n / 60) + " min " + std::to_string(n % 60) + " s";
    timing = (final ? "Took " : "Running for ") + span;
  }
  std::string conv = text_of(t, "conversation_id");
  json shots = json::array();
  for (const auto& s : shots_of(app, id)) shots.push_back(s);
  // `error` is filled only for a failed task and `result` only for a completed one, from its last
  // event. `conversation_available` is separate from `conversation_id` because the task can still
  // name a chat that is no longer in the store.
  return ok_json({{"id", id},
                  {"title", text_of(t, "title")},
                  {"task_kind", text_of(t, "task_kind")},
                  {"kind_label", kind_label(text_of(t, "task_kind"))},
                  {"status", status},
                  {"status_label", status_label(status)},
                  {"created_at", t->value("created_at", json(nullptr))},
                  {"completed_at", t->value("completed_at", json(nullptr))},
                  {"cost_used_usd", 0},
                  {"timing", timing},
                  {"error", status == "failed" ? json(text_of(t, "error")) : json(nullptr)},
                  {"result", status == "completed" ? json(last_message(app, id)) : json(nullptr)},
                  {"instruction", text_of(t, "instruction")},
                  {"steps", steps},
                  {"files", files},
                  {"shots", shots},
                  {"events", events},
                  {"review", nullptr},
                  {"conversation_id", conv.empty() ? json(nullptr) : json(conv)},
                  {"conversation_available", !conv.empty() && app.store->get("conversation", user, conv).has_value()},
                  {"deletable", true}});
}

KORVI_HANDLER(task_shot)(App& app, Request& req) {
  // Confirms that the task belongs to this user before its id is used to build a folder path.
  if (!app.store->get("task", uid(req), req.param("task"))) return no_task();
  // The name comes from the request: only a plain file name inside the task's shots folder is read.
  auto path = path_in_area(task_area(app, req.param("task")) + "/shots", req.param("name"));
  std::string bytes;
  // `path` must be tested first, as the later checks read through it. Anything but a ".png" gets
  // the same 404 as a missing file.
  if (!path || !g_str_has_suffix(path->c_str(), ".png") || !read_whole(*path, bytes))
    return error_reply(404, "That screenshot doesn't exist");
  Reply r;
  r.body = std::move(bytes);
  r.content_type = "image/png";
  r.headers.emplace_back("X-Content-Type-Options", "nosniff");
  r.headers.emplace_back("Cache-Control", "private, max-age=300");
  return r;
}

KORVI_HANDLER(task_live)(App& app, Request& req) {
  auto t = app.store->get("task", uid(req), req.param("task"));
  if (!t) return no_task();
  const std::string id = text_of(t, "id");
  auto shots = shots_of(app, id);
  // Stays null when there is no screenshot yet or the last one can't be read; the rest of the live
  // view is still sent.
  json image = nullptr;
  std::string bytes;
  if (!shots.empty()) {
    if (auto path = path_in_area(task_area(app, id) + "/shots", shots.back()); path && read_whole(*path, bytes)) {
      // The picture travels inside the JSON as a data URL, so the page needs no second request.
      // The length is passed because PNG bytes contain zeros, and GLib's buffer is copied into
      // `image` before it is freed.
      gchar* b64 = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
      image = std::string("data:image/png;base64,") + b64;
      g_free(b64);
    }
  }
  // `step` is 0 until the task has a stored `runner_step`. `display` and `max_steps` are fixed
  // values here, not read from the task.
  return ok_json({{"image", image},
                  {"action", last_message(app, id)},
                  {"display", "Main display"},
                  {"step", t->value("runner_step", 0)},
                  {"max_steps", 25}});
}

KORVI_HANDLER(task_artifacts)(App& app, Request& req) {
  if (!app.store->get("task", uid(req), req.param("task"))) return no_task();
  json out = json::array();
  // Lists the task's own artifacts only; files made by its parts appear in `task_detail`, not
  // here.
  for (const auto& a : artifacts_of(app, uid(req), req.param("task"))) out.push_back(file_card(a));
  return ok_json(out);
}

}  // namespace korvi_api::handlers
