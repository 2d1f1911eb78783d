/*
 * Turns a chat message into a scripted demonstration. demo_kind sorts the message into one kind by
 * ordered keyword tests on a lowercased copy, and demo_script builds that kind's steps: an
 * opening, a few words, its cards and a common ending. The schedule, agent and browser kinds start
 * or propose something through other modules while the script is being built, whereas scan,
 * picture and video only show an estimate card. Any point that can't go on returns nullopt, and
 * the steps gathered so far are dropped.
 */
#include "conversation/demo_runs.hpp"

#include <algorithm>
#include <cctype>

#include "agent/scripted_runs.hpp"
#include "agent/tasks/schedules.hpp"
#include "handlers/common.hpp"
#include "text_scan.hpp"

namespace korvi_api::handlers {

namespace {

// Changes bytes in place and keeps the length, so a position found in the lowercased copy also
// fits the original text; subject_of depends on that. The cast to unsigned char is needed because
// std::tolower is undefined for negative values.
std::string lower(const std::string& text) {
  std::string out = text;
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// `word` stands alone in `text`, or starts a longer word when it ends in '*' ("summar*").
bool has(const std::string& text, std::string word) {
  // Matching is case-sensitive, so `text` must already be lowercase. Only letters count as
  // neighbours: "site" is not found in "website", but it is in "site2".
  bool prefix = !word.empty() && word.back() == '*';
  if (prefix) word.pop_back();
  // A rejected hit doesn't end the search: in "website site" the hit at 3 fails on the letter
  // before it and the one at 8 succeeds.
  for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
    size_t end = at + word.size();
    bool starts = at == 0 || !text_scan::is_alpha(text[at - 1]);
    if (starts && (prefix || end >= text.size() || !text_scan::is_alpha(text[end]))) return true;
  }
  return false;
}

bool any(const std::string& text, std::initializer_list<const char*> words) {
  return std::any_of(words.begin(), words.end(), [&](const char* w) { return has(text, w); });
}

// The first "@name" (1 to 15 letters, digits or _), without the "@".
std::string handle_in(const std::string& text) {
  for (size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at + 1)) {
    if (at > 0 && (text_scan::is_alnum(text[at - 1]) || text[at - 1] == '.')) continue;  // an e-mail address
    // `end` can reach at + 16 at most, which leaves 15 characters for the name; a longer one is
    // cut to its first 15, not refused.
    size_t end = at + 1;
    while (end < text.size() && (text_scan::is_alnum(text[end]) || text[end] == '_') && end - at <= 15) ++end;
    // A lone "@" leaves `end` at at + 1, and the search moves on to the next one.
    if (end > at + 1) return text.substr(at + 1, end - at - 1);
  }
  return "";
}

// The first word that looks like a web address's host ("tables.example.com", "https://a.org/x").
std::string host_in(const std::string& text) {
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && text_scan::is_space(text[i])) ++i;
    size_t end = i;
    while (end < text.size() && !text_scan::is_space(text[end])) ++end;
    std::string word = text.substr(i, end - i);
    // Moves on before the tests below, since each `continue` would otherwise read the same word
    // again without end.
    i = end;
    for (const char* scheme : {"https://", "http://"})
      if (word.rfind(scheme, 0) == 0) word.erase(0, std::string(scheme).size());
    word = word.substr(0, word.find_first_of("/?#"));
    while (!word.empty() && std::string(".,;:!?)\"'").find(word.back()) != std::string::npos) word.pop_back();
    size_t dot = word.rfind('.');
    if (dot == std::string::npos || dot == 0 || word.find('@') != std::string::npos) continue;
    std::string tld = word.substr(dot + 1);
    // The last label must be 2 to 24 letters, which turns away numbers and abbreviations: "2.5"
    // ends in "5", and "e.g." has become "e.g" by now, ending in "g".
    if (tld.size() < 2 || !text_scan::all_of(tld, 2, 24, text_scan::is_alpha)) continue;
    if (!text_scan::word_chars(word, 4, 253, ".-")) continue;
    return word;
  }
  return "";
}

// Asked for together with a noun such as "video", so that merely mentioning one doesn't start a
// demonstration. Whole words only: "making" doesn't count as "make".
bool making(const std::string& t) {
  return any(t, {"make", "create", "generate", "draw", "paint", "design", "sketch", "render", "produce", "shoot",
                 "film", "animate"});
}

// What a demonstration says first: that this computer plays it, and what in it is only a sample.
std::string opening(const std::string& kind) {
  std::string lead = "**A demonstration, played by this computer.** No AI service is set up, so Korvi can't work "
                     "on your request itself. ";
  if (kind == "schedule")
    return lead + "The schedule below is real: approve it and it runs on time, posting each run here and in "
                  "your notifications. Without an AI service a run is only recorded, not carried out.\n\n";
  if (kind == "research")
    return lead + "The steps, sources and report that follow are a sample about another topic, not an answer "
                  "to your question.\n\n";
  if (kind == "agent")
    return lead + "The steps and files that follow are samples, not made from your request.\n\n";
  if (kind == "browser")
    return lead + "The browser below shows sample pictures, not the real site.\n\n";
  if (kind == "scan") return lead + "The scan below reads no real posts.\n\n";
  if (kind == "picture")
    return lead + "The pictures it makes are small generated samples, not drawn from your description.\n\n";
  // Only "video" gets this far, because demo_script returns before the opening when the kind is
  // empty.
  return lead + "The video it makes is a short generated sample, not made from your description.\n\n";
}

// What the user asked for, as a card's title: the words after "of" or "about" when there are some.
std::string subject_of(const std::string& message) {
  std::string t = lower(message);
  // The order of this list decides, not the position in the text: " of " is tried first even when
  // " with " comes earlier. "Draw a picture of a red fox" gives "A red fox".
  for (const char* lead : {" of ", " about ", " showing ", " with "}) {
    size_t at = t.find(lead);
    // Requires text after the lead word; a message that stops right there tries the next one and
    // in the end uses the whole message.
    if (at != std::string::npos && at + std::string(lead).size() < message.size()) {
      std::string rest = title_from(message.substr(at + std::string(lead).size()));
      if (!rest.empty()) {
        rest[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(rest[0])));
        return cut_text(rest, 40);
      }
    }
  }
  return cut_text(title_from(message), 40);
}

}  // namespace

// The first match wins, so the order of the tests is part of the rule. "Make a video from this
// image" fits both video and picture and becomes a video.
std::string demo_kind(const std::string& message, bool agent_mode) {
  const std::string t = lower(message);
  if (rule_from_words(message)) return "schedule";
  if (any(t, {"research", "sourced", "sources", "fact-check", "fact check"}) || t.find("look into") != std::string::npos)
    return "research";
  // Needs both a handle and a scanning word; an "@name" alone isn't enough. The handle is read
  // from the original message, which keeps its capitals.
  if (!handle_in(message).empty() && any(t, {"scan", "analyse", "analyze", "analysis", "calls", "posts", "track record"}))
    return "scan";
  // Words like "open" or "go" are too common alone and need a host beside them: "go to
  // example.com" is a browser run, "go on" is not.
  if (any(t, {"browse", "browser", "website", "websites", "site"}) || t.find("book a table") != std::string::npos ||
      (any(t, {"open", "go", "visit", "book", "order", "buy", "fill"}) && !host_in(message).empty()))
    return "browser";
  if (any(t, {"video", "videos", "clip", "animation", "movie"}) && making(t)) return "video";
  if (any(t, {"picture", "pictures", "image", "images", "photo", "photos", "drawing", "illustration", "logo", "poster",
              "draw", "paint", "sketch"}) &&
      making(t))
    return "picture";
  // Comes last so that agent mode takes only what no other kind claimed. Outside agent mode it
  // needs a summary of a document, as in "summarize this pdf".
  if (agent_mode || (has(t, "summar*") && any(t, {"document", "documents", "report", "pdf"})))
    return "agent";
  return "";
}

std::optional<std::vector<Step>> demo_script(App& app, const DemoAsk& ask) {
  if (ask.conversation.value("is_private", false) || ask.research_choice == "quick") return std::nullopt;
  const json& chat = ask.conversation;
  std::string mode = text_of(chat, "agent_mode");
  // A "thorough" answer forces research whatever the message says; "quick" has already returned
  // above, leaving the reply to the built-in one.
  std::string kind = ask.research_choice == "thorough" ? "research" : demo_kind(ask.message, mode == "agent");
  if (kind.empty()) return std::nullopt;

  const std::string conv = text_of(chat, "id");
  // With the default 400 ms a word takes 25 ms. Below 16 the division gives 0, and the floor
  // raises it to 1.
  unsigned word_ms = std::max(1u, ask.step_ms / 16);
  std::vector<Step> s;
  // Each piece keeps the space or newline that ended it, so joining the deltas restores the text
  // exactly: "On it." becomes "On " and "it.".
  auto words = [&](const std::string& text) {
    std::string cur;
    for (char c : text) {
      cur.push_back(c);
      if (c == ' ' || c == '\n') {
        s.push_back({{{"type", "delta"}, {"text", cur}}, word_ms});
        cur.clear();
      }
    }
    if (!cur.empty()) s.push_back({{{"type", "delta"}, {"text", cur}}, word_ms});
  };
  auto card = [&](json c) {
    s.push_back({{{"type", "part_end"}}, 0});
    s.push_back({{{"type", "card"}, {"card", std::move(c)}}, ask.step_ms / 2});
  };
  // Every finished kind ends here, with the note card ahead of "_done", because that marker stores
  // the reply.
  auto finish = [&] {
    card({{"type", "failover_note"}, {"text", "A demonstration played by this computer: no AI service is set up."}});
    s.push_back({{{"type", "_done"}}, ask.step_ms / 2});
    return s;
  };

  words(opening(kind));
  if (kind == "research") {
    json scenario = {{"name", ask.research_choice == "thorough" ? "research" : "research_estimate"}};
    // The research script's own "_done" is dropped so that the reply isn't stored before the
    // closing note; finish() adds the one that counts.
    for (auto& step : research_script(app, ask.user, conv, scenario, ask.step_ms))
      if (text_of(step.event, "type") != "_done") s.push_back(std::move(step));
    return finish();
  }
  if (kind == "schedule") {
    auto rule = rule_from_words(ask.message);
    const std::string t = lower(ask.message);
    // Planning the week, unless the words say when: at the start of each week.
    bool week_plan = t.find("plan my week") != std::string::npos;
    // Replaces whatever rule the words gave, but only when none of these repeat words is present.
    if (week_plan && !any(t, {"every", "each", "daily", "weekly", "monthly"}))
      rule = json{{"freq", "weekly"}, {"time", "09:00"}, {"days", {0}}};
    if (!rule) return std::nullopt;
    std::string instruction = cut_text(ask.message, 2000);
    // Trimming follows the cut, so blanks exposed at the cut go too. With nothing but blanks, npos
    // + 1 wraps to 0 and the text is emptied.
    instruction.erase(instruction.find_last_not_of(" \t\r\n") + 1);
    auto made = propose_schedule(app, ask.user, chat, week_plan ? "Plan my week" : title_from(ask.message), instruction,
                                 *rule);
    if (!made) return std::nullopt;
    words("Here's a schedule for that. Nothing runs until you approve it.");
    card({{"type", "schedule"}, {"schedule_id", (*made)["id"]}});
    return finish();
  }
  if (kind == "agent") {
    AgentRunAsk run;
    run.title = title_from(ask.message);
    // Ties the run to the reply's id, which is known before the reply itself is stored.
    run.message_id = ask.reply_id;
    auto started = start_agent_run(app, ask.user, chat, run);
    if (!started) return std::nullopt;
    words("On it. You can watch each step here.");
    for (const auto& c : (*started)["cards"]) card(c);
    return finish();
  }
  if (kind == "browser") {
    std::string host = host_in(ask.message);
    auto plan = start_browser_plan(app, ask.user, conv, cut_text(title_from(ask.message), 80),
                                   host.empty() ? "example.com" : host, ask.reply_id);
    if (!plan) return std::nullopt;
    words("I'll do this in a browser you can watch. Press Start when you're ready.");
    card(*plan);
    return finish();
  }
  if (kind == "scan") {
    std::string handle = handle_in(ask.message);
    words("I can read @" + handle + "'s recent public posts and check how the calls turned out.");
    // Nothing is fetched here: the card only waits for an answer. Its 7 days match the "a week
    // later" in the line shown.
    card({{"type", "scan_estimate"},
          {"handle", handle},
          {"line", "Reads recent public posts and checks each call a week later."},
          {"posts", 40},
          {"days_after", 7},
          {"posts_to_fetch", 40},
          {"cached_posts", 0},
          {"status", "waiting"}});
    return finish();
  }
  if (kind == "picture") {
    words("Here's what making it takes. Nothing is made until you say so.");
    card({{"type", "image_estimate"}, {"title", subject_of(ask.message)}, {"count", 1}, {"size", "512"}, {"status", "waiting"}});
    return finish();
  }
  words("Here's what making it takes. Nothing is made until you say so.");
  card({{"type", "video_estimate"}, {"source", "local"}, {"title", subject_of(ask.message)}, {"seconds", 5}, {"status", "waiting"}});
  return finish();
}

}  // namespace korvi_api::handlers
