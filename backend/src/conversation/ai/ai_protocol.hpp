#pragma once
// The two wire forms an AI service speaks: OpenAI-compatible chat completions (OpenAI, xAI and
// model servers on this computer) and Anthropic's Messages API. Building a streamed request,
// reading its server-sent events and reading a model list; nothing here touches the network.
#include <string>
#include <string_view>
#include <vector>

#include "http.hpp"

namespace korvi_api::handlers {

enum class AiWire { chat_completions, anthropic_messages };

// A tool the service asked for, with its arguments (an object).
struct AiToolCall {
  std::string id, name;
  json arguments = json::object();
};
struct AiToolResult {
  std::string call_id;
  std::string content;
  bool is_error = false;
};

struct AiTurn {
  std::string role;  // "user", "assistant", or "tool" (the results of the assistant's calls)
  std::string content;
  std::vector<AiToolCall> calls;      // an assistant turn that asked for tools
  std::vector<AiToolResult> results;  // a tool turn
};
json turn_json(const AiTurn& turn);
AiTurn turn_from(const json& j);

// A tool offered to the service: a name it may call (letters, digits, "_" and "-"), what the tool
// does, and the JSON schema of its arguments.
struct AiToolDef {
  std::string name, description;
  json schema;
};

// One question to a service: the model, the standing instructions and the chat so far, ending
// with the user's new message.
struct AiAsk {
  std::string model;
  std::string system;
  std::vector<AiTurn> turns;
  int max_tokens = 1600;
  // The name of the field that caps the reply: OpenAI's own service wants
  // "max_completion_tokens", other chat-completions servers "max_tokens".
  std::string cap_field = "max_tokens";
  // Offered only when there are any.
  std::vector<AiToolDef> tools;
};

json request_body(AiWire wire, const AiAsk& ask);

// What one event of a streamed reply means.
struct AiEvent {
  std::string text;   // a piece of the reply (may be empty)
  bool end = false;   // the reply is complete
  std::string error;  // the service reported a failure inside the stream
};

// Splits a streamed body into server-sent events and reads each; bytes go in as they arrive.
class AiStreamReader {
 public:
  explicit AiStreamReader(AiWire wire) : wire_(wire) {}
  std::vector<AiEvent> feed(std::string_view bytes);
  // The tools the reply asked for, whole once the reply has ended.
  std::vector<AiToolCall> calls() const;

 private:
  struct PartialCall {
    std::string id, name, arguments;
  };
  void line(std::string text, std::vector<AiEvent>& out);
  AiEvent read(const std::string& data);
  void take_call_piece(const json& piece, size_t index);
  AiWire wire_;
  std::string pending_;  // an incomplete line
  std::string data_;     // the data lines of the event being read
  bool has_data_ = false;
  std::vector<PartialCall> calls_;  // by the stream's index of each call
};

struct AiModel {
  std::string id, name;
};
// The models of a GET /v1/models reply ({data: [{id, display_name?}]}); for OpenAI's own list only
// the ones that chat (not embeddings, speech, pictures or moderation).
std::vector<AiModel> read_models(const json& reply, bool chat_only);

// The message inside a service's error body ({error: {message}} or {error: "..."} or {message}).
std::string service_error_message(const std::string& body);

}  // namespace korvi_api::handlers
