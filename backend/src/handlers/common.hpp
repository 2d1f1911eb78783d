#pragma once
// Small helpers every feature file uses.
#include "app.hpp"

namespace korvi_api::handlers {

inline const std::string& uid(const Request& req) { return req.user->id; }

// Text placed inside HTML element content or a quoted attribute.
inline std::string html_escape(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

inline Reply store_failed() { return error_reply(500, "That change could not be saved. Try again."); }

// Reply for the shell's own calls: compact JSON, Content-Length, and the connection closed after it.
inline Reply shell_reply(const json& body) {
  Reply r = ok_json(body);
  r.close_connection = true;
  return r;
}

// Parses the body as an object or returns the 422 reply from the enclosing handler.
#define KORVI_BODY(var, req)                          \
  auto var##_parsed = parse_object_body(req);         \
  if (var##_parsed.error) return *var##_parsed.error; \
  const json& var = var##_parsed.value

// Reads a list of ids from body[field] (null or missing allowed unless required); every item must
// be a well-formed id. Fills `ids` or returns the 422 reply.
std::optional<Reply> read_id_list(const json& body, const char* field, bool required, std::vector<std::string>& ids);

// A new conversation record (not stored).
json new_conversation(const std::string& project_id, const std::string& title, bool is_private);

// Conversation titles follow the first user message: whitespace collapsed, at most 60 characters.
std::string title_from(const std::string& text);

// The project that holds everyday chats, created on first use.
json general_project(App& app, const std::string& user_id);
// A stored project of the user, or none.
std::optional<json> find_project(App& app, const std::string& user_id, const std::string& id);

// Records about this computer rather than one account (old app copies, what test control set).
std::optional<json> machine_setting(App& app, const std::string& key);

// A message Korvi adds to a chat by itself (an announcement, a suggestion), stored at once rather
// than streamed. None when it could not be stored.
std::optional<json> add_assistant_message(App& app, const std::string& user, const std::string& conversation,
                                          const std::string& content, json cards);

// Test-control rows that act for one account name it by `email`; fills `user` or returns the reply.
std::optional<Reply> control_user(App& app, const json& body, User& user);

// Stores a new approval of a chat, waiting for the user; none when it could not be stored.
std::optional<json> open_approval(App&, const std::string& user, const std::string& conversation, json fields);
// The approvals still waiting, for the dashboard (only chats of `project` when given).
json pending_approvals(App&, const std::string& user, const std::optional<std::string>& project);

// The skills Korvi proposes to save, for the dashboard (only those of `project` when given).
json skill_candidates(App&, const std::string& user, const std::optional<std::string>& project);

}  // namespace korvi_api::handlers
