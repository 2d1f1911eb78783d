#pragma once
// Calls to an AI service over libsoup on the server's main loop: a streamed reply and the model
// list. Every callback runs on that loop, and a call that was stopped calls nothing more. Keys go
// only into the request's headers: never into a log line or a text handed back.
#include <functional>
#include <string>
#include <vector>

#include "app.hpp"
#include "conversation/ai/ai_protocol.hpp"

namespace korvi_api::handlers {

struct AiService {
  std::string provider;  // anthropic, openai, xai, or local for a model server on this computer
  std::string name;      // how texts name it: "Anthropic", "The model server at http://127.0.0.1:11434"
  std::string base;      // scheme://host[:port]; the API's paths (/v1/...) follow it
  std::string key;       // empty for a model server on this computer
  AiWire wire = AiWire::chat_completions;
  bool local = false;
};

struct AiFailure {
  std::string detail;
  bool retryable = true;
  int status = 0;  // the service's failure status, when it answered with one
};

// Stops a call; safe to call after it ended, and more than once.
using AiStop = std::function<void()>;

// Exactly one of `done` and `failed` ends a reply that was not stopped; `done` gets the tools the
// reply asked for (none when it answered in words only).
struct AiReplyEvents {
  std::function<void(const std::string&)> text;
  std::function<void(std::vector<AiToolCall>)> done;
  std::function<void(const AiFailure&)> failed;
};
AiStop stream_reply(App& app, const AiService& service, const AiAsk& ask, AiReplyEvents events);

// The service's models (nullptr on failure). A list fetched in the last minute is reused unless
// `fresh`.
using ModelsThen = std::function<void(const std::vector<AiModel>* models, const AiFailure& failure)>;
void list_models(App& app, const AiService& service, bool fresh, ModelsThen then);

// What the user reads when a service answers with a failure status. `model` names the model asked
// for (a 404 usually means the service does not offer it).
AiFailure failure_for_status(const AiService& service, int status, const std::string& body, const std::string& model);

}  // namespace korvi_api::handlers
