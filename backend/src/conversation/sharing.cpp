// Chats leaving and coming back: share links with their check for personal details, the read-only
// page a link shows, imports of a shared chat, and branches.
#include <glib.h>

#include <ctime>
#include <variant>

#include "handlers/common.hpp"
#include "handlers/index.hpp"
#include "text_scan.hpp"

namespace korvi_api::handlers {

namespace {

// Publishes copies of chat messages under a token, and copies messages into new chats. A share
// starts with a check that lists personal details and connected sources; the share call repeats
// the check, wants `confirmed` if anything was found, and stores a record holding a snapshot of
// the messages. shared_page and import_shared_chat find that record by its token among all users'
// shares and read only the snapshot, never the live chat. Whole-chat and single-reply links have
// the same kind of record and differ by its `reply` flag. Branching copies from the user's own
// chat and needs no share.
constexpr const char* kShare = "share_chat";
constexpr const char* kPrivateReason =
    "Private chats can't be shared by a link: nothing from them ever leaves this computer that way. The share sheet "
    "still works.";

// Formats seconds since 1970 as UTC and drops any fraction: 86400.5 gives 1970-01-02T00:00:00Z.
// tm_year counts from 1900 and tm_mon from 0, hence the two additions.
std::string iso_at(double seconds) {
  std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02dZ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}

// A message that can go on a page or into a copy: said by someone, with text, and not a failure.
bool shareable(const json& m) {
  // Share checks, new links, link updates and single replies all pick messages by this one test,
  // so what a check lists and what a link may hold stay the same. Changing it changes them
  // together.
  std::string role = text_of(m, "role");
  return (role == "user" || role == "assistant") && !text_of(m, "content").empty() && !m.value("failed", false);
}

// A link lives for 7 or 30 days, or until sharing stops (null).
std::optional<Reply> bad_expiry(const json& days) {
  // The integer test comes before get<int>(), so a string or a fraction such as 7.5 gets the
  // 422-style field reply below instead of being converted; 7.5 would otherwise become 7.
  if (days.is_null() || (days.is_number_integer() && (days.get<int>() == 7 || days.get<int>() == 30))) return std::nullopt;
  return invalid_reply({{json::array({"body", "expires_days"}), "Input should be null, 7 or 30"}});
}

// The same moment in two forms: a number of seconds that expired() compares, and the text from
// expiry_at that clients see. With 7 days both lie 604800 seconds after `now`; null stays null in
// both and means no end.
json expiry_ts(const json& days, double now) { return days.is_null() ? json(nullptr) : json(now + days.get<int>() * 86400.0); }
json expiry_at(const json& days, double now) {
  return days.is_null() ? json(nullptr) : json(iso_at(now + days.get<int>() * 86400.0));
}

// Personal details the stand-in recognises in a text.
json findings_in(const std::string& text) {
  json out = json::array();
  for (const auto& found : text_scan::email_addresses(text)) out.push_back({{"text", found}, {"kind", "email address"}});
  for (const auto& found : text_scan::phone_numbers(text)) out.push_back({{"text", found}, {"kind", "phone number"}});
  return out;
}

// Counts only attachments that are stored files of this user with a content type starting with
// "image/". Ids that aren't strings and files no longer in the store are passed over, so the
// number can be lower than the number of attachments.
int image_count(App& app, const std::string& user, const json& m) {
  int n = 0;
  for (const auto& id : m.value("attachment_ids", json::array())) {
    if (!id.is_string()) continue;
    auto f = app.store->get("file", user, id.get<std::string>());
    if (f && text_of(*f, "content_type").rfind("image/", 0) == 0) ++n;
  }
  return n;
}

// Builds what the share sheet shows for one message, and is also the input to flagged(). `length`
// is in bytes, so "é" counts 2. `question_findings` stays empty here; share_reply_check works out
// the findings of a question itself.
json checked_message(App& app, const std::string& user, const json& m) {
  std::string text = text_of(m, "content");
  json findings = findings_in(text);
  json sources = m.value("connected_sources", json::array());
  return {{"id", m["id"]},
          {"role", m["role"]},
          {"text", text},
          {"length", text.size()},
          {"images", image_count(app, user, m)},
          {"findings", findings},
          {"question_findings", json::array()},
          {"sources", sources.is_array() ? sources : json::array()}};
}

// Decides whether sharing needs a confirmation. Connected sources count as much as details found
// in the text; images don't count.
bool flagged(const json& checked) { return !checked["findings"].empty() || !checked["sources"].empty(); }

// Keeps the order the store lists messages in. Snapshots and new_since rely on that order being
// the order of the chat.
std::vector<json> shareable_messages(App& app, const std::string& user, const std::string& conversation) {
  std::vector<json> out;
  for (auto& m : app.store->list("message", user, conversation))
    if (shareable(m)) out.push_back(m);
  return out;
}

// The link record the settings list shows.
json link_view(const json& s) {
  return {{"id", s["id"]},
          {"title", s["title"]},
          {"url", s["url"]},
          {"messages", s["snapshot"].size()},
          {"views", s.value("views", 0)},
          {"created_at", s["created_at"]},
          {"updated_at", s["updated_at"]},
          {"expires_at", s["expires_at"]}};
}

// One shared reply as the share dialog and the settings list show it.
json reply_view(const json& s) {
  return {{"id", s["id"]},
          {"url", s["url"]},
          {"preview", s.value("preview", json(nullptr))},
          {"expires_at", s["expires_at"]},
          {"views", s.value("views", 0)},
          {"with_question", s.value("with_question", false)}};
}

// A reply of the user's and the question it answered (the user message just before it).
struct ReplyWithQuestion {
  json reply;
  std::optional<json> question;
};

// Gives the reply with its question, or a ready 404 when the message is missing, isn't shareable
// or wasn't said by the assistant. Callers test for the Reply alternative first, because std::get
// on the wrong one throws.
std::variant<ReplyWithQuestion, Reply> reply_of(App& app, const std::string& user, const std::string& id) {
  auto m = app.store->get("message", user, id);
  if (!m || !shareable(*m) || text_of(*m, "role") != "assistant") return error_reply(404, "That reply doesn't exist");
  ReplyWithQuestion out{*m, std::nullopt};
  for (auto& other : app.store->list("message", user, text_of(*m, "conversation_id"))) {
    // Stopping at the reply leaves the last shareable user message before it in `question`. For
    // user A, user B, assistant R, asking for R gives B; with no user message before R it stays
    // empty.
    if (text_of(other, "id") == id) break;
    if (text_of(other, "role") == "user" && shareable(other)) out.question = other;
  }
  return out;
}

// A null expires_ts is not a number, so such a link never expires. A link whose time equals the
// present second counts as expired already.
bool expired(const json& s) { return s["expires_ts"].is_number() && s["expires_ts"].get<double>() <= now_seconds(); }

// Copies only id, role and text, so later changes to the chat don't reach the page, and cards and
// attachments aren't part of it. The id is needed later: new_since uses it to find where the page
// ends.
json snapshot_of(const std::vector<json>& messages) {
  json out = json::array();
  for (const auto& m : messages) out.push_back({{"id", m["id"]}, {"role", m["role"]}, {"content", m["content"]}});
  return out;
}

// A new link record for these messages of the chat, with its own token; not stored.
json new_share(App& app, const json& conv, const std::vector<json>& kept, const json& days) {
  // Read once for both expiry fields, so the number that is enforced and the text that is shown
  // name the same moment. Callers add their own fields to the record before they store it.
  double now = now_seconds();
  std::string token = random_token(18);
  return {{"id", new_id("share")},
          {"conversation_id", conv["id"]},
          {"title", conv["title"]},
          {"token", token},
          {"url", app.origin() + "/shared/" + token},
          {"snapshot", snapshot_of(kept)},
          {"views", 0},
          {"created_at", now_iso()},
          {"updated_at", now_iso()},
          {"expires_ts", expiry_ts(days, now)},
          {"expires_at", expiry_at(days, now)}};
}

// Messages of the chat written after the last one on the page.
std::vector<json> new_since(App& app, const std::string& user, const json& share) {
  auto all = shareable_messages(app, user, text_of(share, "conversation_id"));
  std::string last = share["snapshot"].empty() ? "" : text_of(share["snapshot"].back(), "id");
  std::vector<json> out;
  // With an empty snapshot there is no last message to find, so everything shareable counts as
  // new.
  bool after = last.empty();
  for (auto& m : all) {
    // Adding comes before the id test, so the last message on the page isn't added again: a page
    // ending at m3 of m1 to m5 gives m4 and m5. Swapping the two lines would repeat m3.
    if (after) out.push_back(m);
    if (text_of(m, "id") == last) after = true;
  }
  // If the page's last message is gone from the chat or no longer shareable, its place is unknown,
  // and nothing is reported as new.
  return after ? out : std::vector<json>{};
}

struct Found {
  std::string owner;
  json share;
};

// Looks through the shares of all users, since a token says nothing about its owner. The owner is
// returned too, because shared_page must write the view count back under that user. Expiry is left
// to the callers.
std::optional<Found> share_by_token(App& app, const std::string& token) {
  for (auto& [owner, s] : app.store->list_any_user(kShare))
    if (text_of(s, "token") == token) return Found{owner, s};
  return std::nullopt;
}

// Escapes the title but inserts `inner` as it is, so callers must escape any user text they put in
// it. The policy header blocks scripts, images and other loads and allows only inline styles,
// which the page's own style block needs. no-store asks browsers not to keep a copy that could
// outlive the sharing.
Reply html_page(int status, const std::string& title, const std::string& inner) {
  Reply r;
  r.status = status;
  r.content_type = "text/html; charset=utf-8";
  r.headers.emplace_back("Content-Security-Policy", "default-src 'none'; style-src 'unsafe-inline'");
  r.headers.emplace_back("Cache-Control", "no-store");
  r.headers.emplace_back("X-Robots-Tag", "noindex");
  r.body =
      "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\"><meta name=\"robots\" content=\"noindex\">"
      "<title>" +
      html_escape(title) +
      "</title><style>body{font-family:system-ui,sans-serif;max-width:720px;margin:40px auto;padding:0 16px}"
      ".msg{margin:16px 0;white-space:pre-wrap}.who{font-weight:600}</style></head><body><h1>" +
      html_escape(title) + "</h1>" + inner + "</body></html>";
  return r;
}

}  // namespace

KORVI_HANDLER(share_chat_check)(App& app, Request& req) {
  const std::string& user = uid(req);
  auto conv = app.store->get("conversation", user, req.param("conversation"));
  if (!conv) return error_reply(404, "That conversation doesn't exist");
  // A private chat is a normal answer here, with the reason as text for the share sheet;
  // share_chat refuses the same chat with a 403. None of its messages are listed.
  if (conv->value("is_private", false))
    return ok_json({{"private", true},
                    {"can_link", false},
                    {"message", kPrivateReason},
                    {"title", (*conv)["title"]},
                    {"messages", json::array()}});
  json messages = json::array();
  for (auto& m : shareable_messages(app, user, req.param("conversation")))
    messages.push_back(checked_message(app, user, m));
  return ok_json({{"private", false},
                  {"can_link", true},
                  {"message", nullptr},
                  {"title", (*conv)["title"]},
                  {"messages", messages}});
}

KORVI_HANDLER(share_chat)(App& app, Request& req) {
  const std::string& user = uid(req);
  KORVI_BODY(body, req);
  std::vector<std::string> ids;
  if (auto bad = read_id_list(body, "message_ids", true, ids)) return *bad;
  FieldCheck check(body);
  auto include_images = check.boolean("include_images");
  auto show_name = check.boolean("show_name");
  auto confirmed = check.boolean("confirmed");
  if (!check.ok()) return check.reply();
  const json days = body.value("expires_days", json(nullptr));
  if (auto bad = bad_expiry(days)) return *bad;
  if (ids.empty()) return invalid_reply({{json::array({"body", "message_ids"}), "Keep at least one message"}});

  auto conv = app.store->get("conversation", user, req.param("conversation"));
  if (!conv) return error_reply(404, "That conversation doesn't exist");
  if (conv->value("is_private", false)) return error_reply(403, kPrivateReason);
  std::vector<json> kept;
  bool any_flagged = false;
  // Walks the chat and not the requested ids, so the page follows the order of the chat however
  // the request lists them.
  for (auto& m : shareable_messages(app, user, req.param("conversation"))) {
    if (std::find(ids.begin(), ids.end(), text_of(m, "id")) == ids.end()) continue;
    // Once one message is flagged, `||` skips the check for the rest, as one is enough to ask for
    // confirmation.
    any_flagged = any_flagged || flagged(checked_message(app, user, m));
    kept.push_back(m);
  }
  // An id that is missing, from another chat or not shareable leaves `kept` short: three ids with
  // two found gives 400, and no link is made with a message silently left out.
  if (kept.size() != ids.size()) return error_reply(400, "Some of those messages aren't in this chat any more.");
  // Nothing is stored yet at this point, so the client can ask the user and send the same request
  // again with `confirmed` set.
  if (any_flagged && !confirmed.value_or(false))
    return error_reply(409, "Some of these messages have personal details. Confirm to share them anyway.");

  json share = new_share(app, *conv, kept, days);
  share["include_images"] = include_images.value_or(false);
  // The name is copied into the record now, so a later change of display name doesn't show on this
  // link.
  share["shared_by"] = show_name.value_or(false) ? json(req.user->display_name) : json(nullptr);
  if (!app.store->put(kShare, user, share["id"], (*conv)["id"], share)) return store_failed();
  return ok_json({{"url", share["url"]}, {"expires_at", share["expires_at"]}, {"messages", kept.size()}}, 201);
}

KORVI_HANDLER(shared_links)(App& app, Request& req) {
  json chats = json::array();
  json replies = json::array();
  // The `reply` flag, set only by share_reply, picks both the list and the view. Whole-chat
  // records don't have it and fall back to false.
  for (auto& s : app.store->list(kShare, uid(req), std::nullopt, true))
    (s.value("reply", false) ? replies : chats).push_back(s.value("reply", false) ? reply_view(s) : link_view(s));
  return ok_json({{"shares", replies}, {"chats", chats}, {"signed_in", true}});
}

// Shows what an update would add and whether it needs confirming, without writing anything.
// share_chat_update works out the new messages again for itself.
KORVI_HANDLER(share_chat_update_check)(App& app, Request& req) {
  const std::string& user = uid(req);
  auto share = app.store->get(kShare, user, req.param("share"));
  if (!share) return error_reply(404, "That link isn't shared any more.");
  json fresh = json::array();
  bool needs = false;
  for (auto& m : new_since(app, user, *share)) {
    json c = checked_message(app, user, m);
    needs = needs || flagged(c);
    fresh.push_back(c);
  }
  return ok_json({{"needs_confirm", needs}, {"new_messages", fresh}});
}

KORVI_HANDLER(share_chat_update)(App& app, Request& req) {
  const std::string& user = uid(req);
  KORVI_BODY(body, req);
  FieldCheck check(body);
  auto confirmed = check.boolean("confirmed");
  if (!check.ok()) return check.reply();
  auto share = app.store->get(kShare, user, req.param("share"));
  if (!share) return error_reply(404, "That link isn't shared any more.");
  // Computed afresh, not taken from the earlier check, so a message written between the two calls
  // is also checked before it goes on the page.
  auto fresh = new_since(app, user, *share);
  bool needs = false;
  for (auto& m : fresh) needs = needs || flagged(checked_message(app, user, m));
  if (needs && !confirmed.value_or(false))
    return error_reply(409, "Some of the new messages have personal details. Confirm to share them anyway.");
  // Appends to the same record, so the address, view count and expiry stay as they were, and the
  // next update starts after these messages. With nothing new, the title and updated_at are still
  // refreshed.
  for (auto& m : snapshot_of(fresh)) (*share)["snapshot"].push_back(m);
  if (auto conv = app.store->get("conversation", user, text_of(*share, "conversation_id")))
    (*share)["title"] = (*conv)["title"];
  (*share)["updated_at"] = now_iso();
  if (!app.store->put(kShare, user, (*share)["id"], text_of(*share, "conversation_id"), *share)) return store_failed();
  return ok_json(link_view(*share));
}

KORVI_HANDLER(share_reply_check)(App& app, Request& req) {
  const std::string& user = uid(req);
  auto found = reply_of(app, user, req.param("message"));
  if (auto* bad = std::get_if<Reply>(&found)) return *bad;
  auto& [reply, question] = std::get<ReplyWithQuestion>(found);
  auto conv = app.store->get("conversation", user, text_of(reply, "conversation_id"));
  // A reply whose chat can't be found is treated like a private one, and its text isn't returned.
  if (!conv || conv->value("is_private", false)) return ok_json({{"private", true}, {"message", kPrivateReason}});
  json checked = checked_message(app, user, reply);
  // With no question the text is empty. Its findings are returned apart from the reply's, so the
  // user can see which of the two holds the details and leave the question out.
  std::string asked = question ? text_of(*question, "content") : "";
  return ok_json({{"private", false},
                  {"message", nullptr},
                  {"question", asked},
                  {"findings", checked["findings"]},
                  {"question_findings", findings_in(asked)},
                  {"sources", checked["sources"]}});
}

KORVI_HANDLER(share_reply)(App& app, Request& req) {
  const std::string& user = uid(req);
  KORVI_BODY(body, req);
  FieldCheck check(body);
  auto with_question = check.boolean("include_question");
  auto confirmed = check.boolean("confirmed");
  if (!check.ok()) return check.reply();
  const json days = body.value("expires_days", json(nullptr));
  if (auto bad = bad_expiry(days)) return *bad;
  auto found = reply_of(app, user, req.param("message"));
  if (auto* bad = std::get_if<Reply>(&found)) return *bad;
  auto& [reply, question] = std::get<ReplyWithQuestion>(found);
  auto conv = app.store->get("conversation", user, text_of(reply, "conversation_id"));
  if (!conv || conv->value("is_private", false)) return error_reply(403, kPrivateReason);
  // The question goes along unless the request says no. The result, not the request, is stored as
  // with_question, so a reply without a question records false.
  bool asked = with_question.value_or(true) && question.has_value();
  std::vector<json> kept;
  // Question first, so the page reads in the order of the chat.
  if (asked) kept.push_back(*question);
  kept.push_back(reply);
  bool any_flagged = false;
  // Checks only what will be on the page: a phone number in a question that is left out doesn't
  // call for confirmation.
  for (auto& m : kept) any_flagged = any_flagged || flagged(checked_message(app, user, m));
  if (any_flagged && !confirmed.value_or(false))
    return error_reply(409, "This reply has personal details. Confirm to share it anyway.");
  json share = new_share(app, *conv, kept, days);
  share["reply"] = true;
  // Stored with the record, so the settings list can show the start of the reply without opening
  // the snapshot.
  share["preview"] = cut_text(text_of(reply, "content"), 120);
  share["with_question"] = asked;
  if (!app.store->put(kShare, user, share["id"], (*conv)["id"], share)) return store_failed();
  return ok_json(reply_view(share), 201);
}

KORVI_HANDLER(stop_sharing_reply)(App& app, Request& req) {
  auto share = app.store->get(kShare, uid(req), req.param("share"));
  // Answers 404 for a whole-chat link too, since only records with the `reply` flag belong here.
  if (!share || !share->value("reply", false)) return error_reply(404, "That link isn't shared any more.");
  if (!app.store->remove(kShare, uid(req), req.param("share"))) return store_failed();
  return no_content();
}

KORVI_HANDLER(stop_sharing_chat)(App& app, Request& req) {
  if (!app.store->get(kShare, uid(req), req.param("share")))
    return error_reply(404, "That link isn't shared any more.");
  // Removing the record is what ends the link: share_by_token no longer finds the token, and both
  // the page and the import answer 404.
  if (!app.store->remove(kShare, uid(req), req.param("share"))) return store_failed();
  return no_content();
}

// Works from the token alone and never reads the visitor's user id. A stopped link gets 404, while
// an expired one, whose record still exists, gets 410 with a different text.
KORVI_HANDLER(shared_page)(App& app, Request& req) {
  auto found = share_by_token(app, req.param("token"));
  if (!found)
    return html_page(404, "This chat isn't shared any more", "<p>The person who shared it stopped sharing.</p>");
  json& s = found->share;
  if (expired(s)) return html_page(410, "This link has expired", "<p>Ask the person who shared it for a new link.</p>");
  // Comes after the expiry test, so only pages really shown are counted, reloads included. The
  // count is saved under the owner of the link, and a failed save doesn't keep the page from being
  // shown.
  s["views"] = s.value("views", 0) + 1;
  app.store->put(kShare, found->owner, s["id"], text_of(s, "conversation_id"), s);
  // Message text, token and name are each escaped while this is built, because html_page inserts
  // it unchanged.
  std::string inner;
  for (const auto& m : s["snapshot"])
    inner += "<div class=\"msg\"><div class=\"who\">" + std::string(text_of(m, "role") == "user" ? "You" : "Korvi") +
             "</div>" + html_escape(text_of(m, "content")) + "</div>";
  std::string by = text_of(s, "shared_by");
  inner += "<p><a data-testid=\"continue-in-korvi\" href=\"korvi://import?token=" + html_escape(text_of(s, "token")) +
           "\">Continue in Korvi</a>" + (by.empty() ? "" : " · Shared by " + html_escape(by)) + "</p>";
  return html_page(200, text_of(s, "title"), inner);
}

KORVI_HANDLER(import_shared_chat)(App& app, Request& req) {
  KORVI_BODY(body, req);
  FieldCheck check(body);
  auto token = check.str("token", true);
  if (!check.ok()) return check.reply();
  // Refuses a malformed token before share_by_token has to go through every share.
  if (!text_scan::word_chars(*token, 8, 32, "_-")) return invalid_reply({{json::array({"body", "token"}), "Not a valid link"}});
  auto found = share_by_token(app, *token);
  if (!found) return error_reply(404, "That chat isn't shared any more.");
  if (expired(found->share)) return error_reply(410, "That link has expired.");
  const std::string& user = uid(req);
  std::string pid = general_project(app, user)["id"];
  json conv = new_conversation(pid, text_of(found->share, "title"), false);
  // The chat and its messages are written in one transaction, and a failed put returns before the
  // commit, so the new id is only reported once the whole copy is stored.
  Store::Tx tx(*app.store);
  if (!app.store->put("conversation", user, conv["id"], pid, conv)) return store_failed();
  for (const auto& m : found->share["snapshot"]) {
    // Each message gets a new id and the time of the import; only role and text come from the
    // snapshot. The copy belongs to the importing user and keeps no tie to the shared chat.
    json msg = {{"id", new_id("msg")},     {"conversation_id", conv["id"]}, {"role", m["role"]},
                {"content", m["content"]}, {"cards", json::array()},        {"created_at", now_iso()}};
    if (!app.store->put("message", user, msg["id"], conv["id"], msg)) return store_failed();
  }
  if (!tx.commit()) return store_failed();
  return ok_json({{"conversation_id", conv["id"]}, {"title", conv["title"]}}, 201);
}

KORVI_HANDLER(branch_conversation)(App& app, Request& req) {
  const std::string& user = uid(req);
  KORVI_BODY(body, req);
  FieldCheck check(body);
  auto message_id = check.str("message_id", true);
  if (!check.ok()) return check.reply();
  auto conv = app.store->get("conversation", user, req.param("conversation"));
  if (!conv) return error_reply(404, "That conversation doesn't exist");
  if (conv->value("is_private", false)) return error_reply(403, "Private chats can't be branched.");
  // Takes the full message list without the shareable() test, so failed or empty messages before
  // the chosen one are copied as well.
  auto messages = app.store->list("message", user, req.param("conversation"));
  auto at =
      std::find_if(messages.begin(), messages.end(), [&](const json& m) { return text_of(m, "id") == *message_id; });
  if (at == messages.end()) return error_reply(404, "That message isn't in this chat.");
  std::string pid = text_of(*conv, "project_id");
  json branch = new_conversation(pid, text_of(*conv, "title"), false);
  // Keeps the title as it is now, so the branch can still name its source after that chat is
  // renamed.
  branch["branched_from"] = {{"id", (*conv)["id"]}, {"title", (*conv)["title"]}};
  branch["agent_mode"] = conv->value("agent_mode", json("chat"));
  Store::Tx tx(*app.store);
  if (!app.store->put("conversation", user, branch["id"], pid, branch)) return store_failed();
  int copied = 0;
  // Runs up to and including the chosen message: branching at b in a, b, c copies a and b. Whole
  // records are copied, cards and attachment ids included; only the id and the chat id change.
  for (auto it = messages.begin(); it != std::next(at); ++it) {
    json m = *it;
    m["id"] = new_id("msg");
    m["conversation_id"] = branch["id"];
    if (!app.store->put("message", user, m["id"], branch["id"], m)) return store_failed();
    ++copied;
  }
  if (!tx.commit()) return store_failed();
  // Set after the branch was stored, so the count is part of the reply only and not of the saved
  // record.
  branch["message_count"] = copied;
  return ok_json(branch, 201);
}

KORVI_HANDLER(share_files)(App& app, Request& req) {
  auto m = app.store->get("message", uid(req), req.param("message"));
  if (!m) return error_reply(404, "That message doesn't exist");
  std::vector<std::string> ids;
  // Collects ids from the attachments first and then from the file cards. The list isn't reduced
  // to distinct ids, so a file named in both places is returned twice.
  for (const auto& id : m->value("attachment_ids", json::array()))
    if (id.is_string()) ids.push_back(id);
  for (const auto& card : m->value("cards", json::array()))
    if (text_of(card, "type") == "file" && !text_of(card, "file_id").empty()) ids.push_back(text_of(card, "file_id"));
  json files = json::array();
  for (const auto& id : ids) {
    // Only the user's own stored files; the path is built from the id, never taken from the record.
    if (!valid_id(id) || !app.store->get("file", uid(req), id)) continue;
    std::string path = app.files_dir + "/" + id;
    // A file record can outlast its data on disk; such an id is left out, and the other paths are
    // still returned.
    if (g_file_test(path.c_str(), G_FILE_TEST_IS_REGULAR)) files.push_back(path);
  }
  return ok_json({{"files", files}});
}

}  // namespace korvi_api::handlers
