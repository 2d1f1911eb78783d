// Facts Korvi saved to memory while chatting, and Undo on the "Saved to memory" note of a reply.
// There is no model behind this stand-in to pick facts, so test control saves them with the note.
#include "handlers/common.hpp"
#include "handlers/index.hpp"

namespace korvi_api::handlers {

namespace {

// One collection holds both the facts about the user and the notes of projects. The project_id
// inside a record tells them apart.
constexpr const char* kMemory = "memory";

}  // namespace

KORVI_HANDLER(undo_memory)(App& app, Request& req) {
  const std::string& user = uid(req);
  const std::string& id = req.param("memory");
  std::optional<json> msg;
  // The message is optional. Without it only the fact itself is removed. A malformed id is
  // refused, while a valid id that matches no message just leaves no note to update.
  if (auto m = req.query_one("message_id"); m && !m->empty()) {
    if (!valid_id(*m)) return invalid_reply({{json::array({"query", "message_id"}), "Not a valid id"}});
    msg = app.store->get("message", user, *m);
  }
  // The note of that reply stops listing the fact, even when it was already deleted elsewhere.
  bool listed = false;
  // This changes the loaded copy only. The message is written back in the transaction below, and
  // only if an entry really changed.
  if (msg)
    for (auto& card : (*msg)["cards"])
      if (text_of(card, "type") == "memory_saved" && card.contains("memories") && card["memories"].is_array())
        for (auto& m : card["memories"])
          if (text_of(m, "id") == id && !m.value("undone", false)) {
            m["undone"] = true;
            listed = true;
          }
  // Either one is enough to go on. A fact deleted elsewhere can still have its note updated, and a
  // second Undo finds neither the record nor an unmarked entry and gets the 404.
  bool stored = app.store->get(kMemory, user, id).has_value();
  if (!stored && !listed) return error_reply(404, "That memory is already gone.");
  // Removing the fact and updating the note are committed together, so the note and the record
  // don't drift apart.
  Store::Tx tx(*app.store);
  if (stored && !app.store->remove(kMemory, user, id)) return store_failed();
  if (listed && !app.store->put("message", user, (*msg)["id"], (*msg)["conversation_id"], *msg)) return store_failed();
  if (!tx.commit()) return store_failed();
  return ok_json({{"id", id}, {"undone", true}});
}

KORVI_HANDLER(control_add_memories)(App& app, Request& req) {
  KORVI_BODY(body, req);
  User user;
  if (auto bad = control_user(app, body, user)) return *bad;
  FieldCheck check(body);
  auto conv = check.str("conversation_id", true);
  auto contents = check.list("contents", true);
  if (!check.ok()) return check.reply();
  // Checked before any write, so facts and their note can't be attached to a chat the account
  // doesn't have.
  if (!app.store->get("conversation", user.id, *conv))
    return invalid_reply({{json::array({"body", "conversation_id"}), "Not a chat of that account"}});
  json saved = json::array();
  // Opened before the loop because the items are checked one at a time. If the third is blank, the
  // handler returns without committing the two already put.
  Store::Tx tx(*app.store);
  for (const auto& c : *contents) {
    if (!c.is_string() || c.get<std::string>().empty())
      return invalid_reply({{json::array({"body", "contents"}), "Items should be non-empty texts"}});
    json m = {{"id", new_id("mem")}, {"content", c}, {"conversation_id", *conv}, {"created_at", now_iso()}};
    if (!app.store->put(kMemory, user.id, m["id"], "", m)) return store_failed();
    // The note's entry carries the id of the stored record and starts as not undone, which is what
    // undo_memory looks for.
    saved.push_back({{"id", m["id"]}, {"content", c}, {"undone", false}});
  }
  // An empty list skips the loop and ends here, before a "Noted." message with nothing in it is
  // added.
  if (saved.empty()) return invalid_reply({{json::array({"body", "contents"}), "Give at least one fact"}});
  auto msg = add_assistant_message(app, user.id, *conv, "Noted.",
                                   json::array({{{"type", "memory_saved"}, {"memories", saved}}}));
  if (!msg || !tx.commit()) return store_failed();
  return ok_json({{"message_id", (*msg)["id"]}, {"memories", saved}});
}

KORVI_HANDLER(profile_facts)(App& app, Request& req) {
  json out = json::array();
  // Lists the memories of every project and keeps those that name none.
  for (auto& m : app.store->list(kMemory, uid(req), std::nullopt))
    if (text_of(m, "project_id").empty()) out.push_back({{"id", m["id"]}, {"content", m["content"]}});
  return ok_json(out);
}

// A project's notes, work log entries and files; a file reads as processing until its time is up.
KORVI_HANDLER(project_memory)(App& app, Request& req) {
  const std::string& project = req.param("project");
  if (!find_project(app, uid(req), project)) return error_reply(404, "That project doesn't exist");
  json notes = json::array(), logs = json::array(), files = json::array();
  // Notes are stored without a project in the store's own key, so they are picked out here by the
  // field. Work log entries and files are listed by project directly.
  for (auto& m : app.store->list(kMemory, uid(req), std::nullopt))
    if (text_of(m, "project_id") == project) notes.push_back({{"id", m["id"]}, {"content", m["content"]}});
  for (auto& l : app.store->list("work_log", uid(req), project)) logs.push_back(l);
  for (auto& f : app.store->list("project_file", uid(req), project)) {
    // Readiness is worked out at each read and changes only the returned copy: the stored record
    // still says processing. A file without ready_at counts as 0 and so reads as ready at once.
    if (text_of(f, "extraction_status") == "processing" && f.value("ready_at", 0.0) <= now_seconds()) {
      f["extraction_status"] = "ready";
      f["progress"] = nullptr;
    }
    // The time is needed by the check above, so it can be dropped from the answer only after it.
    f.erase("ready_at");
    files.push_back(f);
  }
  return ok_json({{"notes", notes}, {"work_logs", logs}, {"files", files}});
}

}  // namespace korvi_api::handlers
