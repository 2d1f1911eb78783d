#pragma once
// One reply of the user's AI service and the tools it calls: the reply streams into chat events;
// read-only and always-allowed tools run when the service asks and their answers go back to it in
// a new round, at most a few rounds a reply; a tool that waits for the user's OK ends the reply
// with an approval card, and the approval keeps what is needed to go on once the user decides.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app.hpp"
#include "conversation/ai/ai_client.hpp"
#include "conversation/ai/ai_tools.hpp"

namespace korvi_api::handlers {

struct RunSetup {
  AiService service;
  AiAsk ask;  // with the definitions of `tools`
  json route;
  std::string user, conversation;
  std::vector<OfferedTool> tools;
};

// Starts the reply; `emit` gets the chat events of ServiceReply::start. Returns what stops it.
std::function<void()> start_run(App& app, const RunSetup& setup, std::function<void(const json&)> emit);

// The user's service of that provider (anthropic, openai, xai or local), when one is set up.
std::optional<AiService> service_named(App& app, const std::string& user, const std::string& provider);

}  // namespace korvi_api::handlers
