#pragma once
// What the stand-in plays for a message when no AI service answers it: the scripted run the user's
// words ask for, picked by a few plain keyword rules and told plainly as a demonstration, or none
// (the built-in reply answers then).
#include <optional>
#include <string>
#include <vector>

#include "conversation/chat_script.hpp"

namespace korvi_api::handlers {

// The run the words ask for: "schedule", "research", "scan", "browser", "picture", "video",
// "agent", or "" for none. Agent mode asks for an agent run unless the words ask for another.
std::string demo_kind(const std::string& message, bool agent_mode);

struct DemoAsk {
  std::string user;
  json conversation;  // the stored chat
  std::string message;
  std::string reply_id;         // the id the reply is stored under
  std::string research_choice;  // "thorough" or "quick" when the user answered a research estimate
  unsigned step_ms = 400;
};

// The steps of the demonstration for `ask`, with whatever it starts already stored, or none.
std::optional<std::vector<Step>> demo_script(App& app, const DemoAsk& ask);

}  // namespace korvi_api::handlers
