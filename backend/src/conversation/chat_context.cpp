// How much of a chat's memory its messages use, and summarizing the older ones. Recent messages
// stay word for word; older ones are folded into a summary that takes their place in the count.
#include <glib.h>

#include <algorithm>
#include <cmath>

#include "handlers/common.hpp"
#include "handlers/index.hpp"

namespace korvi_api::handlers {

namespace {

// What a chat may hold before older messages must be summarized, in characters of text.
constexpr double kMemoryChars = 32000;
// Messages a summary never takes.
constexpr size_t kKeepWordForWord = 4;

json memory_of(const json& conv) {
  json m = conv.value("memory", json::object());
  if (!m.is_object()) m = json::object();
  return m;
}

json context_record(const json& conv, const std::vector<json>& messages) {
  json m = memory_of(conv);
  std::string summary = text_of(m, "summary");
  std::string through = text_of(m, "through");
  size_t chars = g_utf8_strlen(summary.c_str(), static_cast<gssize>(summary.size()));
  bool counting = through.empty();
  for (const auto& msg : messages) {
    std::string content = text_of(msg, "content");
    if (counting) chars += g_utf8_strlen(content.c_str(), static_cast<gssize>(content.size()));
    if (!counting && text_of(msg, "id") == through) counting = true;
  }
  double percent = std::min(100.0, std::round(chars * 1000.0 / kMemoryChars) / 10.0);
  int compactions = m.value("compactions", 0);
  return {{"percent", percent},
          {"summarized", compactions > 0},
          {"compactions", compactions},
          {"summary", summary},
          {"summary_through_message_id", through.empty() ? json(nullptr) : json(through)}};
}

// One summary line: who spoke and the start of what they said, on one line.
std::string summary_line(const json& msg) {
  std::string text;
  for (char c : text_of(msg, "content")) {
    bool blank = c == ' ' || c == '\n' || c == '\t' || c == '\r';
    if (blank && (text.empty() || text.back() == ' ')) continue;
    text.push_back(blank ? ' ' : c);
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  std::string cut = cut_text(text, 100);
  if (cut.size() < text.size()) cut += "…";
  return std::string(text_of(msg, "role") == "user" ? "- You said: " : "- Korvi answered: ") + cut;
}

}  // namespace

KORVI_HANDLER(conversation_context)(App& app, Request& req) {
  const std::string& user = uid(req);
  auto conv = app.store->get("conversation", user, req.param("conversation"));
  if (!conv) return error_reply(404, "That conversation doesn't exist");
  return ok_json(context_record(*conv, app.store->list("message", user, req.param("conversation"))));
}

KORVI_HANDLER(compact_conversation)(App& app, Request& req) {
  const std::string& user = uid(req);
  const std::string& id = req.param("conversation");
  auto conv = app.store->get("conversation", user, id);
  if (!conv) return error_reply(404, "That conversation doesn't exist");
  auto messages = app.store->list("message", user, id);
  json memory = memory_of(*conv);
  std::string through = text_of(memory, "through");
  size_t first = 0;
  if (!through.empty())
    for (size_t i = 0; i < messages.size(); ++i)
      if (text_of(messages[i], "id") == through) first = i + 1;
  if (messages.size() <= kKeepWordForWord || first >= messages.size() - kKeepWordForWord)
    return ok_json(context_record(*conv, messages));  // nothing older than the kept messages

  std::string summary = text_of(memory, "summary");
  size_t last = messages.size() - kKeepWordForWord;
  for (size_t i = first; i < last; ++i) summary += (summary.empty() ? "" : "\n") + summary_line(messages[i]);
  memory["summary"] = summary;
  memory["through"] = messages[last - 1]["id"];
  memory["compactions"] = memory.value("compactions", 0) + 1;
  (*conv)["memory"] = memory;
  if (!app.store->put("conversation", user, id, (*conv)["project_id"], *conv)) return store_failed();
  return ok_json(context_record(*conv, messages));
}

}  // namespace korvi_api::handlers
