// Context, projects, conversations and their messages.
#include <cctype>
#include <variant>

#include "handlers/common.hpp"
#include "handlers/index.hpp"
#include "agent/research/reviews.hpp"

namespace korvi_api::handlers {

// Keeps each user's chats filed under projects: a handler checks the request, finds the project or
// chat it names among that user's records, changes the JSON and writes it back to the store.
// Projects are stored under an empty parent, chats under their project's id, messages and files
// under their chat's id, and deleting follows those parents. A chat's project_id must equal its
// store parent, because listing goes by the parent. Chats are sent out through with_counts, which
// adds values that aren't stored. Deletes and bulk changes run inside one Store::Tx and count only
// once it commits.
std::string title_from(const std::string& text) {
  std::string out;
  // Whitespace is only remembered, then written before the next visible character, so runs shrink
  // to one space and both ends are trimmed: "  plan \n trip " gives "plan trip".
  bool space = false;
  for (unsigned char c : text) {
    if (std::isspace(c)) {
      space = !out.empty();
      continue;
    }
    if (space) out.push_back(' ');
    space = false;
    out.push_back(static_cast<char>(c));
  }
  if (out.empty()) return "New conversation";
  // A title within 60 is kept whole; a longer one is cut at 57, which leaves room for the three
  // dots.
  if (cut_text(out, 60).size() == out.size()) return out;
  return cut_text(out, 57) + "...";
}

// Creates the general project the first time it is needed, so callers can count on getting one.
// The is_general flag identifies it, not its name, and delete_project refuses to remove it.
json general_project(App& app, const std::string& user_id) {
  for (auto& p : app.store->list("project", user_id, std::nullopt))
    if (p.value("is_general", false)) return p;
  json p = {{"id", new_id("proj")}, {"name", "Everyday chats"}, {"is_general", true}, {"created_at", now_iso()}};
  app.store->put("project", user_id, p["id"], "", p);
  return p;
}

std::optional<json> find_project(App& app, const std::string& user_id, const std::string& id) {
  return app.store->get("project", user_id, id);
}

// Only builds the record; the caller must store it under the same project_id. One timestamp serves
// both dates, so a new chat has created_at equal to updated_at. A null archived_at is what marks a
// chat as open.
json new_conversation(const std::string& project_id, const std::string& title, bool is_private) {
  std::string now = now_iso();
  return {{"id", new_id("conv")},     {"project_id", project_id},
          {"title", title},           {"is_private", is_private},
          {"agent_mode", "chat"},     {"archived_at", nullptr},
          {"created_at", now},        {"updated_at", now},
          {"branched_from", nullptr}, {"model_choice", {{"provider", "auto"}, {"level", "auto"}}}};
}

// Returns a reply only on failure; nullopt means `ids` is ready to use. An optional field that is
// left out also succeeds and adds nothing. Ids are appended in the order sent, with duplicates
// kept, and may be partly filled when a later one is refused.
std::optional<Reply> read_id_list(const json& body, const char* field, bool required, std::vector<std::string>& ids) {
  FieldCheck check(body);
  auto list = check.list(field, required, !required);
  if (!check.ok()) return check.reply();
  if (!list || !list->is_array()) return std::nullopt;
  for (const auto& id : *list) {
    // The type is tested first because get<std::string>() throws on a JSON value that isn't a
    // string.
    if (!id.is_string() || !valid_id(id.get<std::string>()))
      return invalid_reply({{json::array({"body", field}), "Ids are made of letters, digits, _ and - only"}});
    ids.push_back(id);
  }
  return std::nullopt;
}

namespace {

const char* kNewTitle = "New conversation";
// As long as the page lets a title be typed; a longer one is cut between characters.
constexpr size_t kMaxTitle = 200;

// Works on its own copy of the record, so the count and the cleared branch title go into the reply
// without being written to the store.
json with_counts(App& app, const std::string& user, json conv) {
  conv["message_count"] = app.store->count("message", user, text_of(conv, "id"));
  // A branch whose original chat is gone keeps its mark but no longer names it.
  if (auto& from = conv["branched_from"];
      from.is_object() && !app.store->get("conversation", user, text_of(from, "id")))
    from["title"] = nullptr;
  return conv;
}

std::optional<json> find_conversation(App& app, const std::string& user, const std::string& id) {
  return app.store->get("conversation", user, id);
}

Reply missing_conversation() { return error_reply(404, "That conversation doesn't exist"); }

// Deletes a conversation with everything in it, inside the caller's transaction.
bool delete_conversation_tree(App& app, const std::string& user, const std::string& id) {
  // Children go before the chat itself, and the first failure skips the rest. On false the caller
  // must return without committing, or a half-deleted chat would remain.
  return app.store->remove_children("message", user, id) && app.store->remove_children("file", user, id) &&
         app.store->remove("conversation", user, id);
}

// Resolves the project a request names (none: the general project); 404 when it is not the user's.
std::variant<json, Reply> project_for(App& app, const std::string& user, const std::optional<std::string>& id) {
  // An empty id counts as no id, so "?project_id=" also gives the general project.
  if (!id || id->empty()) return general_project(app, user);
  if (!valid_id(*id)) return invalid_reply({{json::array({"body", "project_id"}), "Not a valid id"}});
  auto p = find_project(app, user, *id);
  if (!p) return error_reply(404, "That project doesn't exist");
  return *p;
}

}  // namespace

KORVI_HANDLER(context)(App& app, Request& req) {
  const std::string& user = uid(req);
  auto p = project_for(app, user, req.query_one("project_id"));
  if (auto* r = std::get_if<Reply>(&p)) return *r;
  json project = std::get<json>(p);
  std::string pid = project["id"];
  // The project's default conversation: its newest open chat, or a fresh one.
  std::optional<json> conv;
  // Archived and private chats are passed over, so a project holding only those gets a new
  // conversation, stored before it is returned.
  for (auto& c : app.store->list("conversation", user, pid, true))
    if (c["archived_at"].is_null() && !c.value("is_private", false)) {
      conv = c;
      break;
    }
  if (!conv) {
    conv = new_conversation(pid, kNewTitle, false);
    if (!app.store->put("conversation", user, (*conv)["id"], pid, *conv)) return store_failed();
  }
  return ok_json({{"project", project}, {"conversation", with_counts(app, user, *conv)}});
}

KORVI_HANDLER(list_projects)(App& app, Request& req) {
  // Called for its side effect: a user with no projects yet gets the general one before the list
  // is read.
  general_project(app, uid(req));
  return ok_json(app.store->list("project", uid(req), std::nullopt));
}

KORVI_HANDLER(create_project)(App& app, Request& req) {
  KORVI_BODY(body, req);
  FieldCheck check(body);
  auto name = check.str("name", true);
  auto copy_from = check.str("copy_skills_from");
  if (!check.ok()) return check.reply();
  // Refuses a name made only of blanks; any other name is stored as typed, outer spaces included.
  if (name->find_first_not_of(" \t\r\n") == std::string::npos)
    return invalid_reply({{json::array({"body", "name"}), "Give the project a name"}});
  json p = {{"id", new_id("proj")},
            {"name", *name},
            {"is_general", false},
            {"created_at", now_iso()},
            {"copy_skills_from", copy_from ? json(*copy_from) : json(nullptr)}};
  if (!app.store->put("project", uid(req), p["id"], "", p)) return store_failed();
  return ok_json(p, 201);
}

KORVI_HANDLER(delete_project)(App& app, Request& req) {
  const std::string& user = uid(req);
  auto p = find_project(app, user, req.param("project"));
  if (!p) return error_reply(404, "That project doesn't exist");
  if (p->value("is_general", false)) return error_reply(400, "Everyday chats can't be deleted");
  Store::Tx tx(*app.store);
  // No filter here: archived and private chats go with the project too. They share one transaction
  // with the project's own removal, so a failure partway returns before anything is committed.
  for (auto& c : app.store->list("conversation", user, req.param("project")))
    if (!delete_conversation_tree(app, user, c["id"])) return store_failed();
  if (!app.store->remove("project", user, req.param("project")) || !tx.commit()) return store_failed();
  return no_content();
}

KORVI_HANDLER(list_conversations)(App& app, Request& req) {
  const std::string& user = uid(req);
  bool archived_only = req.query_one("archived") == std::optional<std::string>("only");
  std::optional<std::string> parent;
  // The archive spans all projects: with archived=only the parent stays unset and project_id is
  // ignored. Otherwise the list covers one project, the general one by default.
  if (!archived_only) {
    auto p = project_for(app, user, req.query_one("project_id"));
    if (auto* r = std::get_if<Reply>(&p)) return *r;
    parent = std::get<json>(p)["id"].get<std::string>();
  }
  json out = json::array();
  for (auto& c : app.store->list("conversation", user, parent, true)) {
    bool archived = !c["archived_at"].is_null();
    // Keeps a chat only when its archived state matches the list asked for; private chats appear
    // in neither list.
    if (archived != archived_only || c.value("is_private", false)) continue;
    out.push_back(with_counts(app, user, c));
  }
  return ok_json(out);
}

KORVI_HANDLER(get_conversation)(App& app, Request& req) {
  auto c = find_conversation(app, uid(req), req.param("conversation"));
  if (!c) return missing_conversation();
  return ok_json(with_counts(app, uid(req), *c));
}

KORVI_HANDLER(create_conversation)(App& app, Request& req) {
  KORVI_BODY(body, req);
  FieldCheck check(body);
  auto project_id = check.str("project_id");
  auto title = check.str("title");
  auto is_private = check.boolean("private");
  if (!check.ok()) return check.reply();
  auto p = project_for(app, uid(req), project_id);
  if (auto* r = std::get_if<Reply>(&p)) return *r;
  std::string pid = std::get<json>(p)["id"];
  // A missing or empty title falls back to the default, and a chat is private only when the
  // request says so.
  json c = new_conversation(pid, title && !title->empty() ? cut_text(*title, kMaxTitle) : kNewTitle, is_private.value_or(false));
  if (!app.store->put("conversation", uid(req), c["id"], pid, c)) return store_failed();
  return ok_json(with_counts(app, uid(req), c), 201);
}

KORVI_HANDLER(patch_conversation)(App& app, Request& req) {
  const std::string& user = uid(req);
  KORVI_BODY(body, req);
  FieldCheck check(body);
  auto title = check.str("title");
  auto mode = check.str("agent_mode");
  auto archived = check.boolean("archived");
  // Presence is noted separately because a null project_id has a meaning of its own: leaving the
  // field out keeps the chat where it is, while null moves it to the general project.
  bool moving = body.contains("project_id");
  auto project_id = check.str_or_null("project_id");
  if (!check.ok()) return check.reply();
  if (mode && *mode != "chat" && *mode != "agent")
    return invalid_reply({{json::array({"body", "agent_mode"}), "Input should be 'chat' or 'agent'"}});
  auto c = find_conversation(app, user, req.param("conversation"));
  if (!c) return missing_conversation();
  // From here on only the loaded copy changes. A project that can't be resolved below still
  // returns with the stored chat untouched, even if a new title came in the same request.
  if (title) (*c)["title"] = cut_text(*title, kMaxTitle);
  if (mode) (*c)["agent_mode"] = *mode;
  if (archived) (*c)["archived_at"] = *archived ? json(now_iso()) : json(nullptr);
  if (moving) {
    std::optional<std::string> target;
    if (project_id && project_id->is_string()) target = project_id->get<std::string>();
    auto p = project_for(app, user, target);
    if (auto* r = std::get_if<Reply>(&p)) return *r;
    (*c)["project_id"] = std::get<json>(p)["id"];
  }
  (*c)["updated_at"] = now_iso();
  // The store parent is passed from the updated project_id, which is what makes a moved chat
  // appear under its new project.
  if (!app.store->put("conversation", user, (*c)["id"], (*c)["project_id"], *c)) return store_failed();
  return ok_json(with_counts(app, user, *c));
}

KORVI_HANDLER(bulk_archive_conversations)(App& app, Request& req) {
  const std::string& user = uid(req);
  KORVI_BODY(body, req);
  std::vector<std::string> ids;
  // The ids are checked in full before the transaction opens, so one malformed id refuses the
  // whole request.
  if (auto r = read_id_list(body, "ids", true, ids)) return *r;
  FieldCheck check(body);
  auto archived = check.boolean("archived", true);
  if (!check.ok()) return check.reply();
  int updated = 0;
  Store::Tx tx(*app.store);
  for (const auto& id : ids) {
    auto c = find_conversation(app, user, id);
    // Unknown ids are skipped rather than failing the batch, so `updated` can be lower than the
    // number sent. updated_at is left alone, unlike in patch_conversation.
    if (!c) continue;
    (*c)["archived_at"] = *archived ? json(now_iso()) : json(nullptr);
    if (!app.store->put("conversation", user, id, (*c)["project_id"], *c)) return store_failed();
    ++updated;
  }
  if (!tx.commit()) return store_failed();
  return ok_json({{"updated", updated}});
}

KORVI_HANDLER(delete_conversation)(App& app, Request& req) {
  const std::string& user = uid(req);
  if (!find_conversation(app, user, req.param("conversation"))) return missing_conversation();
  Store::Tx tx(*app.store);
  // The commit is tried only when every removal succeeded.
  if (!delete_conversation_tree(app, user, req.param("conversation")) || !tx.commit()) return store_failed();
  return no_content();
}

KORVI_HANDLER(bulk_delete_conversations)(App& app, Request& req) {
  const std::string& user = uid(req);
  KORVI_BODY(body, req);
  std::vector<std::string> ids;
  if (auto r = read_id_list(body, "ids", true, ids)) return *r;
  int deleted = 0;
  Store::Tx tx(*app.store);
  for (const auto& id : ids) {
    // An id that is already gone is skipped and not counted, but a store failure ends the whole
    // batch before the commit.
    if (!find_conversation(app, user, id)) continue;
    if (!delete_conversation_tree(app, user, id)) return store_failed();
    ++deleted;
  }
  if (!tx.commit()) return store_failed();
  return ok_json({{"deleted", deleted}});
}

KORVI_HANDLER(list_messages)(App& app, Request& req) {
  // Tells an unknown chat, which gets a 404, from an existing one without messages, which gets an
  // empty list.
  if (!find_conversation(app, uid(req), req.param("conversation"))) return missing_conversation();
  auto messages = app.store->list("message", uid(req), req.param("conversation"));
  settle_reviews(app, uid(req), messages);
  return ok_json(messages);
}

}  // namespace korvi_api::handlers
