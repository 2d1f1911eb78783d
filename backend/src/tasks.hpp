#pragma once
// The task runner: moves each task through its states on a timer, records one task event per
// step and pushes it to open task streams. Tasks left unfinished by a killed backend carry on
// from their stored state at the next start. Main context only.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app.hpp"

namespace korvi_api {

bool task_status_is_final(const std::string& status);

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
  // Cancels the running computer-control task, if any (the glow's Stop).
  void stop_computer_use();
  // Replays the events after `after`, then follows the task until it finishes.
  void follow(const std::string& task_id, long long after, std::shared_ptr<Sink> sink);
  void forget(const std::string& task_id);
  void stop_all();

 private:
  struct Live;
  void schedule(const std::string& user_id, const std::string& task_id);
  void advance(const std::string& task_id);
  bool record_step(const std::string& user_id, json& task, const std::string& status, const std::string& event_type,
                   const std::string& message);
  void refresh_glow();
  void notify_finished(const std::string& user_id, const json& task);
  App& app_;
  std::map<std::string, std::unique_ptr<Live>> live_;
  std::map<std::string, std::vector<std::shared_ptr<Sink>>> followers_;
};

}  // namespace korvi_api
