/*
 * Plays a task's script one entry per timer shot: advance() loads the task from the store,
 * record_step() saves the new state with its event and sends it to the followers, and schedule()
 * arms the next shot unless the entry holds or the status is final. live_ and followers_ exist in
 * memory alone, so resume() rebuilds live_ from the stored statuses, and the stored runner_step
 * tells where to go on. Changes of state end in refresh_glow(), which works out the glow anew from
 * the live tasks.
 */
#include "work/tasks.hpp"

#include <glib.h>

#include <algorithm>

#include "sse.hpp"
#include "work/timer.hpp"

namespace korvi_api {

namespace {

// The built-in scripts of tasks that bring none of their own.
const json& builtin_script(const std::string& kind) {
  static const json computer = json::array({
      {{"status", "planning"}, {"message", "Planning the steps"}},
      {{"status", "executing"}, {"message", "Using your computer"}},
      {{"status", "awaiting_approval"}, {"message", "Waiting for you before the next step"}},
      {{"status", "executing"}, {"message", "Carrying on"}},
      {{"status", "completed"}, {"message", "Done"}},
  });
  static const json plain = json::array({
      {{"status", "planning"}, {"message", "Planning the work"}},
      {{"status", "executing"}, {"message", "Working on it"}},
      {{"status", "executing"}, {"message", "Putting the result together"}},
      {{"status", "completed"}, {"message", "Done"}},
  });
  return kind == "computer_control" ? computer : plain;
}

// A missing, empty or non-array script gives way to a built-in one, so the result has at least one
// entry and advance() can take script.size() - 1 without wrapping round.
const json& script_of(const json& task) {
  auto it = task.find("script");
  if (it != task.end() && it->is_array() && !it->empty()) return *it;
  return builtin_script(text_of(task, "task_kind"));
}

// How long one tick of this task lasts.
unsigned pace_of(const json& task, unsigned fallback) {
  auto it = task.find("tick_ms");
  // Zero, or a value not held as an unsigned number, counts as no pace at all.
  if (it != task.end() && it->is_number_unsigned() && it->get<unsigned>() > 0) return it->get<unsigned>();
  return fallback;
}

// Of the final statuses, "interrupted" has no event type of its own and goes out as task.status.
std::string event_type_for(const std::string& status) {
  if (status == "completed") return "task.completed";
  if (status == "failed") return "task.failed";
  if (status == "cancelled") return "task.cancelled";
  return "task.status";
}

}  // namespace

bool task_status_is_final(const std::string& status) {
  return status == "completed" || status == "failed" || status == "cancelled" || status == "interrupted";
}

// An entry whose timer is 0 is still live: its step is being played or its script is on hold, and
// follow() keeps streams open for it.
struct TaskRunner::Live {
  std::string user_id;
  guint timer = 0;
};

TaskRunner::TaskRunner(App& app) : app_(app) {}

TaskRunner::~TaskRunner() { stop_all(); }

void TaskRunner::stop_all() {
  for (auto& [id, live] : live_) cancel_timer(live->timer);
  live_.clear();
  // Emptied before the sinks are ended, because their close callbacks look in followers_ and would
  // edit the lists being walked.
  auto all = std::move(followers_);
  followers_.clear();
  for (auto& [id, sinks] : all)
    for (auto& s : sinks) s->end();
}

void TaskRunner::resume() {
  for (auto& [user, task] : app_.store->list_any_user("task")) {
    if (!task_status_is_final(text_of(task, "status"))) schedule(user, text_of(task, "id"));
  }
  refresh_glow();
}

// A delay of 0 means the server's step_ms. A timer already pending wins: a second call neither
// restarts it nor changes its delay.
void TaskRunner::schedule(const std::string& user_id, const std::string& task_id, unsigned delay_ms) {
  auto& live = live_[task_id];
  if (!live) live = std::make_unique<Live>();
  live->user_id = user_id;
  if (live->timer) return;
  live->timer = start_timer(delay_ms ? delay_ms : app_.opts.step_ms, [this, task_id] { advance(task_id); });
}

bool TaskRunner::record_step(const std::string& user_id, json& task, const std::string& status,
                             const std::string& event_type, const std::string& message, const json& payload) {
  const std::string id = text_of(task, "id");
  task["status"] = status;
  task["updated_at"] = now_iso();
  if (task_status_is_final(status)) task["completed_at"] = task["updated_at"];
  if (status == "failed") task["error"] = message;
  json body = payload.is_object() ? payload : json::object();
  body["status"] = status;
  json event = {{"event_type", event_type}, {"message", message}, {"payload", body}, {"created_at", task["updated_at"]}};
  std::optional<long long> event_id;
  {
    // State and event are stored in one transaction, and followers hear of the step only after the
    // commit, so they aren't sent an event that was not stored.
    Store::Tx tx(*app_.store);
    if (!app_.store->put("task", user_id, id, text_of(task, "project_id"), task)) return false;
    event_id = app_.store->add_task_event(id, event);
    if (!event_id || !tx.commit()) return false;
  }
  // The stored id is also the SSE id, the same numbering from which follow() replays.
  event["id"] = *event_id;
  auto it = followers_.find(id);
  if (it != followers_.end()) {
    // Copied first: ending a sink runs its close callback, which edits the follower list.
    auto sinks = it->second;
    // Removed before the sinks are ended, so their close callbacks find no list to edit.
    if (task_status_is_final(status)) followers_.erase(it);
    std::string frame = sse_event(*event_id, "task_event", event);
    for (auto& sink : sinks) {
      sink->write(frame);
      if (task_status_is_final(status)) sink->end();
    }
  }
  after_task_event(app_, user_id, task, event);
  return true;
}

void TaskRunner::notify_finished(const std::string& user_id, const json& task) {
  json n = {{"id", new_id("note")},
            {"kind", "task_done"},
            {"title", "Finished: " + text_of(task, "title")},
            {"body", ""},
            {"read", false},
            {"created_at", now_iso()},
            {"conversation_id", task.value("conversation_id", json(nullptr))},
            {"approval_id", nullptr},
            {"data", json::object()}};
  if (!app_.store->put("notification", user_id, n["id"], "", n))
    std::fprintf(stderr, "task %s: could not store its notification\n", text_of(task, "id").c_str());
}

void TaskRunner::advance(const std::string& task_id) {
  auto lit = live_.find(task_id);
  if (lit == live_.end()) return;
  // The timer has fired; with its old id left here, schedule() would take it for pending and arm
  // nothing.
  lit->second->timer = 0;
  // Copied, since erasing the live entry destroys the original.
  std::string user_id = lit->second->user_id;
  auto task = app_.store->get("task", user_id, task_id);
  if (!task || task_status_is_final(text_of(task, "status"))) {
    live_.erase(lit);
    refresh_glow();
    return;
  }
  const json script = script_of(*task);
  // runner_step is the index of the next entry: in the four-entry plain script, 2 plays the third
  // entry and 3 is stored. Without a usable value the script starts at 0.
  size_t step = (*task)["runner_step"].is_number_unsigned() ? (*task)["runner_step"].get<size_t>() : 0;
  // A script that runs out without a final status stays on its last entry.
  if (step >= script.size()) step = script.size() - 1;
  const json& s = script[step];
  const std::string status = text_of(s, "status");
  if (s.value("hold", false) && (*task).value("runner_step", json(0)) == json(step + 1)) return;  // still holding
  (*task)["runner_step"] = step + 1;
  std::string event_type = text_of(s, "event_type");
  if (event_type.empty()) event_type = event_type_for(status);
  if (!record_step(user_id, *task, status, event_type, text_of(s, "message"), s.value("payload", json::object()))) {
    std::fprintf(stderr, "task %s: could not record a step; trying again\n", task_id.c_str());
  }
  if (task_status_is_final(text_of(task, "status"))) {
    live_.erase(task_id);
    notify_finished(user_id, *task);
  } else if (!s.value("hold", false)) {
    // With a pace of 200 ms, 3 ticks wait 600 ms; 0 ticks count as 1.
    unsigned ticks = s.value("ticks", 1u);
    schedule(user_id, task_id, pace_of(*task, app_.opts.step_ms) * std::max(1u, ticks));
  }
  refresh_glow();
}

std::optional<json> TaskRunner::create(const std::string& user_id, const json& record) {
  // The caller's fields are kept, but id, status, runner_step and both times are overwritten.
  json task = record;
  std::string now = now_iso();
  task["id"] = new_id("task");
  task["status"] = "queued";
  task["runner_step"] = 0;
  task["created_at"] = now;
  task["updated_at"] = now;
  if (text_of(task, "task_kind").empty()) task["task_kind"] = "agent_run";
  if (text_of(task, "title").empty()) task["title"] = "Task";
  // A missing or non-string link becomes null, so later readers find the key present.
  for (const char* k : {"conversation_id", "parent_task_id", "project_id"})
    if (!task.contains(k) || !task[k].is_string()) task[k] = nullptr;
  // Recorded before it is scheduled, so a task that could not be stored gets no live entry or
  // timer.
  if (!record_step(user_id, task, "queued", "task.status", "Queued")) return std::nullopt;
  schedule(user_id, task["id"], pace_of(task, app_.opts.step_ms));
  refresh_glow();
  return task;
}

// Unlike finish(), this stores no notification.
bool TaskRunner::stop(const std::string& user_id, const std::string& task_id) {
  auto task = app_.store->get("task", user_id, task_id);
  if (!task || task_status_is_final(text_of(task, "status"))) return false;
  if (!record_step(user_id, *task, "cancelled", "task.cancelled", "Stopped")) return false;
  // record_step() has already ended the streams; what is left is the pending timer and the live
  // entry.
  forget(task_id);
  refresh_glow();
  return true;
}

bool TaskRunner::finish(const std::string& user_id, const std::string& task_id, const std::string& status,
                        const std::string& message, const json& payload) {
  auto task = app_.store->get("task", user_id, task_id);
  if (!task || task_status_is_final(text_of(task, "status"))) return false;
  if (!record_step(user_id, *task, status, event_type_for(status), message, payload)) return false;
  forget(task_id);
  notify_finished(user_id, *task);
  refresh_glow();
  return true;
}

std::optional<json> TaskRunner::restart(const std::string& user_id, const std::string& task_id,
                                        const std::optional<json>& script) {
  auto task = app_.store->get("task", user_id, task_id);
  // Only a finished task starts again, so a running one isn't set back to its first step.
  if (!task || !task_status_is_final(text_of(task, "status"))) return std::nullopt;
  // Without a new script, the one already in the task is played again.
  if (script) (*task)["script"] = *script;
  (*task)["runner_step"] = 0;
  (*task)["error"] = nullptr;
  (*task)["completed_at"] = nullptr;
  (*task)["created_at"] = now_iso();
  if (!record_step(user_id, *task, "queued", "task.status", "Started again")) return std::nullopt;
  schedule(user_id, task_id, pace_of(*task, app_.opts.step_ms));
  refresh_glow();
  return task;
}

void TaskRunner::stop_computer_use() {
  // The glow's task is the starting choice; a live computer-control task replaces it, the last in
  // id order when there are several.
  std::string id = app_.glow.task_id;
  for (auto& [tid, live] : live_) {
    auto task = app_.store->get("task", live->user_id, tid);
    if (task && text_of(task, "task_kind") == "computer_control") id = tid;
  }
  if (id.empty()) return;
  for (auto& [tid, live] : live_)
    if (tid == id) {
      // Copied because stop() erases this live entry. That also invalidates the loop's iterator,
      // so the return must follow at once.
      std::string user = live->user_id;
      stop(user, id);
      return;
    }
}

void TaskRunner::forget(const std::string& task_id) {
  auto it = live_.find(task_id);
  if (it != live_.end()) {
    cancel_timer(it->second->timer);
    live_.erase(it);
  }
  auto f = followers_.find(task_id);
  if (f != followers_.end()) {
    auto sinks = std::move(f->second);
    // The list leaves the map before its sinks are ended, for the same reason as in stop_all().
    followers_.erase(f);
    for (auto& s : sinks) s->end();
  }
}

void TaskRunner::follow(const std::string& task_id, long long after, std::shared_ptr<Sink> sink) {
  // Replayed before the live check, so a finished task still yields its stored events and then
  // ends the stream.
  for (auto& [id, event] : app_.store->task_events(task_id, after)) {
    event["id"] = id;
    sink->write(sse_event(id, "task_event", event));
  }
  if (live_.find(task_id) == live_.end()) {
    sink->end();
    return;
  }
  auto& list = followers_[task_id];
  list.push_back(sink);
  // A shared_ptr in the sink's own callback would keep the sink alive through itself.
  std::weak_ptr<Sink> weak = sink;
  sink->on_close([this, task_id, weak] {
    auto it = followers_.find(task_id);
    if (it == followers_.end()) return;
    auto s = weak.lock();
    std::erase_if(it->second, [&](const std::shared_ptr<Sink>& x) { return x == s; });
  });
}

void TaskRunner::refresh_glow() {
  if (app_.glow.forced) return;
  // Starts from a blank status, so the glow goes out when no live computer-control task is
  // executing or awaiting approval. If several are, the last in id order is shown.
  GlowStatus g;
  for (auto& [tid, live] : live_) {
    auto task = app_.store->get("task", live->user_id, tid);
    if (!task || text_of(task, "task_kind") != "computer_control") continue;
    const std::string status = text_of(task, "status");
    if (status == "executing" || status == "awaiting_approval") {
      g.active = true;
      g.state = status == "awaiting_approval" ? "waiting" : "running";
      g.task_id = tid;
    }
  }
  app_.glow = g;
}

}  // namespace korvi_api
