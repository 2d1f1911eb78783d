/*
 * Translates between the chat's own turns, tools and models and the JSON of the two wire forms.
 * Going out, request_body turns an AiAsk into one streamed request by way of add_turn and
 * tools_json. Coming back, AiStreamReader::feed cuts the bytes into lines, line gathers the data
 * lines of an event, and read interprets the finished payload. Tool calls arrive in fragments, so
 * read passes them to take_call_piece, which builds them up in calls_ until calls() hands them
 * over. A reader keeps this state for its whole life, so each reply needs a new one.
 */
#include "conversation/ai/ai_protocol.hpp"

namespace korvi_api::handlers {

namespace {
// Limit on the argument text kept for one call. Text cut here usually no longer parses, so calls()
// then hands the tool an empty object.
constexpr size_t kMostArguments = 256 * 1024;
}

// Calls and results are written only when there are some; turn_from reads a missing list as an
// empty one, so a turn survives the round trip.
json turn_json(const AiTurn& t) {
  json j = {{"role", t.role}, {"content", t.content}};
  if (!t.calls.empty()) {
    j["calls"] = json::array();
    for (const auto& c : t.calls) j["calls"].push_back({{"id", c.id}, {"name", c.name}, {"arguments", c.arguments}});
  }
  if (!t.results.empty()) {
    j["results"] = json::array();
    for (const auto& r : t.results)
      j["results"].push_back({{"call_id", r.call_id}, {"content", r.content}, {"is_error", r.is_error}});
  }
  return j;
}

// Needs an object, as do the entries of its lists: value() throws on other kinds of JSON. Missing
// lists, arguments and is_error take their defaults.
AiTurn turn_from(const json& j) {
  AiTurn t{text_of(j, "role"), text_of(j, "content"), {}, {}};
  for (const auto& c : j.value("calls", json::array()))
    t.calls.push_back({text_of(c, "id"), text_of(c, "name"), c.value("arguments", json::object())});
  for (const auto& r : j.value("results", json::array()))
    t.results.push_back({text_of(r, "call_id"), text_of(r, "content"), r.value("is_error", false)});
  return t;
}

namespace {

// One turn in the wire's own form; a tool turn of chat completions is a message per result.
void add_turn(AiWire wire, const AiTurn& t, json& messages) {
  if (wire == AiWire::anthropic_messages) {
    // The Messages API has no "tool" role: all results of a round go back as blocks of a single
    // user message, each tied to its call by tool_use_id.
    if (t.role == "tool") {
      json blocks = json::array();
      for (const auto& r : t.results)
        blocks.push_back({{"type", "tool_result"}, {"tool_use_id", r.call_id}, {"content", r.content}, {"is_error", r.is_error}});
      messages.push_back({{"role", "user"}, {"content", blocks}});
    } else if (!t.calls.empty()) {
      json blocks = json::array();
      // The API refuses empty text blocks, so a turn that only called tools carries none.
      if (!t.content.empty()) blocks.push_back({{"type", "text"}, {"text", t.content}});
      for (const auto& c : t.calls) blocks.push_back({{"type", "tool_use"}, {"id", c.id}, {"name", c.name}, {"input", c.arguments}});
      messages.push_back({{"role", "assistant"}, {"content", blocks}});
    } else {
      messages.push_back({{"role", t.role}, {"content", t.content}});
    }
    return;
  }
  if (t.role == "tool") {
    // This wire form has no error flag for a result, so the text itself says it: a failed "not
    // found" goes out as "Error: not found".
    for (const auto& r : t.results)
      messages.push_back({{"role", "tool"}, {"tool_call_id", r.call_id}, {"content", r.is_error ? "Error: " + r.content : r.content}});
  } else if (!t.calls.empty()) {
    json calls = json::array();
    // Arguments travel here as a string holding JSON, not as nested JSON, hence dump(); the
    // Anthropic branch passes the object itself.
    for (const auto& c : t.calls)
      calls.push_back({{"id", c.id}, {"type", "function"}, {"function", {{"name", c.name}, {"arguments", c.arguments.dump()}}}});
    messages.push_back({{"role", "assistant"}, {"content", t.content.empty() ? json(nullptr) : json(t.content)}, {"tool_calls", calls}});
  } else {
    messages.push_back({{"role", t.role}, {"content", t.content}});
  }
}

json tools_json(AiWire wire, const std::vector<AiToolDef>& tools) {
  json out = json::array();
  for (const auto& t : tools) {
    // Both forms expect an object schema. A tool without one, such as a stored definition read
    // back with null, is described as taking no named properties.
    json schema = t.schema.is_object() ? t.schema : json{{"type", "object"}, {"properties", json::object()}};
    if (wire == AiWire::anthropic_messages)
      out.push_back({{"name", t.name}, {"description", t.description}, {"input_schema", schema}});
    else
      out.push_back({{"type", "function"}, {"function", {{"name", t.name}, {"description", t.description}, {"parameters", schema}}}});
  }
  return out;
}

}  // namespace

json request_body(AiWire wire, const AiAsk& ask) {
  json messages = json::array();
  // The standing instructions are the first message here, but a top-level "system" field in the
  // Messages API, which takes no system role at the start of its messages.
  if (wire == AiWire::chat_completions && !ask.system.empty())
    messages.push_back({{"role", "system"}, {"content", ask.system}});
  for (const auto& t : ask.turns) add_turn(wire, t, messages);
  json body = {{"model", ask.model}, {"messages", messages}, {"stream", true}};
  if (wire == AiWire::anthropic_messages) {
    // The Messages API requires this field under this name, so cap_field counts only for chat
    // completions.
    body["max_tokens"] = ask.max_tokens;
    if (!ask.system.empty()) body["system"] = ask.system;
  } else {
    body[ask.cap_field] = ask.max_tokens;
  }
  if (!ask.tools.empty()) body["tools"] = tools_json(wire, ask.tools);
  return body;
}

// Chunks may break anywhere, even inside a character, so only whole lines are read and the tail
// waits in pending_. With chat completions, "data: [DO" returns nothing; a following "NE]\n\n"
// completes the line and its blank line, and one end event comes back.
std::vector<AiEvent> AiStreamReader::feed(std::string_view bytes) {
  std::vector<AiEvent> out;
  pending_.append(bytes);
  size_t start = 0;
  for (size_t nl; (nl = pending_.find('\n', start)) != std::string::npos; start = nl + 1) {
    std::string text = pending_.substr(start, nl - start);
    if (!text.empty() && text.back() == '\r') text.pop_back();
    line(std::move(text), out);
  }
  pending_.erase(0, start);
  return out;
}

void AiStreamReader::line(std::string text, std::vector<AiEvent>& out) {
  if (text.empty()) {
    // A blank line ends the event.
    if (has_data_) out.push_back(read(data_));
    data_.clear();
    has_data_ = false;
    return;
  }
  if (text.rfind("data:", 0) != 0) return;  // event names, ids, comments: the payload says it all
  std::string value = text.substr(5);
  // Server-sent events allow one optional space after the colon; further spaces belong to the
  // value.
  if (!value.empty() && value.front() == ' ') value.erase(0, 1);
  // Several data lines of one event form a single payload joined by newlines. has_data_, not an
  // empty data_, tells whether a line came before, since a data line may be empty.
  if (has_data_) data_ += '\n';
  data_ += value;
  has_data_ = true;
}

// Merges one fragment into the call at its index. The id and name usually come once, at the start,
// so an empty one never overwrites what is known. String arguments are appended: `{"q":` and then
// `"x"}` make `{"q":"x"}`.
void AiStreamReader::take_call_piece(const json& piece, size_t index) {
  if (index >= 128) return;  // no reply asks for that many tools at once
  // Indexes may skip: a first piece at index 2 also creates slots 0 and 1, which stay nameless
  // unless filled later.
  if (calls_.size() <= index) calls_.resize(index + 1);
  PartialCall& c = calls_[index];
  if (!text_of(piece, "id").empty()) c.id = text_of(piece, "id");
  if (!text_of(piece, "name").empty()) c.name = text_of(piece, "name");
  auto args = piece.find("arguments");
  if (args != piece.end() && args->is_string()) c.arguments += args->get<std::string>();
  if (args != piece.end() && args->is_object()) c.arguments = args->dump();  // some servers send it whole
  if (c.arguments.size() > kMostArguments) c.arguments.resize(kMostArguments);
}

// Leaves out slots that never got a name. A call without an id gets one from its slot, "call_2"
// for index 2, so that its result can still refer to it.
std::vector<AiToolCall> AiStreamReader::calls() const {
  std::vector<AiToolCall> out;
  for (size_t i = 0; i < calls_.size(); ++i) {
    const PartialCall& c = calls_[i];
    if (c.name.empty()) continue;
    json args = c.arguments.empty() ? json::object() : json::parse(c.arguments, nullptr, false);
    // Arguments that aren't an object go to the tool as none; the tool says what it missed.
    if (!args.is_object()) args = json::object();
    out.push_back({c.id.empty() ? "call_" + std::to_string(i) : c.id, c.name, args});
  }
  return out;
}

AiEvent AiStreamReader::read(const std::string& data) {
  AiEvent e;
  // This marker isn't JSON, so it is checked before parsing. A stream that sent a finish_reason
  // first yields a second end event here.
  if (wire_ == AiWire::chat_completions && data == "[DONE]") {
    e.end = true;
    return e;
  }
  json j = json::parse(data, nullptr, false);
  // A payload that doesn't parse, or isn't an object, becomes an event with no text, end or error,
  // and the stream goes on.
  if (!j.is_object()) return e;
  if (j.contains("error")) {
    e.error = service_error_message(data);
    // An error counts only when its text isn't empty, so a failure without a message still needs a
    // word.
    if (e.error.empty()) e.error = "error";
    return e;
  }
  if (wire_ == AiWire::anthropic_messages) {
    std::string type = text_of(j, "type");
    size_t index = j.contains("index") && j["index"].is_number_unsigned() ? j["index"].get<size_t>() : 0;
    json block = j.value("content_block", json::object());
    // The index counts all content blocks, text included: with text at 0 and a tool at 1, slot 0
    // stays nameless and calls() skips it. The start gives the id and name; the arguments follow
    // as input_json_delta pieces.
    if (type == "content_block_start" && block.is_object() && text_of(block, "type") == "tool_use")
      take_call_piece(block.is_object() ? json{{"id", block["id"]}, {"name", block["name"]}} : json::object(), index);
    json delta = j.value("delta", json::object());
    if (type == "content_block_delta" && delta.is_object()) {
      if (text_of(delta, "type") == "input_json_delta")
        take_call_piece({{"arguments", text_of(delta, "partial_json")}}, index);
      else
        e.text = text_of(delta, "text");
    }
    if (type == "message_stop") e.end = true;
    return e;
  }
  auto choices = j.find("choices");
  // Some chunks carry no choice, such as a closing one with token usage; they mean nothing for the
  // reply.
  if (choices == j.end() || !choices->is_array() || choices->empty()) return e;
  const json& first = (*choices)[0];
  json delta = first.value("delta", json::object());
  if (!delta.is_object()) return e;
  e.text = text_of(delta, "content");
  auto calls = delta.find("tool_calls");
  if (calls != delta.end() && calls->is_array())
    for (const auto& c : *calls) {
      if (!c.is_object()) continue;
      size_t index = c.contains("index") && c["index"].is_number_unsigned() ? c["index"].get<size_t>() : 0;
      json piece = c.value("function", json::object());
      if (!piece.is_object()) piece = json::object();
      // The id stands beside "function", not inside it, so it is moved in to give take_call_piece
      // one flat piece for both wire forms.
      piece["id"] = c.value("id", json(""));
      take_call_piece(piece, index);
    }
  // Some servers close the stream after the finishing chunk without sending [DONE].
  e.end = !text_of(first, "finish_reason").empty();
  return e;
}

// Keeps the service's order, which matters where the first model is taken as the default. Entries
// without an id, or with one over 200 bytes, are dropped.
std::vector<AiModel> read_models(const json& reply, bool chat_only) {
  std::vector<AiModel> out;
  auto data = reply.is_object() ? reply.find("data") : reply.end();
  if (!reply.is_object() || data == reply.end() || !data->is_array()) return out;
  for (const auto& m : *data) {
    std::string id = text_of(m, "id");
    if (id.empty() || id.size() > 200) continue;
    if (chat_only) {
      bool other = false;
      // Matches anywhere in the id and is case-sensitive: "gpt-4o-audio-preview" goes because of
      // "audio", while "gpt-4o" stays.
      for (const char* word : {"embedding", "tts", "whisper", "dall-e", "moderation", "davinci", "babbage", "audio",
                               "realtime", "transcribe", "image", "search", "computer-use", "codex", "sora"})
        if (id.find(word) != std::string::npos) other = true;
      if (other) continue;
    }
    std::string name = text_of(m, "display_name");
    out.push_back({id, name.empty() ? id : cut_text(name, 120)});
  }
  return out;
}

// Empty when the body isn't a JSON object or holds no message, so callers need their own wording.
// An "error" object is final: a "message" beside it isn't consulted.
std::string service_error_message(const std::string& body) {
  json j = json::parse(body, nullptr, false);
  if (!j.is_object()) return {};
  auto err = j.find("error");
  if (err != j.end() && err->is_string()) return err->get<std::string>();
  if (err != j.end() && err->is_object()) return text_of(*err, "message");
  return text_of(j, "message");
}

}  // namespace korvi_api::handlers
