// Research: the scripted replies (the choice between a thorough run and a quick answer, and a run
// that reports its steps, cites what it read and ends with a report file) and analyst scans.
#include <algorithm>

#include "desktop_files.hpp"
#include "conversation/chat_script.hpp"
#include "handlers/common.hpp"
#include "handlers/index.hpp"
#include "text_scan.hpp"

namespace korvi_api::handlers {

namespace {

// Research replies are built as a list of steps, each an event with a wait in milliseconds, and
// handed back to the caller to play. research_script chooses between a short reply with an
// estimate card and a full run, whose text cites sources by the numbers given here and whose
// report is written to disk and to the store while the list is being built. The scan handler
// stands apart from this: it checks a request against a card in a stored message and moves that
// card from waiting to started.
json research_sources() {
  return json::array(
      {{{"n", 1}, {"title", "Harbour tunnel opening"}, {"site", "city.example.org"}, {"url", "https://city.example.org/tunnel"},
        {"kind", "official"}, {"read", true}, {"why", "The city's own dates"}},
       {{"n", 2}, {"title", "Traffic after the tunnel"}, {"site", "journal.example.com"},
        {"url", "https://journal.example.com/traffic"}, {"kind", "scientific"}, {"read", true}, {"why", "Measured traffic"}},
       {{"n", 3}, {"title", "Tunnel forum thread"}, {"site", "forum.example.net"}, {"url", "https://forum.example.net/t/1"},
        {"kind", "background"}, {"read", false}}});
}

// A report kept as an upload of the chat, so it can be opened and saved like any other file.
json report_card(App& app, const std::string& user, const std::string& conversation) {
  // The markers [1] and [2] refer to the n values in research_sources, so the two must be changed
  // together.
  std::string body = "# Harbour tunnel\n\nThe tunnel opened in 2018 [1] and cut crossing traffic by a third [2].\n";
  std::string id = new_id("file");
  json card = {{"type", "file"}, {"kind", "research_report"}, {"name", "Harbour tunnel.md"}, {"size", body.size()}};
  json record = {{"id", id},
                 {"conversation_id", conversation},
                 {"kind", "upload"},
                 {"name", "Harbour tunnel.md"},
                 {"content_type", "text/markdown"},
                 {"size_bytes", body.size()},
                 {"extraction_status", "done"},
                 {"progress", nullptr},
                 {"error", nullptr},
                 {"path", id + "/Harbour tunnel.md"},
                 {"storage_key", id + "/Harbour tunnel.md"},
                 {"created_at", now_iso()}};
  // The file is written before its record, and a failed write skips the record, so no record is
  // stored for a file that couldn't be written. Mode 0600 lets only the owner read it.
  bool kept = write_whole(app.files_dir + "/" + id, body, 0600) && app.store->put("file", user, id, conversation, record);
  // If the report couldn't be kept, the card still appears but offers no format to open.
  card["formats"] = kept ? json::array({{{"format", "md"}, {"upload_id", id}}}) : json::array();
  return card;
}

}  // namespace

// Only composes the steps; nothing is sent from here. Any scenario name other than
// research_estimate gives the full run.
std::vector<Step> research_script(App& app, const std::string& user, const std::string& conversation,
                                  const json& scenario, unsigned step_ms) {
  std::string name = scenario.value("name", "");
  // Words go out at a sixteenth of the step time, and never at zero: a step of 200 gives 12, and a
  // step of 10 would round down to 0 and becomes 1.
  unsigned word_ms = std::max(1u, step_ms / 16);
  std::vector<Step> s;
  // Cuts the text after each space and keeps the space, so the deltas join back into the same
  // text. A text that ends in a space leaves nothing over for the last push.
  auto words = [&](const std::string& text) {
    std::string cur;
    for (char c : text) {
      cur.push_back(c);
      if (c == ' ') {
        s.push_back({{{"type", "delta"}, {"text", cur}}, word_ms});
        cur.clear();
      }
    }
    if (!cur.empty()) s.push_back({{{"type", "delta"}, {"text", cur}}, word_ms});
  };
  // This branch returns before report_card is reached, so offering the choice creates no file.
  if (name == "research_estimate") {
    words("This needs a proper look. ");
    json card = {{"type", "research_estimate"},
                 {"text", "A thorough check reads about 12 sources and takes around 3 minutes."}};
    s.push_back({{{"type", "card"}, {"card", card}}, step_ms});
    s.push_back({{{"type", "_done"}}, step_ms / 2});
    return s;
  }
  // Each step waits long enough for the page to show it; `hold_ms` keeps the run going longer.
  unsigned pause = scenario.value("hold_ms", step_ms * 2);
  // A null source leaves the key out of the event altogether, which is how steps that read no site
  // are told apart from those that do.
  auto step = [&](const char* kind, const char* label, const char* source) {
    json e = {{"type", "research_step"}, {"step", kind}, {"label", label}, {"done", 0}, {"of", 0}};
    if (source) e["source"] = source;
    s.push_back({e, pause});
  };
  step("plan", "Planning the search…", nullptr);
  step("search", "Searching the web for the tunnel's history", nullptr);
  step("read", "Reading the city's page", "city.example.org");
  // The same site is read a second time on purpose in the script: two read steps, but only one
  // distinct source between them.
  step("read", "Reading the city's page again for dates", "city.example.org");
  step("read", "Reading a traffic study", "journal.example.com");
  step("write", "Writing it up", nullptr);
  s.push_back({{{"type", "research_step"}, {"step", "finish"}, {"label", ""}}, pause});
  words("The harbour tunnel opened in 2018 [1] and cut crossing traffic by about a third [2].");
  // report_card runs now, while the script is being built, so the upload is already in place when
  // the card event is played.
  s.push_back({{{"type", "card"}, {"card", report_card(app, user, conversation)}}, step_ms});
  // Sent with no wait of its own. The third source is marked as not read, and the text cites only
  // the first two.
  s.push_back({{{"type", "_sources"}, {"sources", research_sources()}}, 0});
  s.push_back({{{"type", "_done"}}, step_ms / 2});
  return s;
}

// Reading a public account's recent posts runs as a task; the card that proposed it is marked started.
KORVI_HANDLER(start_analyst_scan)(App& app, Request& req) {
  KORVI_BODY(body, req);
  FieldCheck check(body);
  auto conversation = check.str("conversation_id", true);
  auto handle = check.str("handle", true);
  auto posts = check.number("posts", true);
  auto days_after = check.number("days_after");
  auto message = check.str("message_id", true);
  auto index = check.number("card_index", true);
  if (!check.ok()) return check.reply();
  // An account name is 1 to 15 word characters, with the underscore allowed.
  if (!text_scan::word_chars(*handle, 1, 15, "_"))
    return invalid_reply({{json::array({"body", "handle"}), "Not a valid account name"}});
  // The number may arrive with a fraction, so it is compared with its whole part: 12.5 becomes 12
  // and is refused. The range is tested first, which keeps the conversion within what an int can
  // hold.
  if (*posts < 1 || *posts > 500 || *posts != static_cast<int>(*posts))
    return invalid_reply({{json::array({"body", "posts"}), "Input should be a whole number from 1 to 500"}});
  // This one is optional and may have a fraction. Both 0 and 365 are accepted.
  if (days_after && (*days_after < 0 || *days_after > 365))
    return invalid_reply({{json::array({"body", "days_after"}), "Input should be from 0 to 365"}});
  const std::string& user = uid(req);
  auto m = app.store->get("message", user, *message);
  // The message must also belong to the conversation named in the request; a mismatch gets the
  // same 404 as a missing message.
  if (!m || text_of(*m, "conversation_id") != *conversation) return error_reply(404, "That message doesn't exist");
  json& cards = (*m)["cards"];
  size_t at = static_cast<size_t>(*index);
  if (!cards.is_array() || *index < 0 || at >= cards.size() || text_of(cards[at], "type") != "scan_estimate")
    return error_reply(404, "That scan card isn't in this message.");
  // Only a waiting card can be started, so repeating the request after a successful one gets a
  // 409.
  if (text_of(cards[at], "status") != "waiting") return error_reply(409, "This scan was already started.");
  // The card is a reference into the message, so saving the message below stores this change.
  cards[at]["status"] = "started";
  if (!app.store->put("message", user, *message, *conversation, *m)) return store_failed();
  return ok_json({{"status", "started"}}, 201);
}

}  // namespace korvi_api::handlers
