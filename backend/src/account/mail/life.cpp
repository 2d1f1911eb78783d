// The morning brief's settings, the lists Korvi keeps from the user's mail (deliveries, and
// subscriptions with the money summary), and the day's actions a card offers to handle. There is
// no mail behind this stand-in: test control fills the lists and seeds a chat with every card.
#include <set>

#include "handlers/common.hpp"
#include "handlers/index.hpp"
#include "account/mail/life.hpp"

namespace korvi_api::handlers {

namespace {

// These names reach the store in two ways. The brief settings and the lists are one value per
// user, read with setting() and written with put_setting(). The day actions and mail announcements
// are collections of records, kept by user and id with get() and put(). control_life_cards writes
// the lists and the actions under the same names that life_clear_list and life_run_actions read.
constexpr const char* kBriefSettings = "life_brief_settings";
constexpr const char* kLists = "life_lists";
constexpr const char* kDayActions = "day_actions";
// The record the announcement handlers keep for each new-mail announcement.
constexpr const char* kMail = "mail_announcement";

// Lays the stored object over the defaults, so a record holding only a time of 06:15 still reads
// as enabled. A missing record, or one that isn't an object, gives the plain defaults.
json brief_settings(App& app, const std::string& user) {
  json s = {{"enabled", true}, {"time", "07:30"}};
  if (auto stored = app.store->setting(user, kBriefSettings); stored && stored->is_object()) s.update(*stored);
  return s;
}

// The id comes from the request body, so its form is checked before it is used as a key. A
// malformed id and an unknown chat both give nullopt, and the caller answers both with the same
// 404.
std::optional<json> chat_of(App& app, const std::string& user, const std::string& id) {
  return valid_id(id) ? app.store->get("conversation", user, id) : std::nullopt;
}

}  // namespace

KORVI_HANDLER(life_brief)(App& app, Request& req) { return ok_json({{"settings", brief_settings(app, uid(req))}}); }

KORVI_HANDLER(save_life_brief)(App& app, Request& req) {
  KORVI_BODY(body, req);
  json changes;
  if (auto bad = changes_of(body, changes)) return *bad;
  // Every field is checked before the merge below, so one bad value refuses the whole save and the
  // stored settings stay as they were.
  for (const auto& [key, value] : changes.items()) {
    json where = json::array({"body", "changes", key});
    if (key == "enabled" && !value.is_boolean()) return invalid_reply({{where, "Input should be true or false"}});
    if (key == "time" && !clock_time(value)) return invalid_reply({{where, "Input should be a time of day as HH:MM"}});
    // The two checks above catch only bad values of known keys. Without this one, update() would
    // store whatever other key was sent.
    if (key != "enabled" && key != "time") return invalid_reply({{where, "The morning brief has no such setting"}});
  }
  // The changes go onto the full settings, so the written record holds both fields. Sending only
  // enabled as false on a fresh account stores and returns the time 07:30 too.
  json s = brief_settings(app, uid(req));
  s.update(changes);
  if (!app.store->put_setting(uid(req), kBriefSettings, s)) return store_failed();
  return ok_json({{"settings", s}});
}

KORVI_HANDLER(life_clear_list)(App& app, Request& req) {
  std::string list = req.param("list");
  if (list != "deliveries" && list != "money") return error_reply(404, "Korvi keeps no list of that name.");
  // A missing or malformed record counts as empty, so clearing a list that was never filled
  // succeeds with a count of 0.
  json lists = app.store->setting(uid(req), kLists).value_or(json::object());
  if (!lists.is_object()) lists = json::object();
  // The money list holds both the subscriptions and the month's figures.
  std::vector<std::string> parts = list == "money" ? std::vector<std::string>{"subscriptions", "money"}
                                                   : std::vector<std::string>{"deliveries"};
  // Counts the entries before emptying them. With the lists control_life_cards seeds, "money"
  // clears two subscriptions and one month, so 3, and "deliveries" clears 2. A part that isn't an
  // array adds nothing but still becomes an empty array.
  size_t cleared = 0;
  for (const auto& p : parts) {
    if (lists.contains(p) && lists[p].is_array()) cleared += lists[p].size();
    lists[p] = json::array();
  }
  // The whole record is written back, so the list that wasn't asked for passes through unchanged.
  if (!app.store->put_setting(uid(req), kLists, lists)) return store_failed();
  return ok_json({{"cleared", cleared}});
}

KORVI_HANDLER(life_run_actions)(App& app, Request& req) {
  const std::string& user = uid(req);
  KORVI_BODY(body, req);
  FieldCheck check(body);
  auto conv_id = check.str("conversation_id", true);
  auto selected = check.list("selected", true);
  // Both fields are optionals, so this must come before either is dereferenced below.
  if (!check.ok()) return check.reply();
  if (!chat_of(app, user, *conv_id)) return error_reply(404, "That conversation doesn't exist");
  std::string card_id = req.param("action");
  auto card = valid_id(card_id) ? app.store->get(kDayActions, user, card_id) : std::nullopt;
  if (!card) return error_reply(404, "Those actions are gone.");
  // The state set to "done" at the end makes a card answerable once. A repeated request stops
  // here, before a second message is added to the chat.
  if (text_of(card, "state") == "done") return error_reply(409, "Those actions were already handled.");
  // A set drops repeated ids, so "pay" sent twice counts once and the size can be compared with
  // the number of actions found.
  std::set<std::string> chosen;
  for (const auto& id : *selected) {
    if (!id.is_string()) return invalid_reply({{json::array({"body", "selected"}), "Input should be a list of action ids"}});
    chosen.insert(id.get<std::string>());
  }
  std::string done, asks;
  size_t known = 0;
  for (const auto& a : (*card)["actions"]) {
    // The loop runs over the stored card, not the request, so the labels come from the record and
    // appear in the card's order.
    if (!chosen.count(text_of(a, "id"))) continue;
    ++known;
    // An action that sends something is only prepared: Korvi reads it back before it goes.
    std::string& into = a.value("always", false) ? asks : done;
    into += (into.empty() ? "" : "; ") + text_of(a, "label");
  }
  // An id the card doesn't have leaves the count short: "pay" plus an unknown id gives 1 against
  // 2. The request is then refused before anything is written. This relies on ids being distinct
  // within a card.
  if (known != chosen.size())
    return invalid_reply({{json::array({"body", "selected"}), "Those aren't actions of this card"}});
  // Choosing nothing is a valid answer. It declines the whole card, which is still marked done
  // below.
  std::string line = chosen.empty() ? "OK, I'll leave those for you." : "";
  if (!done.empty()) line += "Done: " + done + ".";
  if (!asks.empty()) line += std::string(line.empty() ? "" : " ") + "Before I send anything I'll read it back to you: " + asks + ".";
  // The chat message and the card's new state belong together: commit() is reached only when both
  // writes succeeded.
  Store::Tx tx(*app.store);
  (*card)["state"] = "done";
  (*card)["selected"] = *selected;
  if (!add_assistant_message(app, user, *conv_id, line, json::array()) ||
      !app.store->put(kDayActions, user, card_id, "", *card) || !tx.commit())
    return store_failed();
  return ok_json({{"ran", *selected}});
}

// Seeds a chat with one of every mail and day card, each live: the mail card answers, the actions
// run and the lists clear.
KORVI_HANDLER(control_life_cards)(App& app, Request& req) {
  KORVI_BODY(body, req);
  User user;
  if (auto bad = control_user(app, body, user)) return *bad;
  // The two entries differ on purpose for whatever draws them: one is full, the other has no
  // carrier, no expected date and a tracking_url that isn't a web link.
  json deliveries = json::array(
      {{{"item", "Walking boots"}, {"store", "Trail Shop"}, {"carrier", "UPS"}, {"status", "shipped"},
        {"expected", "2026-01-02"}, {"tracking_url", "https://track.example.com/1Z999"}},
       {{"item", "Desk lamp"}, {"store", "a package via DHL"}, {"carrier", ""}, {"status", "delivered"},
        {"expected", ""}, {"tracking_url", "file:///etc/passwd"}}});
  json subscriptions = json::array(
      {{{"merchant", "Music Plus"}, {"increase", "up $2.00"}, {"maybe_unused", false}, {"amount", 11.99},
        {"period", "monthly"}, {"renews", "2026-02-01"}},
       {{"merchant", "Photo Cloud"}, {"increase", ""}, {"maybe_unused", true}, {"amount", 29.0}, {"period", "yearly"},
        {"renews", ""}}});
  // The two categories add up to the total, 412.25 + 822.25 = 1234.5, so keep them in step when
  // changing a figure.
  json money = {{"month", "December"}, {"total", 1234.5}, {"by_category", {{"Groceries", 412.25}, {"Travel", 822.25}}},
                {"missing", json::array({"The card at Example Bank isn't connected."})}};
  json mail_items = json::array({{{"from", "Ann Example"}, {"address", "ann@example.com"}, {"subject", "Lunch on Friday"},
                                  {"summary", "Ann asks whether Friday still works."}, {"text", ""},
                                  {"attachments", json::array({"menu.pdf"})}}});
  // The announcement's id is needed by the cards, but the chat and message it belongs to don't
  // exist yet. Those two ids are filled in further down.
  json announcement = {{"id", new_id("mail")}, {"count", 1},         {"items", mail_items},
                       {"quiet", false},       {"arrived_at", now_seconds()}, {"state", "asked"}};
  // One action for each branch of life_run_actions: "pay" is reported as done, while "reply" has
  // "always" set and is only read back.
  json actions = {{"id", new_id("day")},
                  {"state", "waiting"},
                  {"actions", json::array({{{"id", "pay"}, {"label", "Pay the water bill"}, {"always", false}},
                                           {{"id", "reply"}, {"label", "Reply to Ann about Friday"}, {"always", true}}})}};
  json cards = json::array({
      {{"type", "mail_announce"}, {"count", 1}, {"announcement_id", announcement["id"]}},
      {{"type", "mail_details"}, {"items", mail_items}},
      {{"type", "mail_stop_confirm"}, {"announcement_id", announcement["id"]}},
      {{"type", "your_day"},
       {"groups", {{"today", json::array({{{"text", "Dentist at 3 pm"}, {"source", "Calendar"}}})},
                   {"later", json::array({{{"text", "Renew the parking permit"}, {"source", "Mail"}}})},
                   {"fyi", json::array()}}},
       {"not_checked", json::array({"Outlook"})}},
      {{"type", "day_actions"}, {"card_id", actions["id"]}, {"actions", actions["actions"]}},
      {{"type", "deliveries"}, {"items", deliveries}},
      {{"type", "tracking"}, {"carrier", "UPS"}, {"number", "1Z999"},
       {"from_email", {{"item", "Walking boots"}, {"store", "Trail Shop"}, {"status", "shipped"}, {"expected", ""}}},
       {"ambiguous", true}, {"note", ""}, {"url", "https://track.example.com/1Z999"}},
      {{"type", "subscriptions"}, {"items", subscriptions}, {"note", "From the last three months of receipts."}},
      json::object({{"type", "money_month"}}),
  });
  // Adds the month's figures to the money_month card and keeps its type. That card must therefore
  // stay last in the array above.
  cards.back().update(money);
  json pid = general_project(app, user.id)["id"];
  json conv = new_conversation(pid, "Your day", false);
  // The order inside the transaction matters: the conversation is stored first, then the message
  // in it, and the announcement last because it records the message's id.
  Store::Tx tx(*app.store);
  if (!app.store->put("conversation", user.id, conv["id"], pid, conv)) return store_failed();
  auto msg = add_assistant_message(app, user.id, conv["id"], "Here's your day.", cards);
  if (!msg) return store_failed();
  announcement["conversation_id"] = conv["id"];
  announcement["message_id"] = (*msg)["id"];
  // The single month is wrapped in an array because life_clear_list counts and empties arrays.
  json lists = {{"deliveries", deliveries}, {"subscriptions", subscriptions}, {"money", json::array({money})}};
  if (!app.store->put(kMail, user.id, announcement["id"], "", announcement) ||
      !app.store->put(kDayActions, user.id, actions["id"], "", actions) ||
      !app.store->put_setting(user.id, kLists, lists) || !tx.commit())
    return store_failed();
  return ok_json({{"conversation_id", conv["id"]}, {"announcement_id", announcement["id"]}, {"card_id", actions["id"]}});
}

}  // namespace korvi_api::handlers
