#pragma once
// The runs the stand-in plays without an AI service, started by a chat reply (or by test control):
// each is stored and working when its card reaches the page.
#include <optional>
#include <string>

#include "app.hpp"

namespace korvi_api::handlers {

struct AgentRunAsk {
  std::string title = "Put together the quarterly summary";
  int files = 3;      // 1 to 4 file tasks
  bool fail = false;  // the last file task fails
  bool hold = false;  // the run waits at its last step until stopped
  unsigned tick_ms = 0;
  std::string message_id;  // the reply that carries its cards, when known
};

// An agent run with its file tasks in `chat`: answers {run_id, task_ids, set_id, cards, stop_path},
// or none when it could not be stored. The chat shows it as working until it ends.
std::optional<json> start_agent_run(App& app, const std::string& user, const json& chat, const AgentRunAsk& ask);

// A browser task waiting for the user's Start in `conversation`: answers its `browser_plan` card,
// or none when it could not be stored.
std::optional<json> start_browser_plan(App& app, const std::string& user, const std::string& conversation,
                                       const std::string& title, const std::string& host,
                                       const std::string& message_id);

}  // namespace korvi_api::handlers
