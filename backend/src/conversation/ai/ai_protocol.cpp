#include "conversation/ai/ai_protocol.hpp"

namespace korvi_api::handlers {

json request_body(AiWire wire, const AiAsk& ask) {
  json messages = json::array();
  if (wire == AiWire::chat_completions && !ask.system.empty())
    messages.push_back({{"role", "system"}, {"content", ask.system}});
  for (const auto& t : ask.turns) messages.push_back({{"role", t.role}, {"content", t.content}});
  json body = {{"model", ask.model}, {"messages", messages}, {"stream", true}};
  if (wire == AiWire::anthropic_messages) {
    body["max_tokens"] = ask.max_tokens;
    if (!ask.system.empty()) body["system"] = ask.system;
  } else {
    body[ask.cap_field] = ask.max_tokens;
  }
  if (!ask.tools.is_null()) body["tools"] = ask.tools;
  return body;
}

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
  if (!value.empty() && value.front() == ' ') value.erase(0, 1);
  if (has_data_) data_ += '\n';
  data_ += value;
  has_data_ = true;
}

AiEvent AiStreamReader::read(const std::string& data) const {
  AiEvent e;
  if (wire_ == AiWire::chat_completions && data == "[DONE]") {
    e.end = true;
    return e;
  }
  json j = json::parse(data, nullptr, false);
  if (!j.is_object()) return e;
  if (j.contains("error")) {
    e.error = service_error_message(data);
    if (e.error.empty()) e.error = "error";
    return e;
  }
  if (wire_ == AiWire::anthropic_messages) {
    std::string type = text_of(j, "type");
    if (type == "content_block_delta") e.text = text_of(j.value("delta", json::object()), "text");
    if (type == "message_stop") e.end = true;
    return e;
  }
  auto choices = j.find("choices");
  if (choices == j.end() || !choices->is_array() || choices->empty()) return e;
  const json& first = (*choices)[0];
  e.text = text_of(first.value("delta", json::object()), "content");
  // Some servers close the stream after the finishing chunk without sending [DONE].
  e.end = !text_of(first, "finish_reason").empty();
  return e;
}

std::vector<AiModel> read_models(const json& reply, bool chat_only) {
  std::vector<AiModel> out;
  auto data = reply.is_object() ? reply.find("data") : reply.end();
  if (!reply.is_object() || data == reply.end() || !data->is_array()) return out;
  for (const auto& m : *data) {
    std::string id = text_of(m, "id");
    if (id.empty() || id.size() > 200) continue;
    if (chat_only) {
      bool other = false;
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

std::string service_error_message(const std::string& body) {
  json j = json::parse(body, nullptr, false);
  if (!j.is_object()) return {};
  auto err = j.find("error");
  if (err != j.end() && err->is_string()) return err->get<std::string>();
  if (err != j.end() && err->is_object()) return text_of(*err, "message");
  return text_of(j, "message");
}

}  // namespace korvi_api::handlers
