#pragma once
// The user's own AI service: a key saved for Anthropic, OpenAI or xAI, or a model server on this
// computer named by its address. Which one answers a chat, with which model, and what it is told.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app.hpp"

namespace korvi_api::handlers {

// A chat reply the user's service will give.
struct ServiceReply {
  std::string provider;
  json route;  // kept with the reply: who answered, with which model, and who chose it
  // Starts the reply. `emit` gets chat events in order: "holding", then "delta"s, then "part_end",
  // "_route" (the final route) and "_done"; or an "error" instead of the end; "_close" last.
  // Returns what stops it; nothing is emitted after a stop.
  std::function<std::function<void()>(std::function<void(const json&)> emit)> start;
};

// None when the user has no service (the built-in reply answers then). `body` is the chat post;
// `left_out` are stored messages the history must not carry (replies a retry replaces).
std::optional<ServiceReply> service_reply(App& app, const std::string& user, const std::string& conversation,
                                          const json& body, const std::vector<std::string>& left_out);

// The user's answer to an approval a tool call of a reply waits on (one holding "resume"). Approved:
// the tool is called, the service goes on with its answer, and what it says is kept as a new reply
// of the chat before the decision is answered. Refused: the work ends where it was.
Reply decide_tool_call(App& app, const std::string& user, json approval, bool approved);

// Tries the key saved for an AI service (anthropic, openai or xai) by asking the service for its
// models with it. `then` runs once on the main loop with whether the service took the key and a
// sentence saying what it answered.
void check_ai_key(App& app, const std::string& user, const std::string& provider,
                  std::function<void(bool ok, const std::string& detail)> then);

// The address of the user's model server on this computer, when one is set.
std::optional<std::string> model_server_of(App& app, const std::string& user);

}  // namespace korvi_api::handlers
