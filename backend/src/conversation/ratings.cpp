// Chat ratings and the named cloud models the picker offers.
#include "handlers/common.hpp"
#include "handlers/index.hpp"

namespace korvi_api::handlers {

namespace {

// Decides whether a chat may ask for a rating, remembers that it asked, and stores the answer.
// rating_state reads the chat's messages and the user's ratings setting; rating_shown,
// rating_dismiss and rating_send set the chat's flag under `asked` in that setting, so a chat that
// was prompted, dismissed or rated reports the same. The answers themselves are separate records
// kept under their chat. cloud_models shares none of this and returns a fixed list.
constexpr const char* kRatings = "ratings";

// True for a message with text that didn't fail and whose id doesn't start with one of the three
// prefixes; rfind from position 0 tests only the start of the id. Both totals in rating_state pass
// through here.
bool counts(const json& m) {
  std::string id = text_of(m, "id");
  for (const char* page_made : {"streaming-", "pending-", "stopped-"})
    if (id.rfind(page_made, 0) == 0) return false;
  return !text_of(m, "content").empty() && !m.value("failed", false);
}

// Per user: {asked: {conversation id: true}, last_prompt_at: ms}.
json ratings_of(App& app, const std::string& user) {
  auto v = app.store->setting(user, kRatings);
  // A missing or malformed setting becomes an empty object, and the two keys are filled in below,
  // so callers can index them without testing first.
  json r = v && v->is_object() ? *v : json::object();
  if (!r.contains("asked") || !r["asked"].is_object()) r["asked"] = json::object();
  if (!r.contains("last_prompt_at")) r["last_prompt_at"] = nullptr;
  return r;
}

// The conversation named in the body, checked to be the user's; sets `id` or returns the reply.
std::optional<Reply> body_conversation(App& app, Request& req, std::string& id) {
  auto parsed = parse_object_body(req);
  if (parsed.error) return *parsed.error;
  FieldCheck check(parsed.value);
  auto c = check.str("conversation_id", true);
  if (!check.ok()) return check.reply();
  if (!valid_id(*c) || !app.store->get("conversation", uid(req), *c))
    return error_reply(404, "That conversation doesn't exist");
  id = *c;
  return std::nullopt;
}

// Reads the setting, marks one chat and writes the whole object back, which keeps the flags of the
// other chats. Marking the same chat again only moves last_prompt_at.
Reply mark_asked(App& app, Request& req) {
  std::string id;
  if (auto bad = body_conversation(app, req, id)) return *bad;
  json r = ratings_of(app, uid(req));
  r["asked"][id] = true;
  r["last_prompt_at"] = static_cast<long long>(now_seconds() * 1000);
  if (!app.store->put_setting(uid(req), kRatings, r)) return store_failed();
  return no_content();
}

json model(const char* id, const char* name, const char* good_for, double cost, int tier) {
  return {{"id", id}, {"name", name}, {"good_for", good_for}, {"reply_cost_usd", cost}, {"cost_tier", tier}};
}

}  // namespace

KORVI_HANDLER(rating_state)(App& app, Request& req) {
  const std::string& user = uid(req);
  auto id = req.query_one("conversation_id").value_or("");
  if (!valid_id(id)) return invalid_reply({{json::array({"query", "conversation_id"}), "Not a valid id"}});
  auto conv = app.store->get("conversation", user, id);
  if (!conv) return error_reply(404, "That conversation doesn't exist");
  int users = 0, replies = 0;
  for (auto& m : app.store->list("message", user, id)) {
    if (!counts(m)) continue;
    users += text_of(m, "role") == "user";
    replies += text_of(m, "role") == "assistant";
  }
  json r = ratings_of(app, user);
  // Each side needs two counted messages: two questions with one good and one failed reply give
  // users 2 and replies 1, so the chat isn't eligible. A private chat isn't eligible at any
  // length.
  bool eligible = !conv->value("is_private", false) && users >= 2 && replies >= 2;
  return ok_json(
      {{"eligible", eligible}, {"asked", r["asked"].value(id, false)}, {"last_prompt_at", r["last_prompt_at"]}});
}

KORVI_HANDLER(rating_shown)(App& app, Request& req) { return mark_asked(app, req); }
KORVI_HANDLER(rating_dismiss)(App& app, Request& req) { return mark_asked(app, req); }

KORVI_HANDLER(rating_send)(App& app, Request& req) {
  KORVI_BODY(body, req);
  FieldCheck check(body);
  auto rating = check.str("rating", true);
  auto reasons = check.list("reasons", false, true);
  auto comment = check.str("comment");
  if (!check.ok()) return check.reply();
  if (*rating != "up" && *rating != "down")
    return invalid_reply({{json::array({"body", "rating"}), "Input should be 'up' or 'down'"}});
  static const std::vector<std::string> kReasons = {"wrong", "ignored", "slow", "voice", "broke", "other"};
  json kept = json::array();
  // A missing list is read as no reasons. Reasons are checked for either rating, though only a
  // "down" record stores them.
  for (const auto& r : reasons && reasons->is_array() ? *reasons : json::array()) {
    if (!r.is_string() || std::find(kReasons.begin(), kReasons.end(), r.get<std::string>()) == kReasons.end())
      return invalid_reply({{json::array({"body", "reasons"}), "Unknown reason"}});
    kept.push_back(r);
  }
  std::string text = comment.value_or("");
  size_t chars = 0;
  // Counts UTF-8 characters, not bytes: continuation bytes have the form 10xxxxxx and are skipped,
  // so "é" (C3 A9) adds 1.
  for (unsigned char c : text) chars += (c & 0xC0) != 0x80;
  if (chars > 1000) return invalid_reply({{json::array({"body", "comment"}), "At most 1,000 characters"}});
  std::string id;
  // Parses the request body again for conversation_id. Coming after the other checks, a bad
  // rating, reason or comment is answered before the chat is looked up.
  if (auto bad = body_conversation(app, req, id)) return *bad;
  json record = {{"id", new_id("rating")}, {"conversation_id", id},
                 {"rating", *rating},      {"reasons", *rating == "down" ? kept : json::array()},
                 {"comment", text},        {"created_at", now_iso()}};
  // One rating per chat: a later answer (the details after the thumb) replaces the first.
  for (auto& old : app.store->list("rating", uid(req), id)) app.store->remove("rating", uid(req), text_of(old, "id"));
  if (!app.store->put("rating", uid(req), record["id"], id, record)) return store_failed();
  json r = ratings_of(app, uid(req));
  // Unlike mark_asked, this leaves last_prompt_at alone, so that time still tells when a prompt
  // was last shown or dismissed.
  r["asked"][id] = true;
  if (!app.store->put_setting(uid(req), kRatings, r)) return store_failed();
  return no_content();
}

KORVI_HANDLER(cloud_models)(App&, Request&) {
  return ok_json(
      {{"providers",
        {{"anthropic",
          json::array({model("claude-sonnet-4-5", "Claude Sonnet 4.5", "Writing and careful reasoning", 0.012, 2),
                       model("claude-haiku-4-5", "Claude Haiku 4.5", "Quick everyday answers", 0.002, 1)})},
         {"openai", json::array({model("gpt-5", "GPT-5", "Hard questions and code", 0.02, 3)})},
         {"xai", json::array({model("grok-4", "Grok 4", "News and what people say on X", 0.015, 2)})}}}});
}

}  // namespace korvi_api::handlers
