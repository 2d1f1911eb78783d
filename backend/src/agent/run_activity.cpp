// A chat's agent runs as steps: every event of a run and of the tasks it started may carry steps,
// and a step's newer state always gets a higher id than its older one, so a client that asks for
// the steps after the highest id it saw gets exactly what changed.
#include <algorithm>
#include <map>
#include <tuple>

#include "agent/agent_work.hpp"
#include "handlers/common.hpp"
#include "work/tasks.hpp"

namespace korvi_api::handlers {

namespace {

// Room for the steps of one event in the step ids; the last slot is the "task ended" update.
constexpr long long kSlots = 8;

// A step as it stands after the events read so far. The id grows with each change, and the owner
// is the task that reported the step last, which decides whose ending can close it.
struct Tracked {
  json step;
  long long id = 0;
  std::string owner;  // the task whose event made it
};

// Meant for final task statuses; one that is neither completed nor failed counts as cancelled.
std::string step_status_after(const std::string& task_status) {
  if (task_status == "completed") return "done";
  if (task_status == "failed") return "failed";
  return "cancelled";
}

// Refers to the task's first artifact, or is null when it made none. The thumbnail is set just for
// image content types, and conversation_activity relies on that to tell pictures from other files.
json artifact_ref(App& app, const std::string& user, const std::string& task_id) {
  auto made = artifacts_of(app, user, task_id);
  if (made.empty()) return nullptr;
  const json& a = made.front();
  bool picture = text_of(a, "content_type").rfind("image/", 0) == 0;
  return {{"name", a["name"]},
          {"file_id", a["id"]},
          {"thumbnail", picture ? json("/v1/files/" + text_of(a, "id") + "/image") : json(nullptr)}};
}

// A task with a parent is part of another run, so it is left out here and reached through
// parts_of. The runs are ordered by comparing their creation times as text, oldest first.
std::vector<json> runs_of(App& app, const std::string& user, const std::string& conversation) {
  std::vector<json> runs;
  for (auto& t : app.store->list("task", user, std::nullopt))
    if (text_of(t, "task_kind") == "agent_run" && text_of(t, "conversation_id") == conversation &&
        text_of(t, "parent_task_id").empty())
      runs.push_back(std::move(t));
  std::sort(runs.begin(), runs.end(),
            [](const json& a, const json& b) { return text_of(a, "created_at") < text_of(b, "created_at"); });
  return runs;
}

// Every step of one run in its latest state.
std::vector<Tracked> steps_of_run(App& app, const std::string& user, const json& run) {
  const std::string run_id = text_of(run, "id");
  std::vector<std::string> members = {run_id};
  for (const auto& part : parts_of(app, user, run_id)) members.push_back(text_of(part, "id"));
  std::vector<std::tuple<long long, json, std::string>> events;
  for (const auto& m : members)
    for (auto& [eid, e] : app.store->task_events(m, 0)) events.emplace_back(eid, std::move(e), m);
  // Events were gathered task by task, but a later state must overwrite an earlier one, so they
  // are put in one order by event id before they are applied.
  std::sort(events.begin(), events.end(),
            [](const auto& a, const auto& b) { return std::get<0>(a) < std::get<0>(b); });
  // The map finds a step by key but sorts by key, so a separate list remembers the order in which
  // steps first appeared.
  std::map<std::string, Tracked> by_key;
  std::vector<std::string> order;
  for (const auto& [eid, e, owner] : events) {
    const json payload = e.value("payload", json::object());
    const std::string at = text_of(e, "created_at");
    long long slot = 0;
    for (const auto& s : payload.value("steps", json::array())) {
      // Slots 0 to 6 are for reported steps and slot 7 stays free for the ending, so an event adds
      // at most seven steps; entries without a key take no slot.
      if (!s.is_object() || text_of(s, "key").empty() || slot >= kSlots - 1) continue;
      std::string key = text_of(s, "key");
      auto [it, fresh] = by_key.try_emplace(key);
      if (fresh) order.push_back(key);
      Tracked& t = it->second;
      // The start time has to be saved before the new state replaces the whole step. A step seen
      // for the first time has no state yet and starts at this event's time.
      std::string started = t.step.is_object() ? text_of(t.step, "started_at") : at;
      t.step = s;
      t.step["run"] = {{"kind", "agent"}, {"id", run_id}};
      t.step["started_at"] = started;
      t.step["ended_at"] = text_of(s, "status") == "running" ? json(nullptr) : json(at);
      t.step["artifact"] = nullptr;
      // Event 12 gives its first two steps the ids 96 and 97 and its ending 103, and event 13
      // starts at 104, so later events get higher ids.
      t.id = eid * kSlots + slot++;
      t.owner = owner;
    }
    // A task that ended leaves none of its steps running.
    std::string status = text_of(payload, "status");
    if (!task_status_is_final(status)) continue;
    for (auto& [key, t] : by_key) {
      // Just the steps last reported by the task that ended are closed; those of other tasks in
      // the run may still be going.
      if (t.owner != owner || text_of(t.step, "status") != "running") continue;
      t.step["status"] = step_status_after(status);
      t.step["ended_at"] = at;
      t.id = eid * kSlots + kSlots - 1;
    }
  }
  std::vector<Tracked> out;
  for (const auto& key : order) {
    Tracked t = by_key[key];
    // A file appears on a step when a part of the run, not the run itself, reported it and it is
    // done.
    if (t.owner != run_id && text_of(t.step, "status") == "done") t.step["artifact"] = artifact_ref(app, user, t.owner);
    out.push_back(std::move(t));
  }
  return out;
}

}  // namespace

json conversation_activity(App& app, const std::string& user, const std::string& conversation, long long after,
                           size_t limit) {
  std::vector<Tracked> all;
  json runs = json::array();
  size_t files_done = 0;
  for (const auto& run : runs_of(app, user, conversation)) {
    const std::string id = text_of(run, "id");
    const std::string status = text_of(run, "status");
    json latest = nullptr;
    for (const auto& part : parts_of(app, user, id)) {
      json ref = artifact_ref(app, user, text_of(part, "id"));
      // Later parts overwrite earlier ones, so this ends as the last part whose first artifact is
      // a picture, or null.
      if (ref.is_object() && ref["thumbnail"].is_string()) latest = ref;
    }
    // A final status other than completed is shown as "stopped", and that includes a failed run.
    runs.push_back({{"kind", "agent"},
                    {"id", id},
                    {"title", text_of(run, "title")},
                    {"status", !task_status_is_final(status) ? "working" : status == "completed" ? "done" : "stopped"},
                    {"started_at", run.value("created_at", json(nullptr))},
                    {"ended_at", run.value("completed_at", json(nullptr))},
                    {"latest_artifact", latest},
                    {"reply_message_id", run.value("message_id", json(nullptr))},
                    {"started_by_message_id", nullptr}});
    for (auto& t : steps_of_run(app, user, run)) {
      // Counted over the whole conversation before `after` and `limit` are applied, so the group's
      // total doesn't depend on which events this call returns.
      if (text_of(t.step, "group") == "files" && text_of(t.step, "status") != "running") ++files_done;
      all.push_back(std::move(t));
    }
  }
  // The steps arrive run by run in order of first appearance, so they are sorted by id across runs
  // before any are cut off.
  std::sort(all.begin(), all.end(), [](const Tracked& a, const Tracked& b) { return a.id < b.id; });
  json events = json::array();
  for (auto& t : all) {
    // Steps already seen are skipped before the limit is checked, so they don't use up room. The
    // oldest changes go first, and the limit leaves out the newest.
    if (t.id <= after) continue;
    if (events.size() >= limit) break;
    t.step["id"] = t.id;
    events.push_back(t.step);
  }
  json groups = json::object();
  if (files_done) groups["files"] = {{"count", files_done}, {"summary", files_done == 1 ? "Wrote 1 file" : "Wrote " + std::to_string(files_done) + " files"}};
  return {{"events", events}, {"groups", groups}, {"runs", runs}};
}

json conversation_jobs(App& app, const std::string& user, const std::string& conversation) {
  json jobs = json::array();
  for (const auto& run : runs_of(app, user, conversation))
    for (const auto& t : steps_of_run(app, user, run)) {
      // Just steps marked as background count as jobs; the flag is off when a step doesn't carry
      // it.
      if (!t.step.value("background", false)) continue;
      std::string status = text_of(t.step, "status");
      // The three known statuses pass through, and another one, such as cancelled, becomes
      // "stopped".
      std::string job_status = status == "running" || status == "done" || status == "failed" ? status : "stopped";
      json result = nullptr;
      // Just a finished job has a result; if its step left no line, "Finished." stands in.
      if (status == "done") result = {{"line", text_of(t.step, "line").empty() ? "Finished." : text_of(t.step, "line")}, {"artifact", nullptr}};
      jobs.push_back({{"run", t.step["run"]},
                      {"key", t.step["key"]},
                      {"title", text_of(t.step, "title")},
                      {"status", job_status},
                      {"started_at", t.step["started_at"]},
                      {"ended_at", t.step["ended_at"]},
                      {"round", nullptr},
                      {"result", result}});
    }
  return jobs;
}

}  // namespace korvi_api::handlers
