#pragma once
// The task runner: moves each task through its states on a timer, records one task event per
// step and pushes it to open task streams. Tasks left unfinished by a killed backend carry on
// from their stored state at the next start. Main context only.
//
// A task record may carry its own `script`: a list of steps {status, message, event_type,
// payload, ticks, hold}. `ticks` is how many paces (the task's `tick_ms`, else the runner's) pass
// before the next step; a `hold` step waits there until someone finishes or stops the task.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app.hpp"

namespace korvi_api {

bool task_status_is_final(const std::string& status);

// Agent work follows every task event right after it is stored and sent to the task's streams
// (files made, batches ended, runs stopped); defined with the agent work handlers.
void after_task_event(App& app, const std::string& user_id, const json& task, const json& event);

class TaskRunner {
 public:
  explicit TaskRunner(App& app);
  ~TaskRunner();
  TaskRunner(const TaskRunner&) = delete;
  TaskRunner& operator=(const TaskRunner&) = delete;

  void resume();
  // Stores a new task built from the caller's record and starts it; null when the store failed.
  std::optional<json> create(const std::string& user_id, const json& record);
  // Cancels a running task; false when it is unknown or already finished.
  bool stop(const std::string& user_id, const std::string& task_id);
  // Ends a running task in a final status with one last event; false when it already ended.
  bool finish(const std::string& user_id, const std::string& task_id, const std::string& status,
              const std::string& message, const json& payload = json::object());
  // Runs a finished task again from its first step, with `script` when given.
  std::optional<json> restart(const std::string& user_id, const std::string& task_id,
                              const std::optional<json>& script = std::nullopt);
  // Cancels the running computer-control task, if any (the glow's Stop).
  void stop_computer_use();
  // Replays the events after `after`, then follows the task until it finishes.
  void follow(const std::string& task_id, long long after, std::shared_ptr<Sink> sink);
  void forget(const std::string& task_id);
  void stop_all();

 private:
  struct Live;
  void schedule(const std::string& user_id, const std::string& task_id, unsigned delay_ms = 0);
  void advance(const std::string& task_id);
  bool record_step(const std::string& user_id, json& task, const std::string& status, const std::string& event_type,
                   const std::string& message, const json& payload = json::object());
  void refresh_glow();
  void notify_finished(const std::string& user_id, const json& task);
  App& app_;
  std::map<std::string, std::unique_ptr<Live>> live_;
  std::map<std::string, std::vector<std::shared_ptr<Sink>>> followers_;
};

}  // namespace korvi_api
