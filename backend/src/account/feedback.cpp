// Feedback and bug reports the user sends, what a bug report may carry, and starting a self-test.
#include <glib.h>

#include <algorithm>

#include "account/security/cloud_account.hpp"
#include "handlers/common.hpp"
#include "handlers/index.hpp"

namespace korvi_api::handlers {

namespace {

// Takes in feedback, lists it back to its sender, reports the diagnostics for a bug report and
// plays a self-test with fixed results. send_feedback validates the body and stores one record per
// message, and my_feedback later returns a reduced view of those records. bug_context stores
// nothing. run_diagnostics can mark the card that offered the test as started, then uses
// add_assistant_message to post the summary into a chat.
constexpr size_t kMessageLimit = 2000;
const char* const kKinds[] = {"feature", "feedback", "broken", "bug"};
const char* const kSeverities[] = {"", "small", "blocks", "lost"};

// Text made up of nothing but whitespace has no first position, and that case must be caught
// before substr, which would throw. For two spaces, "hi" and a newline, b is 2 and e is 3, so two
// characters are kept.
std::string trimmed(const std::string& s) {
  auto b = s.find_first_not_of(" \t\r\n"), e = s.find_last_not_of(" \t\r\n");
  return b == std::string::npos ? "" : s.substr(b, e - b + 1);
}

// Screen ids and error codes are short slugs; anything else is dropped rather than echoed.
bool slug(const std::string& s) {
  // The limit is 40 bytes. The character test is ASCII whatever the locale: mail:E_42 passes,
  // while a space or a comma fails.
  if (s.empty() || s.size() > 40) return false;
  return std::all_of(s.begin(), s.end(), [](char c) {
    return g_ascii_isalnum(c) || c == '_' || c == '-' || c == ':' || c == '.';
  });
}

// The array's size is deduced, so a list can grow without a count to update. Comparing through
// std::string tests the text and not the pointers.
template <size_t N>
bool one_of(const std::string& v, const char* const (&list)[N]) {
  return std::find_if(std::begin(list), std::end(list), [&](const char* k) { return v == k; }) != std::end(list);
}

std::string iso_now() {
  GDateTime* t = g_date_time_new_now_utc();
  gchar* s = g_date_time_format(t, "%Y-%m-%dT%H:%M:%SZ");
  // GLib allocates the formatted text, so it is copied before being freed; the GDateTime is a
  // reference that must be released as well.
  std::string out(s);
  g_free(s);
  g_date_time_unref(t);
  return out;
}

}  // namespace

KORVI_HANDLER(send_feedback)(App& app, Request& req) {
  KORVI_BODY(body, req);
  FieldCheck check(body);
  auto type = check.str("type", true);
  auto message = check.str("message", true);
  auto can_email = check.boolean("can_email");
  auto expected = check.str("expected");
  auto severity = check.str("severity");
  auto diagnostics = check.object("diagnostics");
  if (!check.ok()) return check.reply();
  if (!one_of(*type, kKinds)) return invalid_reply({{json::array({"body", "type"}), "Unknown kind of message"}});
  // Trimming comes before the empty and length tests, so surrounding blank space neither passes as
  // a message nor counts towards the limit.
  std::string text = trimmed(*message);
  if (text.empty()) return invalid_reply({{json::array({"body", "message"}), "Write a message first."}});
  // The expected text is measured untrimmed and for every type of message, even those that will
  // not store it.
  if (text_length(text) > kMessageLimit || (expected && text_length(*expected) > kMessageLimit))
    return error_reply(413, "That message is too long. Keep it to 2,000 characters.");
  if (severity && !one_of(*severity, kSeverities))
    return invalid_reply({{json::array({"body", "severity"}), "Unknown severity"}});
  json item = {{"id", new_id("fb")},
               {"type", *type},
               {"status", "received"},
               {"created_at", now_seconds()},
               {"message", text},
               {"can_email", can_email.value_or(false)}};
  // The other types still have these fields validated above, but the values are dropped here and
  // not saved.
  if (*type == "bug") {
    item["expected"] = trimmed(expected.value_or(""));
    item["severity"] = severity.value_or("");
    if (diagnostics) item["diagnostics"] = *diagnostics;
  }
  if (!app.store->put("feedback", uid(req), item["id"], "", item)) return store_failed();
  return ok_json({{"id", item["id"]}, {"status", "received"}});
}

KORVI_HANDLER(my_feedback)(App& app, Request& req) {
  json items = json::array();
  // Copies five chosen fields, so the diagnostics, severity, expected result and e-mail consent
  // stay out of the list.
  for (auto& f : app.store->list("feedback", uid(req), std::nullopt, true))
    items.push_back({{"id", f["id"]},
                     {"type", f["type"]},
                     {"status", f["status"]},
                     {"created_at", f["created_at"]},
                     {"message", f["message"]}});
  return ok_json({{"items", items}});
}

// Exactly what a bug report would carry: nothing from chats, files or the screen's contents.
KORVI_HANDLER(bug_context)(App& app, Request& req) {
  std::string screen = req.query_one("screen").value_or("");
  json codes = json::array();
  // At most 20 pieces come back, and the last holds the unsplit rest. With 25 codes that piece
  // still contains commas, so slug rejects it and the first 19 are considered.
  gchar** parts = g_strsplit(req.query_one("codes").value_or("").c_str(), ",", 20);
  for (gchar** p = parts; *p; ++p)
    if (slug(*p)) codes.push_back(*p);
  // Frees the array and its strings; the accepted codes were already copied into JSON.
  g_strfreev(parts);
  auto talk = app.store->setting(uid(req), "personalization");
  // The object test guards value(), which throws on other JSON types. With no stored setting, talk
  // is reported as off.
  bool voice = talk && talk->is_object() && talk->value("voice_enabled", false);
  return ok_json({{"diagnostics",
                   {{"app", "linux"},
                    {"version", app.opts.app_version.empty() ? "dev" : app.opts.app_version},
                    {"system", "Linux"},
                    {"talk_mode", voice ? "Talk on" : "Talk off"},
                    {"screen", slug(screen) ? screen : "unknown"},
                    {"error_codes", codes},
                    {"time", iso_now()}}}});
}

// Starts the full self-test the estimate card offered; the card then reads "started".
KORVI_HANDLER(run_diagnostics)(App& app, Request& req) {
  KORVI_BODY(body, req);
  FieldCheck check(body);
  auto level = check.str("level", true);
  auto conversation = check.str_or_null("conversation_id");
  auto message = check.str("message_id");
  auto index = check.number("card_index");
  if (!check.ok()) return check.reply();
  if (*level != "full" && *level != "quick")
    return invalid_reply({{json::array({"body", "level"}), "Input should be 'full' or 'quick'"}});
  // Both the message and the index are needed to find a card. With either missing, no card is
  // updated and the summary step still runs.
  if (message && index) {
    auto msg = app.store->get("message", uid(req), *message);
    if (!msg) return error_reply(404, "That message doesn't exist");
    auto i = static_cast<size_t>(*index);
    // A reference into the loaded message, so the status set below is part of what is written
    // back.
    auto& cards = (*msg)["cards"];
    // The order matters: the array and range tests guard the element access, and the type test
    // keeps other kinds of card from being marked as started.
    if (!cards.is_array() || *index < 0 || i >= cards.size() || cards[i].value("type", "") != "selftest_estimate")
      return error_reply(404, "That self-test card doesn't exist");
    cards[i]["status"] = "started";
    if (!app.store->put("message", uid(req), *message, text_of(*msg, "conversation_id"), *msg)) return store_failed();
    // A request without a conversation falls back to the one holding the card, so the summary
    // lands beside the offer.
    if (!conversation) conversation = text_of(*msg, "conversation_id");
  }
  // The stand-in's checks finish at once: their summary joins the chat the test was started from.
  if (conversation && !conversation->empty()) {
    // The counts are fixed and add up to 24 checks. The two problems listed match the one
    // needs_you and the one warning, so change them together.
    json summary = {{"type", "selftest"},
                    {"level", *level},
                    {"counts",
                     {{"pass", 14}, {"fail", 0}, {"needs_you", 1}, {"warning", 1}, {"coming_soon", 2},
                      {"not_connected", 3}, {"skipped", 3}}},
                    {"seconds", 94.2},
                    {"cost_usd", 0.03},
                    {"problems",
                     json::array({{{"status", "needs_you"},
                                   {"title", "Microphone"},
                                   {"reason", "Allow the microphone in the desktop's settings so Talk can be checked."}},
                                  {{"status", "warning"},
                                   {"title", "Spoken replies"},
                                   {"reason", "The first spoken word took longer than usual."}}})},
                    {"changes", json::array()}};
    if (!add_assistant_message(app, uid(req), *conversation, "The self-test is done.", json::array({summary})))
      return store_failed();
  }
  // Reached without posting a summary when no conversation was given or found.
  return ok_json({{"status", "started"}, {"level", *level}});
}

}  // namespace korvi_api::handlers
