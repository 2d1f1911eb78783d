// Skills in chats: the "+" menu of a chat (skills and connectors on or off there), Korvi's
// suggestion to use a saved skill, and the skills Korvi proposes to save (candidates).
//
// A skill is active (saved) or a candidate. An active skill is on in every project when `everywhere`
// is set, else in its own project; a chat's own choice in the "+" menu wins over that.
#include <map>

#include "handlers/common.hpp"
#include "handlers/index.hpp"
#include "account/skills/skills_seed.hpp"

namespace korvi_api::handlers {

namespace {

constexpr const char* kSkill = "skill";
constexpr const char* kWebSearch = "web_search";

// Every status other than "candidate" counts as active, which is why the listings below filter
// with this test and don't look for "active".
bool is_candidate(const json& s) { return text_of(s, "status") == "candidate"; }

// Whether an active skill is on for chats of a project, before any chat's own choice.
bool on_in_project(const json& s, const std::string& project) {
  // The project's own tick (its skills dialog, the workspace's Skills section) wins over where the
  // skill was saved and over a pack's skills starting off.
  auto tick = s.find("project_ticks");
  // Only a boolean tick decides, and false decides as firmly as true. A skill with `enabled` false
  // but a true tick for this project is on here, while one saved everywhere with a false tick is
  // off.
  if (tick != s.end() && tick->is_object() && tick->contains(project) && (*tick)[project].is_boolean())
    return (*tick)[project].get<bool>();
  // A record without `enabled` counts as switched on.
  if (!s.value("enabled", true)) return false;
  // A record without `everywhere` counts as being everywhere, so its `project_id` matters only
  // once the flag is stored as false.
  return s.value("everywhere", true) || text_of(s, "project_id") == project;
}

// Returns a copy of one part of the chat's saved choices, "skills" or "connectors". When the chat
// has none, or they have another shape, the result is an empty object, so callers can look up keys
// and merge into it without testing it first.
json choice_map(const json& conv, const char* part) {
  if (conv.contains("plus") && conv["plus"].is_object() && conv["plus"].contains(part) &&
      conv["plus"][part].is_object())
    return conv["plus"][part];
  return json::object();
}

// The menu data for a place: a chat, or (without one) the everyday chats.
json menu_for(App& app, const std::string& user, const std::optional<json>& conv) {
  // Without a chat the general project decides which skills are on, and its id is also what the
  // reply gives as `project_id`.
  std::string project = conv ? text_of(conv, "project_id") : text_of(general_project(app, user), "id");
  json chosen_skills = conv ? choice_map(*conv, "skills") : json::object();
  json chosen_connectors = conv ? choice_map(*conv, "connectors") : json::object();
  json skills = json::array();
  for (auto& s : app.store->list(kSkill, user, std::nullopt)) {
    if (is_candidate(s)) continue;
    std::string id = s["id"];
    // The chat's own choice is taken when it has one for this id. With {"a": false} saved, skill a
    // is off here even if its project has it on, and skill b still follows on_in_project.
    bool on = chosen_skills.value(id, on_in_project(s, project));
    skills.push_back({{"id", id},
                      {"name", s["name"]},
                      {"title", s.value("title", s["name"])},
                      {"summary", s.value("summary", s.value("description", ""))},
                      {"on", on}});
  }
  // Web search is the only connector offered, and it is on until the chat says otherwise. set_plus
  // accepts only ids found in these lists, so a connector has to be added here before a choice for
  // it can be kept.
  json connectors = json::array({{{"id", kWebSearch},
                                  {"name", "Web search"},
                                  {"on", chosen_connectors.value(kWebSearch, true)},
                                  {"detail", nullptr},
                                  {"fixed", false}}});
  json projects = json::array();
  // The general project is left out of this list, although `project_id` in the same reply may be
  // its id.
  for (auto& p : app.store->list("project", user, std::nullopt))
    if (!p.value("is_general", false)) projects.push_back({{"id", p["id"]}, {"name", p["name"]}});
  json featured = json::array({{{"id", "gmail"}, {"name", "Gmail"}, {"state", "connect"}},
                               {{"id", "outlook"}, {"name", "Outlook"}, {"state", "connect"}},
                               {{"id", "google_calendar"}, {"name", "Google Calendar"}, {"state", "connect"}}});
  return {{"skills", skills},         {"connectors", connectors}, {"featured", featured},
          {"connect", json::array()}, {"projects", projects},     {"project_id", project}};
}

// Reads a chat's conversation from the path; 404 when it is not the user's.
std::optional<json> path_chat(App& app, Request& req, Reply& refusal) {
  // `refusal` is filled only when nothing is found, so callers must test the returned value before
  // they use either one.
  auto conv = app.store->get("conversation", uid(req), req.param("conversation"));
  if (!conv) refusal = error_reply(404, "That conversation doesn't exist");
  return conv;
}

// A skill that is not blank in any of the fields a user can edit.
std::optional<Reply> check_edits(const json& body, json& skill) {
  // Fields that were not sent keep their value in `skill`. Accepted fields are written as the loop
  // goes, so a refusal can leave `skill` partly edited; callers must then return without storing
  // it, as decide_skill and control_add_skill do.
  FieldCheck check(body);
  for (const char* field : {"name", "description", "instructions"}) {
    auto v = check.str(field);
    if (!v) continue;
    if (v->find_first_not_of(" \t\r\n") == std::string::npos) {
      // The loop goes on after a blank field, so one reply can report several of them.
      check.fail(field, "Should not be blank");
      continue;
    }
    skill[field] = *v;
    // The title follows the name, so that lists showing the title don't keep the old one.
    if (std::string(field) == "name") skill["title"] = *v;
  }
  if (!check.ok()) return check.reply();
  return std::nullopt;
}

// The skills of a project as the workspace lists them, each ticked when on for its chats.
json project_skill_rows(App& app, const std::string& user, const std::string& project) {
  // The defaults below are json values and not strings, so a null stored in a field such as `pack`
  // passes through unchanged where a conversion to string would throw.
  json out = json::array();
  for (auto& s : app.store->list(kSkill, user, std::nullopt)) {
    if (is_candidate(s)) continue;
    out.push_back({{"id", s["id"]},
                   {"name", s.value("name", json(""))},
                   {"title", s.value("title", s.value("name", json("")))},
                   {"summary", s.value("summary", json(""))},
                   {"description", s.value("description", json(""))},
                   {"needs", s.value("needs", json(nullptr))},
                   {"ticked", on_in_project(s, project)},
                   {"pack", s.value("pack", json(nullptr))},
                   {"pack_title", s.value("pack_title", json(nullptr))}});
  }
  return out;
}

// What the packs of official skills are for: the line under a pack's name, where it acts, and
// words in a project's name that make it a suggestion there.
struct PackInfo {
  // Compared with the `pack` field of the stored skills, so it must match the id they were seeded
  // with.
  const char* id;
  const char* title;
  const char* line;
  // When true, the pack's row lists "coding" as its only context; otherwise it lists both "chat"
  // and "coding".
  bool coding_only;
  // Must be lower case: pack_rows looks for each one anywhere inside the lowercased project name,
  // so "web" matches a project called "Website".
  std::vector<const char*> words;
};
// A pack missing from this table still gets a row in pack_rows, but with an empty line, both
// contexts and no suggestion.
const PackInfo kPacks[] = {
    {"anthropic-coding", "Coding", "Builds web pages and tests them in a browser", true, {"app", "code", "web", "site"}},
    {"business", "Business", "Decks, plans and reports", false, {"business", "startup", "sales", "plan", "pitch"}},
};

// The packs that have skills, in the order they first appear, each with its count in the project.
json pack_rows(App& app, const std::string& user, const json& project) {
  std::string name;
  // The cast to unsigned char is needed because std::tolower is undefined for negative values,
  // which bytes above 127 can be when char is signed.
  for (char c : text_of(project, "name")) name.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  json rows = json::array();
  // Maps a pack id to the index of its row. An index stays valid when `rows` grows, whereas a
  // reference kept from an earlier round could dangle.
  std::map<std::string, size_t> at;
  for (const auto& s : project_skill_rows(app, user, text_of(project, "id"))) {
    std::string pack = text_of(s, "pack");
    // Skills without a pack, such as copies made by duplicate_skill, don't count towards any row.
    if (pack.empty()) continue;
    if (!at.count(pack)) {
      at[pack] = rows.size();
      const PackInfo* info = nullptr;
      for (const auto& p : kPacks)
        if (pack == p.id) info = &p;
      bool suggested = false;
      // The general project never gets a suggestion, whatever its name is.
      if (info && !project.value("is_general", false))
        for (const char* w : info->words) suggested = suggested || name.find(w) != std::string::npos;
      // The table's title comes first, then the one stored on the skill that opened the row, and
      // at last the bare pack id.
      std::string title = info ? info->title : text_of(s, "pack_title");
      rows.push_back({{"id", pack},
                      {"title", title.empty() ? pack : title},
                      {"count", 0},
                      {"ticked", 0},
                      {"line", info ? info->line : ""},
                      {"contexts", info && info->coding_only ? json::array({"coding"}) : json::array({"chat", "coding"})},
                      {"suggested", suggested}});
    }
    // Fetched anew for each skill, after the push_back above that may have moved the rows.
    json& row = rows[at[pack]];
    row["count"] = row["count"].get<int>() + 1;
    if (s.value("ticked", false)) row["ticked"] = row["ticked"].get<int>() + 1;
  }
  // This needs a second pass because the tick counts are final only after the last skill. A pack
  // of two skills with one ticked ends with count 2, ticked 1 and `on` true, and a pack that is on
  // is no longer suggested.
  for (auto& row : rows) {
    row["on"] = row["ticked"].get<int>() > 0;
    if (row["on"] == true) row["suggested"] = false;
  }
  return rows;
}

}  // namespace

KORVI_HANDLER(project_skills)(App& app, Request& req) {
  // The lookup has to come first: project_skill_rows only compares the id as text and would return
  // rows for a project that doesn't exist.
  if (!find_project(app, uid(req), req.param("project"))) return error_reply(404, "That project doesn't exist");
  return ok_json(project_skill_rows(app, uid(req), req.param("project")));
}

KORVI_HANDLER(skill_packs)(App& app, Request& req) {
  const std::string& user = uid(req);
  std::optional<json> project;
  // An empty `project_id` is treated like a missing one and leads to the general project.
  if (auto id = req.query_one("project_id"); id && !id->empty()) {
    if (!valid_id(*id)) return invalid_reply({{json::array({"query", "project_id"}), "Not a valid id"}});
    project = find_project(app, user, *id);
    if (!project) return error_reply(404, "That project doesn't exist");
  } else {
    // The store is not asked for an id here, as the account's general project stands in for the
    // chats outside other projects.
    project = general_project(app, user);
  }
  // The packs are the official ones, so they are added to the account when first asked for.
  if (!seed_official_skills(app, user)) return store_failed();
  return ok_json(pack_rows(app, user, *project));
}

KORVI_HANDLER(set_project_skill)(App& app, Request& req) {
  KORVI_BODY(body, req);
  FieldCheck check(body);
  auto ticked = check.boolean("ticked", true);
  if (!check.ok()) return check.reply();
  const std::string& user = uid(req);
  const std::string& project = req.param("project");
  if (!find_project(app, user, project)) return error_reply(404, "That project doesn't exist");
  auto skill = app.store->get(kSkill, user, req.param("skill"));
  // Candidates get the same 404 as missing skills, so a skill cannot be ticked before it is
  // approved.
  if (!skill || is_candidate(*skill)) return error_reply(404, "That skill doesn't exist");
  (*skill)["project_ticks"][project] = *ticked;
  // The tick is stored even when it equals the default. From then on it settles this project, and
  // later changes to `enabled` or `everywhere` no longer show there.
  if (!app.store->put(kSkill, user, req.param("skill"), "", *skill)) return store_failed();
  // The reply is the project's whole list, read again from the store after the write.
  return ok_json(project_skill_rows(app, user, project));
}

KORVI_HANDLER(set_project_pack)(App& app, Request& req) {
  KORVI_BODY(body, req);
  FieldCheck check(body);
  auto on = check.boolean("on", true);
  if (!check.ok()) return check.reply();
  const std::string& user = uid(req);
  const std::string project = req.param("project");
  // An id of the wrong form skips the lookup and ends in the same 404 as an unknown project.
  auto place = valid_id(project) ? find_project(app, user, project) : std::nullopt;
  if (!place) return error_reply(404, "That project doesn't exist");
  int changed = 0;
  // The transaction covers the whole pack: commit is reached only after every put has succeeded,
  // so a failure halfway doesn't commit a pack that is partly switched.
  Store::Tx tx(*app.store);
  for (auto& s : app.store->list(kSkill, user, std::nullopt)) {
    if (is_candidate(s) || text_of(s, "pack") != req.param("pack")) continue;
    // Each skill gets its own tick and nothing is stored for the pack itself. One skill can
    // therefore be changed later through set_project_skill, and pack_rows works out the pack's
    // state by counting.
    s["project_ticks"][project] = *on;
    if (!app.store->put(kSkill, user, text_of(s, "id"), "", s)) return store_failed();
    ++changed;
  }
  // No match means that no put ran, so leaving before the commit loses nothing.
  if (!changed) return error_reply(404, "That pack has no skills here");
  if (!tx.commit()) return store_failed();
  return ok_json(pack_rows(app, user, *place));
}

KORVI_HANDLER(duplicate_skill)(App& app, Request& req) {
  const std::string& user = uid(req);
  auto skill = app.store->get(kSkill, user, req.param("skill"));
  if (!skill || is_candidate(*skill)) return error_reply(404, "That skill doesn't exist");
  // Starts from the full record, so whatever is not replaced below comes along. That includes
  // `project_ticks`, which makes the copy on or off in the same projects as its source.
  json copy = *skill;
  copy["id"] = new_id("skill");
  copy["name"] = cut_text(text_of(skill, "name") + " (copy)", 120);
  copy["title"] = copy["name"];
  // An official skill refuses edits to its text, so this flag must be cleared for the copy to be
  // editable.
  copy["official"] = false;
  copy["switchable"] = true;
  copy["version"] = 1;
  copy["created_at"] = now_iso();
  // Without its pack the copy is not counted in pack_rows and is not touched when set_project_pack
  // switches the pack.
  copy.erase("pack");
  copy.erase("pack_title");
  if (!app.store->put(kSkill, user, copy["id"], "", copy)) return store_failed();
  return ok_json({{"id", copy["id"]}, {"name", copy["name"]}}, 201);
}

KORVI_HANDLER(plus_menu)(App& app, Request& req) {
  std::optional<json> conv;
  // Without an id `conv` stays empty, and menu_for then answers for the general project with no
  // chat choices applied.
  if (auto id = req.query_one("conversation_id"); id && !id->empty()) {
    if (!valid_id(*id)) return invalid_reply({{json::array({"query", "conversation_id"}), "Not a valid id"}});
    conv = app.store->get("conversation", uid(req), *id);
    if (!conv) return error_reply(404, "That conversation doesn't exist");
  }
  return ok_json(menu_for(app, uid(req), conv));
}

KORVI_HANDLER(set_plus)(App& app, Request& req) {
  const std::string& user = uid(req);
  KORVI_BODY(body, req);
  FieldCheck check(body);
  // Both parts are optional; one that is not sent keeps what the chat had saved.
  auto skills = check.object("skills");
  auto connectors = check.object("connectors");
  if (!check.ok()) return check.reply();
  Reply refusal;
  auto conv = path_chat(app, req, refusal);
  if (!conv) return refusal;
  // Checked before the merge, so a private chat's record is never written here.
  if (conv->value("is_private", false))
    return error_reply(409, "A private chat keeps nothing, so skills and connectors use the defaults.");
  // Built from the chat as it stands and used below as the list of ids that may be saved.
  json menu = menu_for(app, user, conv);
  // The merge starts from the saved choices, so keys that are not sent survive: {"a": false} saved
  // and {"b": true} sent gives both.
  json saved = {{"skills", choice_map(*conv, "skills")}, {"connectors", choice_map(*conv, "connectors")}};
  // Only what the menu offers is kept: a skill deleted since the menu was read is left out, not refused,
  // so a send is never blocked by it.
  for (auto [part, given] : {std::pair{"skills", skills}, std::pair{"connectors", connectors}}) {
    if (!given) continue;
    for (const auto& [key, on] : given->items()) {
      // A value that is not a boolean refuses the whole request, even under an id the menu doesn't
      // offer. The put comes after both loops, so nothing from the valid keys has been stored by
      // then.
      if (!on.is_boolean())
        return invalid_reply({{json::array({"body", part, key}), "Input should be a valid boolean"}});
      for (const auto& item : menu[part])
        if (text_of(item, "id") == key) saved[part][key] = on;
    }
  }
  (*conv)["plus"] = saved;
  if (!app.store->put("conversation", user, (*conv)["id"], (*conv)["project_id"], *conv)) return store_failed();
  // `conv` already holds the merged choices, so the menu sent back shows them.
  return ok_json(menu_for(app, user, conv));
}

KORVI_HANDLER(answer_skill_suggestion)(App& app, Request& req) {
  const std::string& user = uid(req);
  KORVI_BODY(body, req);
  FieldCheck check(body);
  auto message_id = check.str("message_id", true);
  auto skill_id = check.str("skill_id", true);
  auto action = check.str("action", true);
  if (!check.ok()) return check.reply();
  if (*action != "chat" && *action != "always" && *action != "later")
    return invalid_reply({{json::array({"body", "action"}), "Input should be chat, always or later"}});
  Reply refusal;
  auto conv = path_chat(app, req, refusal);
  if (!conv) return refusal;
  // One reply serves every way the suggestion can be missing: no such message, a message of
  // another chat, no matching card, or a skill that was deleted or is still a candidate.
  Reply gone = error_reply(404, "This suggestion isn't available any more.");
  auto msg = valid_id(*message_id) ? app.store->get("message", user, *message_id) : std::nullopt;
  // The message is looked up by its own id alone, so this comparison is what ties it to the chat
  // in the path.
  if (!msg || text_of(msg, "conversation_id") != text_of(conv, "id")) return gone;
  json* card = nullptr;
  // `card` points into `msg`, so setting its state later changes the message that gets stored.
  // There is no break, so the last matching card wins. A message without cards yields null here,
  // which loops zero times.
  for (auto& c : (*msg)["cards"])
    if (text_of(c, "type") == "skill_suggest" && text_of(c, "skill_id") == *skill_id) card = &c;
  auto skill = valid_id(*skill_id) ? app.store->get(kSkill, user, *skill_id) : std::nullopt;
  if (!card || !skill || is_candidate(*skill)) return gone;
  // Each answer below replaces "open", so a card can be answered once; a repeat gets this 409.
  if (text_of(*card, "state") != "open") return error_reply(409, "You already answered this suggestion.");
  // Only "chat" is refused, because it alone writes to the conversation. The other two answers
  // work in a private chat.
  if (*action == "chat" && conv->value("is_private", false))
    return error_reply(409, "A private chat keeps nothing, so skills use the defaults.");
  // The choice and the card's new state are committed together, so a card is not marked as
  // answered while its effect is missing. "later" writes the card and nothing else.
  Store::Tx tx(*app.store);
  if (*action == "chat") {
    json plus = {{"skills", choice_map(*conv, "skills")}, {"connectors", choice_map(*conv, "connectors")}};
    // Added to the chat's saved choices, which win over the project's setting in menu_for; its
    // other choices are kept.
    plus["skills"][*skill_id] = true;
    (*conv)["plus"] = plus;
    if (!app.store->put("conversation", user, (*conv)["id"], (*conv)["project_id"], *conv)) return store_failed();
  } else if (*action == "always") {
    (*skill)["enabled"] = true;
    (*skill)["everywhere"] = true;
    if (!app.store->put(kSkill, user, *skill_id, "", *skill)) return store_failed();
  }
  (*card)["state"] = *action;
  json answered = *card;
  if (!app.store->put("message", user, *message_id, (*msg)["conversation_id"], *msg) || !tx.commit())
    return store_failed();
  return ok_json({{"card", answered}});
}

KORVI_HANDLER(decide_skill)(App& app, Request& req) {
  const std::string& user = uid(req);
  KORVI_BODY(body, req);
  FieldCheck check(body);
  auto decision = check.str("decision", true);
  // When left out it counts as false below: a candidate with project p1 then becomes active for
  // p1, not everywhere.
  auto everywhere = check.boolean("use_everywhere");
  if (!check.ok()) return check.reply();
  if (*decision != "approved" && *decision != "rejected")
    return invalid_reply({{json::array({"body", "decision"}), "Input should be 'approved' or 'rejected'"}});
  auto skill = app.store->get(kSkill, user, req.param("skill"));
  if (!skill) return error_reply(404, "That skill doesn't exist");
  // An existing skill that is no longer a candidate was approved before, hence the 409. A rejected
  // one is deleted, so answering it again gives the 404 above.
  if (!is_candidate(*skill)) return error_reply(409, "That suggestion was already answered.");
  if (*decision == "rejected") {
    if (!app.store->remove(kSkill, user, req.param("skill"))) return store_failed();
    return ok_json({{"id", req.param("skill")}, {"status", "rejected"}});
  }
  // The user may change the name, description or instructions in the same request that approves
  // the skill. A blank field refuses the approval and the candidate stays stored as it was.
  if (auto bad = check_edits(body, *skill)) return *bad;
  (*skill)["status"] = "active";
  (*skill)["enabled"] = true;
  // Without a project of its own a skill can only be everywhere.
  (*skill)["everywhere"] = everywhere.value_or(false) || text_of(skill, "project_id").empty();
  (*skill)["version"] = 1;
  if (!app.store->put(kSkill, user, req.param("skill"), "", *skill)) return store_failed();
  return ok_json(*skill);
}

json skill_candidates(App& app, const std::string& user, const std::optional<std::string>& project) {
  json out = json::array();
  // Without a project all candidates are returned. With one, the result holds that project's
  // candidates and those that belong to none.
  for (auto& s : app.store->list(kSkill, user, std::nullopt))
    if (is_candidate(s) && (!project || text_of(s, "project_id").empty() || text_of(s, "project_id") == *project))
      out.push_back(s);
  return out;
}

KORVI_HANDLER(control_add_skill)(App& app, Request& req) {
  KORVI_BODY(body, req);
  User user;
  // control_user fills `user` from the body; the rest of the handler acts for that account.
  if (auto bad = control_user(app, body, user)) return *bad;
  FieldCheck check(body);
  auto status = check.str("status");
  auto enabled = check.boolean("enabled");
  auto project = check.str("project_id");
  auto suggest_in = check.str("suggest_in");
  auto text = check.str("text");
  // The result is dropped because check_edits below writes the name. The call is here to make the
  // name required, which check_edits does not do, and the card further down reads skill["name"].
  check.str("name", true);
  if (!check.ok()) return check.reply();
  if (status && *status != "active" && *status != "candidate")
    return invalid_reply({{json::array({"body", "status"}), "Input should be 'active' or 'candidate'"}});
  // Description and instructions start as empty strings because both are optional here;
  // check_edits then replaces those that were sent. `everywhere` is set exactly when no project
  // was given.
  json skill = {{"id", new_id("skill")},
                {"status", status.value_or("active")},
                {"enabled", enabled.value_or(true)},
                {"everywhere", !project},
                {"project_id", project ? json(*project) : json(nullptr)},
                {"official", false},
                {"switchable", true},
                {"version", 1},
                {"last_used_at", nullptr},
                {"files", json::array()},
                {"description", ""},
                {"instructions", ""},
                {"created_at", now_iso()}};
  if (auto bad = check_edits(body, skill)) return *bad;
  // The skill and the message suggesting it are committed together. If `suggest_in` is not a chat
  // of the account, the handler returns before the commit that would keep the skill.
  Store::Tx tx(*app.store);
  if (!app.store->put(kSkill, user.id, skill["id"], "", skill)) return store_failed();
  json reply = {{"skill", skill}};
  if (suggest_in) {
    if (!app.store->get("conversation", user.id, *suggest_in))
      return invalid_reply({{json::array({"body", "suggest_in"}), "Not a chat of that account"}});
    // The type, the state "open" and `skill_id` are what answer_skill_suggestion looks for, so
    // they must keep matching it.
    json card = {
        {"type", "skill_suggest"},
        {"state", "open"},
        {"name", skill["name"]},
        {"skill_id", skill["id"]},
        {"text", text.value_or("A saved skill of yours fits this chat: " + skill["name"].get<std::string>() + ".")}};
    // The message text is empty, as the card carries what there is to say.
    auto msg = add_assistant_message(app, user.id, *suggest_in, "", json::array({card}));
    if (!msg) return store_failed();
    reply["message_id"] = (*msg)["id"];
  }
  if (!tx.commit()) return store_failed();
  return ok_json(reply);
}

}  // namespace korvi_api::handlers
