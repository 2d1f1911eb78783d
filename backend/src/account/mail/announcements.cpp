// The day brief and new-mail announcements: what is waiting to be announced, the question Korvi
// puts into the open chat, and the answers to it. There is no mail account behind this stand-in,
// so announcements and briefs are made by test control; everything after that is live.
#include <cmath>

#include "handlers/common.hpp"
#include "handlers/index.hpp"

namespace korvi_api::handlers {

namespace {

// Carries new-mail announcements and day briefs from waiting to asked and, for mail, to answered.
// The control handlers create a pending record together with its notification, the pending
// handlers report the oldest one waiting, and the ask handlers post the question into a chat and
// note that chat and message on the record. mail_answer passes the reply to follow_up, which picks
// the next state and the words to say. Steps that write several records share one Store::Tx and
// commit last, so a record and the message it points to are saved together.
constexpr const char* kMail = "mail_announcement";
constexpr const char* kBrief = "life_brief";
constexpr const char* kMailSettings = "mail_settings";
constexpr const char* kBriefQuestion = "Your day's ready — want me to go through it?";

// On failure the refusal is filled in and the caller must return it; on success it is left
// untouched. A malformed id is not looked up and gets the same 404 as an unknown one.
std::optional<json> open_chat(App& app, const std::string& user, const std::string& id, Reply& refusal) {
  auto conv = valid_id(id) ? app.store->get("conversation", user, id) : std::nullopt;
  if (!conv) {
    refusal = error_reply(404, "That conversation doesn't exist");
    return std::nullopt;
  }
  // A private chat keeps nothing, so nothing is announced into it.
  if (conv->value("is_private", false)) {
    refusal = error_reply(409, "Private chats don't get announcements.");
    return std::nullopt;
  }
  return conv;
}

bool announcing(App& app, const std::string& user) {
  auto s = app.store->setting(user, kMailSettings);
  // Announcing is on unless it was turned off: a missing setting and a missing enabled field both
  // count as on.
  return !s || s->value("enabled", true);
}

// The oldest record of a kind still waiting to be announced.
std::optional<json> oldest_pending(App& app, const std::string& user, const char* kind) {
  // The first pending record wins, so this leans on the order list uses by default. Records in
  // later states stay stored and are passed over.
  for (auto& r : app.store->list(kind, user, std::nullopt))
    if (text_of(r, "state") == "pending") return r;
  return std::nullopt;
}

// Tells whether the question is still there to point to. Once its message is gone, the ask
// handlers may post it again.
bool message_exists(App& app, const std::string& user, const json& record) {
  std::string msg = text_of(record, "message_id");
  return !msg.empty() && app.store->get("message", user, msg).has_value();
}

std::string first_sender(const json& a) {
  // Looking up a key on a const json needs the key to exist, so each announcement must carry
  // items; control_add_mail writes it even when the request gave none.
  const json& items = a["items"];
  if (items.is_array() && !items.empty()) {
    std::string from = text_of(items[0], "from");
    if (!from.empty()) return from;
  }
  return "someone";
}

// Korvi's follow-up to an answer: the line said and shown, and any card.
struct FollowUp {
  std::string line;
  json cards = json::array();
  bool speak = true;
  bool stop_announcing = false;
};

// Moves the announcement to its next state.
FollowUp follow_up(json& a, const std::string& answer) {
  // Must be read before the state is overwritten below, because both "stop" and "later" mean
  // something different after the confirming question.
  bool confirming_stop = text_of(a, "state") == "stop_asked";
  std::string id = a["id"];
  // Turning announcements off takes two answers: the first "stop" moves the state from asked to
  // stop_asked, and the second moves it to answered and sets stop_announcing for mail_answer to
  // act on.
  if (answer == "stop" && confirming_stop) {
    a["state"] = "answered";
    return {"Done. I won't announce new email any more. You can turn it back on in Settings, under Notifications.",
            json::array(), true, true};
  }
  if (answer == "stop") {
    a["state"] = "stop_asked";
    return {"Stop announcing new email?", json::array({{{"type", "mail_stop_confirm"}, {"announcement_id", id}}})};
  }
  // Every answer but the first "stop" ends here, including one given to the confirming question. A
  // later "stop" would therefore ask for confirmation again.
  a["state"] = "answered";
  if (answer == "later")
    return {confirming_stop ? "OK, I'll keep announcing new email." : "OK, it can wait. It's in your inbox."};
  if (answer == "who") return {"It's from " + first_sender(a) + "."};
  json details = {{"type", "mail_details"}, {"items", a["items"]}};
  // The details are on screen, so this line is not spoken.
  if (answer == "show") return {"Here it is.", json::array({details}), false};
  std::string line;
  for (const auto& item : a["items"]) {
    std::string subject = text_of(item, "subject");
    std::string summary = text_of(item, "summary");
    // For a mail from Ann Example about Lunch on Friday with no summary this adds "From Ann
    // Example: Lunch on Friday."; further mails follow after a space. The explicit std::string is
    // needed because two character pointers cannot be added.
    line += (line.empty() ? "" : " ") + std::string("From ") + text_of(item, "from") + ": " +
            (subject.empty() ? "no subject" : subject) + "." + (summary.empty() ? "" : " " + summary);
  }
  return {line.empty() ? "It's from " + first_sender(a) + "." : line, json::array({details})};
}

// The index wraps at three, so 4 gives Bob again. Name, address and subject use the same remainder
// and therefore stay matched; i must not be negative.
json sample_mail(int i) {
  static const char* const from[] = {"Ann Example", "Bob Example", "Cleo Example"};
  static const char* const subject[] = {"Lunch on Friday", "The report draft", "Tickets for Saturday"};
  return {{"from", from[i % 3]},
          {"address", std::string(i % 3 == 0   ? "ann"
                                  : i % 3 == 1 ? "bob"
                                               : "cleo") +
                          "@example.com"},
          {"subject", subject[i % 3]},
          {"summary", ""},
          {"text", ""},
          {"attachments", json::array()}};
}

// Builds the record without storing it; the caller saves it in the same transaction as the thing
// it announces.
json notification(const std::string& kind, const std::string& title, json data) {
  return {{"id", new_id("note")},
          {"kind", kind},
          {"title", title},
          {"body", ""},
          {"read", false},
          {"created_at", now_iso()},
          {"conversation_id", nullptr},
          {"approval_id", nullptr},
          {"data", std::move(data)}};
}

}  // namespace

// Returns the message with its new id so that callers can record it, or no value when the write
// failed. It opens no transaction itself; callers that must save more alongside it open one first.
// The conversation is not checked here.
std::optional<json> add_assistant_message(App& app, const std::string& user, const std::string& conversation,
                                          const std::string& content, json cards) {
  json msg = {{"id", new_id("msg")}, {"conversation_id", conversation}, {"role", "assistant"},
              {"content", content},  {"cards", std::move(cards)},       {"created_at", now_iso()},
              {"provider", "local"}, {"used_skills", json::array()},    {"created_task_ids", json::array()}};
  if (!app.store->put("message", user, msg["id"], conversation, msg)) return std::nullopt;
  return msg;
}

// No value means success and a filled user; otherwise the caller returns the reply. An unknown
// address is reported as an error on the email field.
std::optional<Reply> control_user(App& app, const json& body, User& user) {
  FieldCheck check(body);
  auto email = check.str("email", true);
  if (!check.ok()) return check.reply();
  auto found = app.store->user_by_email(*email);
  if (!found) return invalid_reply({{json::array({"body", "email"}), "No account has that e-mail"}});
  user = found->user;
  return std::nullopt;
}

KORVI_HANDLER(life_brief_pending)(App& app, Request& req) {
  auto b = oldest_pending(app, uid(req), kBrief);
  // Sends just the id, or null when no brief is waiting. The setting that silences mail
  // announcements has no effect here.
  return ok_json({{"brief", b ? json{{"id", (*b)["id"]}} : json(nullptr)}});
}

KORVI_HANDLER(life_brief_ask)(App& app, Request& req) {
  const std::string& user = uid(req);
  KORVI_BODY(body, req);
  FieldCheck check(body);
  auto conv_id = check.str("conversation_id", true);
  if (!check.ok()) return check.reply();
  Reply refusal;
  if (!open_chat(app, user, *conv_id, refusal)) return refusal;
  // The newest brief, whether or not it was announced yet: the bell's entry asks for it later.
  auto briefs = app.store->list(kBrief, user, std::nullopt, true, 1);
  if (briefs.empty()) return error_reply(404, "Your day isn't ready yet.");
  json brief = briefs.front();
  // Asking twice in the same chat does not repeat the question.
  if (text_of(brief, "conversation_id") == *conv_id && message_exists(app, user, brief))
    return ok_json({{"speak", kBriefQuestion}, {"conversation_id", *conv_id}, {"message_id", brief["message_id"]}});
  // Covers the chat message and the brief, so the question is not saved without the brief pointing
  // to it. A different chat, or a deleted question, leads here and moves the brief to the new
  // message.
  Store::Tx tx(*app.store);
  auto msg = add_assistant_message(app, user, *conv_id, kBriefQuestion,
                                   json::array({{{"type", "day_brief_ask"}, {"brief_id", brief["id"]}}}));
  if (!msg) return store_failed();
  brief["state"] = "asked";
  brief["conversation_id"] = *conv_id;
  brief["message_id"] = (*msg)["id"];
  // The commit comes last in the condition, so it is attempted only after the write succeeded.
  if (!app.store->put(kBrief, user, brief["id"], "", brief) || !tx.commit()) return store_failed();
  return ok_json({{"speak", kBriefQuestion}, {"conversation_id", *conv_id}, {"message_id", (*msg)["id"]}});
}

KORVI_HANDLER(mail_pending)(App& app, Request& req) {
  const std::string& user = uid(req);
  // With announcements turned off the records are not searched and stay pending, so they can
  // surface if the setting is turned back on.
  auto a = announcing(app, user) ? oldest_pending(app, user, kMail) : std::nullopt;
  if (!a) return ok_json({{"announcement", nullptr}});
  // Whole seconds since arrival. A missing arrival time counts as now, and the lower bound keeps a
  // time ahead of the clock from giving a negative age.
  double age = std::max(0.0, std::floor(now_seconds() - a->value("arrived_at", now_seconds())));
  return ok_json({{"announcement", {{"id", (*a)["id"]}, {"quiet", a->value("quiet", false)}, {"age_s", age}}}});
}

KORVI_HANDLER(mail_ask)(App& app, Request& req) {
  const std::string& user = uid(req);
  KORVI_BODY(body, req);
  FieldCheck check(body);
  auto conv_id = check.str("conversation_id", true);
  if (!check.ok()) return check.reply();
  auto a = app.store->get(kMail, user, req.param("announcement"));
  if (!a) return error_reply(404, "That email announcement is gone.");
  // Already asked in a chat that still holds the question: point there instead of asking again.
  if (text_of(a, "state") != "pending" && message_exists(app, user, *a))
    return ok_json(
        {{"speak", nullptr}, {"conversation_id", (*a)["conversation_id"]}, {"message_id", (*a)["message_id"]}});
  // The chat is checked after the early return above, so an announcement asked earlier is found
  // whatever chat this request names. That return has a null speak, so the question is not read
  // out twice.
  Reply refusal;
  if (!open_chat(app, user, *conv_id, refusal)) return refusal;
  int count = a->value("count", 1);
  // A count of 1 gets the singular wording; 3 gives "You have 3 new emails."
  std::string line = count == 1 ? "You have a new email. Want me to tell you about it?"
                                : "You have " + std::to_string(count) + " new emails. Want me to tell you about them?";
  // The question and the announcement's new state are saved together; otherwise a failed second
  // write would leave a question in the chat with the record still pending.
  Store::Tx tx(*app.store);
  auto msg = add_assistant_message(
      app, user, *conv_id, line,
      json::array({{{"type", "mail_announce"}, {"count", count}, {"announcement_id", (*a)["id"]}}}));
  if (!msg) return store_failed();
  (*a)["state"] = "asked";
  (*a)["conversation_id"] = *conv_id;
  (*a)["message_id"] = (*msg)["id"];
  if (!app.store->put(kMail, user, (*a)["id"], "", *a) || !tx.commit()) return store_failed();
  return ok_json({{"speak", line}, {"conversation_id", *conv_id}, {"message_id", (*msg)["id"]}});
}

KORVI_HANDLER(mail_answer)(App& app, Request& req) {
  const std::string& user = uid(req);
  KORVI_BODY(body, req);
  FieldCheck check(body);
  auto conv_id = check.str("conversation_id", true);
  auto answer = check.str("answer", true);
  auto text = check.str("text");
  if (!check.ok()) return check.reply();
  if (*answer != "yes" && *answer != "who" && *answer != "show" && *answer != "later" && *answer != "stop")
    return invalid_reply({{json::array({"body", "answer"}), "Input should be yes, who, show, later or stop"}});
  auto a = app.store->get(kMail, user, req.param("announcement"));
  if (!a) return error_reply(404, "That email announcement is gone.");
  // The page answers "later" by itself when nobody reacted; an answer the user already gave wins.
  if (text.value_or("") == "timeout") {
    // The timeout applies only while the question is open. An announcement already answered, or
    // waiting on the stop confirmation, is left as it is, and the reply is the same either way. No
    // message is added to the chat.
    if (text_of(a, "state") == "asked") {
      (*a)["state"] = "answered";
      (*a)["answer"] = "later";
      if (!app.store->put(kMail, user, (*a)["id"], "", *a)) return store_failed();
    }
    return ok_json({{"speak", nullptr}});
  }
  Reply refusal;
  if (!open_chat(app, user, *conv_id, refusal)) return refusal;
  // Opened before any write, so the mail setting, the follow-up message and the announcement are
  // committed as one.
  Store::Tx tx(*app.store);
  // Changes the loaded announcement in memory; the new state lasts only once the record is put
  // back below.
  FollowUp f = follow_up(*a, *answer);
  (*a)["answer"] = *answer;
  if (f.stop_announcing) {
    // Starts from the stored settings so that their other fields survive turning this one off.
    json s = app.store->setting(user, kMailSettings).value_or(json::object());
    s["enabled"] = false;
    if (!app.store->put_setting(user, kMailSettings, s)) return store_failed();
  }
  auto msg = add_assistant_message(app, user, *conv_id, f.line, f.cards);
  // The message must exist before the reply can name it, and the commit runs last, once both
  // writes have succeeded.
  if (!msg || !app.store->put(kMail, user, (*a)["id"], "", *a) || !tx.commit()) return store_failed();
  return ok_json({{"speak", f.speak ? json(f.line) : json(nullptr)}, {"message_id", (*msg)["id"]}});
}

KORVI_HANDLER(control_add_mail)(App& app, Request& req) {
  KORVI_BODY(body, req);
  User user;
  if (auto bad = control_user(app, body, user)) return *bad;
  FieldCheck check(body);
  auto count = check.number("count");
  auto quiet = check.boolean("quiet");
  auto age = check.number("age_s");
  auto items = check.list("items");
  auto banner = check.boolean("banner");
  if (!check.ok()) return check.reply();
  // A given count wins, then the number of items, then 1. An empty items list without a count
  // gives 0, which the range test refuses.
  int n = static_cast<int>(count.value_or(items ? static_cast<double>(items->size()) : 1));
  if (n < 1 || n > 99) return invalid_reply({{json::array({"body", "count"}), "Input should be from 1 to 99"}});
  json list = json::array();
  // Entries that are not objects become empty objects, so they still hold their place and the
  // fields can be looked up later.
  if (items)
    for (const auto& it : *items) list.push_back(it.is_object() ? it : json::object());
  // Fills the list up to the count, continuing its numbering: with 2 items and a count of 5,
  // samples 2, 3 and 4 are added, from Cleo, Ann and Bob.
  for (int i = static_cast<int>(list.size()); i < n; ++i) list.push_back(sample_mail(i));
  // The arrival time is set back by age_s, with negative ages treated as 0, and mail_pending turns
  // it into an age again.
  json a = {{"id", new_id("mail")},
            {"count", n},
            {"items", list},
            {"quiet", quiet.value_or(false)},
            {"arrived_at", now_seconds() - std::max(0.0, age.value_or(0))},
            {"state", "pending"}};
  json data = {{"mail", a["id"]}};
  // Both flags are added only when true, so a missing key means false.
  if (banner.value_or(false)) data["banner"] = true;
  if (quiet.value_or(false)) data["quiet"] = true;
  json note = notification("mail", n == 1 ? "New email" : std::to_string(n) + " new emails", data);
  // The announcement and its notification are saved together, so neither appears without the
  // other.
  Store::Tx tx(*app.store);
  if (!app.store->put(kMail, user.id, a["id"], "", a) ||
      !app.store->put("notification", user.id, note["id"], "", note) || !tx.commit())
    return store_failed();
  return ok_json({{"announcement", a}, {"notification_id", note["id"]}});
}

KORVI_HANDLER(control_add_brief)(App& app, Request& req) {
  KORVI_BODY(body, req);
  User user;
  if (auto bad = control_user(app, body, user)) return *bad;
  // The brief starts without a chat or a message; life_brief_ask adds both when the question is
  // posted.
  json brief = {{"id", new_id("brief")}, {"state", "pending"}, {"created_at", now_iso()}};
  json note = notification("day_brief", "Your day is ready", json::object());
  Store::Tx tx(*app.store);
  if (!app.store->put(kBrief, user.id, brief["id"], "", brief) ||
      !app.store->put("notification", user.id, note["id"], "", note) || !tx.commit())
    return store_failed();
  return ok_json({{"brief", brief}, {"notification_id", note["id"]}});
}

}  // namespace korvi_api::handlers
