// Tasks: the dashboard, the list, creation, stopping, deletion, and the task event stream.
#include "work/tasks.hpp"

#include "agent/agent_work.hpp"
#include "handlers/common.hpp"
#include "handlers/index.hpp"

namespace korvi_api::handlers {

namespace {

// An empty project_id counts as absent, so both mean no filter rather than a search for a project
// with an empty id.
std::optional<std::string> project_filter(const Request& req) {
  auto p = req.query_one("project_id");
  if (!p || p->empty()) return std::nullopt;
  return p;
}

// Takes its own copy, so erasing the runner's step leaves the caller's task as it was. Handlers
// here pass a task through this before it goes into a reply.
json public_task(json t) {
  t.erase("runner_step");
  return t;
}

// Deletes a stored task and its events; running tasks are stopped first only when asked.
std::optional<std::string> remove_task(App& app, const std::string& user, const std::string& id, bool stop) {
  // The returned text doubles as a code: none means deleted, and both delete handlers match "not
  // found" or the "running:" prefix, so those words can't change on one side alone.
  auto task = app.store->get("task", user, id);
  if (!task) return "not found";
  if (!task_status_is_final(text_of(task, "status"))) {
    if (!stop) return "running: the task is still running";
    stop_task_and_parts(app, user, id);
  }
  app.runner->forget(id);
  Store::Tx tx(*app.store);
  // The task and its events go in one transaction. The first failure skips the commit, and its
  // text matches neither code above, so delete_task reports it as a store failure.
  if (!app.store->remove("task", user, id) || !app.store->remove_task_events(id) || !tx.commit())
    return "could not be deleted";
  // What the task made and the tasks it started go with it.
  for (const auto& part : parts_of(app, user, id)) remove_task(app, user, text_of(part, "id"), true);
  // Reached only after the commit, so a delete the store refused leaves the task's files in place.
  remove_task_files(app, user, id);
  return std::nullopt;
}

}  // namespace

KORVI_HANDLER(dashboard)(App& app, Request& req) {
  const std::string& user = uid(req);
  auto filter = project_filter(req);
  json tasks = json::array();
  int total = 0;
  for (auto& t : app.store->list("task", user, filter, true)) {
    ++total;
    // The list stops at 50 but the count goes on: with 120 tasks the reply holds 50 of them and a
    // task_total of 120.
    if (tasks.size() < 50) tasks.push_back(public_task(t));
  }
  return ok_json({{"tasks", tasks},
                  {"pending_approvals", pending_approvals(app, user, filter)},
                  {"memory_candidates", json::array()},
                  {"skill_candidates", skill_candidates(app, user, filter)},
                  {"task_total", total}});
}

KORVI_HANDLER(list_tasks)(App& app, Request& req) {
  int limit = 50;
  if (auto l = req.query_one("limit")) {
    char* end = nullptr;
    long n = std::strtol(l->c_str(), &end, 10);
    // The whole text must be a number in range: "20" passes, while "20x", "0" and "501" are
    // refused. A number too large for long is clamped by strtol and fails the upper bound too.
    if (l->empty() || *end || n < 1 || n > 500)
      return invalid_reply({{json::array({"query", "limit"}), "Input should be a number from 1 to 500"}});
    limit = static_cast<int>(n);
  }
  json out = json::array();
  for (auto& t : app.store->list("task", uid(req), project_filter(req), true, limit)) out.push_back(public_task(t));
  return ok_json(out);
}

KORVI_HANDLER(create_task)(App& app, Request& req) {
  KORVI_BODY(body, req);
  FieldCheck check(body);
  auto title = check.str("title");
  auto kind = check.str("task_kind");
  auto conv = check.str("conversation_id");
  auto project = check.str("project_id");
  // Called for its check alone; the instruction itself reaches the runner inside body.
  check.str("instruction");
  // Looping over pointers lets the address tell which field to blame. A field that wasn't sent is
  // skipped, and a malformed id is refused before the store is asked for it.
  for (const auto* id : {&conv, &project})
    if (*id && !valid_id(**id)) check.fail(id == &conv ? "conversation_id" : "project_id", "Not a valid id");
  if (!check.ok()) return check.reply();
  if (conv && !app.store->get("conversation", uid(req), *conv))
    return error_reply(404, "That conversation doesn't exist");
  if (project && !find_project(app, uid(req), *project)) return error_reply(404, "That project doesn't exist");
  auto task = app.runner->create(uid(req), body);
  if (!task) return store_failed();
  return ok_json(public_task(*task), 201);
}

KORVI_HANDLER(task_events)(App& app, Request& req) {
  // The events are read by task id alone, so this lookup under the user's id is what keeps one
  // user from reading another's events.
  if (!app.store->get("task", uid(req), req.param("task"))) return error_reply(404, "That task doesn't exist");
  json out = json::array();
  for (auto& [id, e] : app.store->task_events(req.param("task"), 0)) {
    e["id"] = id;
    out.push_back(e);
  }
  return ok_json(out);
}

KORVI_HANDLER(stop_task)(App& app, Request& req) {
  auto task = app.store->get("task", uid(req), req.param("task"));
  if (!task) return error_reply(404, "That task doesn't exist");
  bool stopped = stop_task_and_parts(app, uid(req), req.param("task"));
  // Read again because stopping can change the task. If it is gone by now, the copy read before
  // the stop is sent instead.
  auto now = app.store->get("task", uid(req), req.param("task"));
  return ok_json({{"stopped", stopped}, {"task", public_task(now ? *now : *task)}});
}

KORVI_HANDLER(delete_task)(App& app, Request& req) {
  // Only the exact text "true" asks for a stop; "1" or a missing value leaves a running task alone
  // and ends in the 409 below.
  bool stop = req.query_one("stop") == std::optional<std::string>("true");
  auto problem = remove_task(app, uid(req), req.param("task"), stop);
  if (!problem) return no_content();
  if (*problem == "not found") return error_reply(404, "That task doesn't exist");
  if (problem->rfind("running:", 0) == 0) return error_reply(409, *problem);
  return store_failed();
}

KORVI_HANDLER(bulk_delete_tasks)(App& app, Request& req) {
  KORVI_BODY(body, req);
  std::vector<std::string> ids;
  if (auto bad = read_id_list(body, "ids", true, ids)) return *bad;
  FieldCheck check(body);
  auto stop = check.boolean("stop");
  if (!check.ok()) return check.reply();
  int deleted = 0, skipped = 0;
  json failed = json::array();
  for (const auto& id : ids) {
    auto task = app.store->get("task", uid(req), id);
    // Read before the removal, because a failed entry needs the title. An unknown id ends up in
    // failed with an empty title.
    std::string title = task ? text_of(task, "title") : "";
    // Each id is removed on its own, so one failure doesn't undo the others. Without stop, one
    // finished, one running and one unknown id give deleted 1, skipped_running 1 and one failed
    // entry.
    auto problem = remove_task(app, uid(req), id, stop.value_or(false));
    if (!problem)
      ++deleted;
    else if (problem->rfind("running:", 0) == 0)
      ++skipped;
    else
      failed.push_back({{"title", title}, {"reason", *problem}});
  }
  return ok_json({{"deleted", deleted}, {"skipped_running", skipped}, {"failed", failed}});
}

KORVI_HANDLER(task_stream)(App& app, Request& req) {
  const std::string id = req.param("task");
  if (!app.store->get("task", uid(req), id)) return error_reply(404, "That task doesn't exist");
  long long after = 0;
  std::string last = req.header("last-event-id");
  if (!last.empty()) {
    char* end = nullptr;
    long long n = std::strtoll(last.c_str(), &end, 10);
    // A browser's event source sends this header when it reconnects: "42" resumes after event 42.
    // Text that isn't a positive number is ignored, and the stream starts from 0.
    if (*end == '\0' && n > 0) after = n;
  }
  Reply r;
  r.content_type = "text/event-stream";
  App* a = &app;
  // The stream can start after this handler has returned, so the id and position are copied in and
  // nothing of the request is held.
  r.stream = [a, id, after](std::shared_ptr<Sink> sink) { a->runner->follow(id, after, sink); };
  return r;
}

}  // namespace korvi_api::handlers
