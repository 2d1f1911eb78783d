/*
 * Turns a named test scenario, or the default built-in answer, into a list of timed events for the
 * chat player; nothing is sent or stored here. Text becomes one `delta` step per word, and the
 * other steps are placed around those words. The player waits out a step's delay and then plays it
 * together with the zero-delay steps that follow. Types starting with an underscore are orders to
 * the player, not frames for the page: `_done` stores the reply and sends `done`, `_approval`
 * opens an approval, `_close` ends the stream. Cards and text must therefore come before `_done`,
 * or the stored reply lacks them.
 */
#include "conversation/chat_script.hpp"

#include <algorithm>
#include <cctype>

#include "connectors/social/social.hpp"

namespace korvi_api::handlers {

namespace {

// Splits text so that joining the pieces gives back the exact input: blanks stay at the end of the
// word before them. "a  b\nc" gives "a  ", "b\n" and "c"; leading blanks form a piece of their
// own, and empty text gives none. It cuts only next to a space or newline, so a multi-byte UTF-8
// character is never split between two deltas.
std::vector<std::string> words_of(const std::string& text) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : text) {
    if (c == ' ' || c == '\n') {
      cur.push_back(c);
      continue;
    }
    // A word ends only when the next non-blank character arrives, which keeps a run of several
    // blanks in one piece.
    if (!cur.empty() && (cur.back() == ' ' || cur.back() == '\n')) {
      out.push_back(cur);
      cur.clear();
    }
    cur.push_back(c);
  }
  if (!cur.empty()) out.push_back(cur);
  return out;
}

std::string local_reply(const std::string& message) {
  std::string quoted = cut_text(message, 200);
  // The message is quoted inside a ``` fence below; a backtick in it could close the fence early
  // and let the rest render as markup.
  for (auto& c : quoted)
    if (c == '`') c = '\'';
  return "This is Korvi's built-in reply. No AI service is set up on this computer yet, so I can't answer the "
         "question itself, but everything around it works.\n\n"
         "Here is what is already in place:\n\n"
         "- Your chats, projects and files are kept on this computer.\n"
         "- Tasks run in the background and report each step.\n"
         "- Replies like this one arrive word by word.\n\n"
         "| Part | Where it lives |\n|---|---|\n"
         "| Chats | This computer |\n| Files | This computer |\n| Tasks | This computer |\n\n"
         "Your message, as I received it:\n\n```text\n" +
         quoted +
         "\n```\n\nSet up an AI service in Settings to get real answers: under Connectors, save a key for "
         "Anthropic, OpenAI or xAI, or the address of a model server running on this computer.";
}

void add_words(std::vector<Step>& steps, const std::string& text, unsigned word_ms) {
  for (auto& w : words_of(text)) steps.push_back({{{"type", "delta"}, {"text", w}}, word_ms});
}

}  // namespace

// Builds the steps of a scenario. `word_ms` paces the words; other steps take `step_ms`.
std::vector<Step> script(const json& scenario, const std::string& message, unsigned step_ms) {
  std::string name = scenario.value("name", "default");
  // At least 1 ms, because the player sends zero-delay steps in one chunk and the words would no
  // longer arrive one by one. A `step_ms` of 160 gives 10 ms a word; 10 would give 0 and is raised
  // to 1.
  unsigned word_ms = std::max(1u, step_ms / 16);
  if (name == "slow") {
    word_ms *= 8;
    step_ms *= 8;
  }
  // A scenario's own text wins, even when empty; a missing or non-string one falls back to the
  // built-in reply.
  std::string text = scenario.contains("text") && scenario["text"].is_string() ? scenario["text"].get<std::string>()
                                                                               : local_reply(message);
  json note = {{"type", "failover_note"}, {"text", "Korvi's built-in reply stood in: no AI service is set up."}};
  std::vector<Step> s;
  auto err = [](const std::string& detail, bool retryable, const char* kind) {
    json e = {{"type", "error"}, {"detail", detail}, {"retryable", retryable}};
    // Without a kind the key is left out altogether, not sent as null.
    if (kind) e["kind"] = kind;
    return e;
  };
  // No step has a delay, so the player packs the words into chunks, starting a new one once a
  // chunk has reached 64 KiB.
  if (name == "burst") {
    int count = scenario.value("count", 1000);
    // Numbered words, so a reader can tell that none went missing.
    for (int i = 0; i < count; ++i) s.push_back({{{"type", "delta"}, {"text", std::to_string(i) + " "}}, 0});
    s.push_back({{{"type", "_done"}}, 0});
    return s;
  }
  if (name == "error_before_text") {
    s.push_back({{{"type", "holding"}, {"text", "One moment…"}}, 0});
    s.push_back({err("The model didn't answer.", true, nullptr), step_ms});
    return s;
  }
  if (name == "consent_needed") {
    s.push_back({err("Korvi needs your OK before it sends chats to AI services.", false, "ai_consent_needed"), 0});
    return s;
  }
  // No `_done` follows, so no message is stored; when the steps run out the player also drops any
  // draft it kept of these words.
  if (name == "error_after_text") {
    add_words(s, "Here is the start of an answer that will not finish", word_ms);
    s.push_back({err("The connection to the model dropped.", true, nullptr), step_ms});
    return s;
  }
  // Unlike the error scenarios, the stream ends here with neither `done` nor an error frame.
  if (name == "close_without_done") {
    add_words(s, "This answer stops before it is finished", word_ms);
    s.push_back({{{"type", "_close"}}, step_ms});
    return s;
  }
  if (name == "card" && scenario.contains("card") && scenario["card"].is_object()) {
    // A reply that leaves the card the scenario carries (a picture or video job, a mix check, ...).
    add_words(s, scenario.value("text", std::string("Here it is.")), word_ms);
    s.push_back({{{"type", "part_end"}}, 0});
    s.push_back({{{"type", "card"}, {"card", scenario["card"]}}, step_ms / 2});
    s.push_back({{{"type", "_done"}}, step_ms / 2});
    return s;
  }
  // This name doesn't return here: it goes on to the ordinary reply at the end, as does any name
  // not matched above or below.
  if (name == "retrying") s.push_back({{{"type", "retrying"}, {"detail", ""}}, 0});
  if (name == "approval_card") {
    s.push_back({{{"type", "tool_start"}}, step_ms});
    json approval = {{"type", "approval"},
                     {"approval_id", new_id("appr")},
                     {"tool", "send_email"},
                     {"title", "Send this e-mail?"},
                     {"summary", "Korvi wants to send an e-mail for you."},
                     {"details", {{"To", "someone@example.com"}, {"Subject", "Hello"}}}};
    s.push_back({{{"type", "card"}, {"card", approval}}, step_ms});
    s.push_back({{{"type", "tool_end"}}, step_ms});
    add_words(s, "I need your OK before I send it.", word_ms);
    s.push_back({{{"type", "_done"}}, step_ms});
    return s;
  }
  if (name == "approval_wait") {
    // The reply stops at a step that needs the user's OK; the pending-approval panel asks for it.
    json approval = {{"kind", "tool"},
                     {"tool", "send_email"},
                     {"task_id", nullptr},
                     {"payload", {{"details", {{"to", "someone@example.com"}, {"subject", "Hello"}}}}},
                     {"expected_effect", "Korvi sends an e-mail to someone@example.com."},
                     {"data_summary", "One e-mail with the subject \"Hello\"."},
                     {"target_system", "E-mail"},
                     {"reversible", false},
                     {"follow_up", "Sent. The e-mail to someone@example.com is on its way."}};
    s.push_back({{{"type", "tool_start"}}, step_ms});
    // Plays in the same batch as `tool_start`, so the approval is already open when the page
    // receives that frame. If it can't be opened, the player ends the stream and the later steps
    // never run.
    s.push_back({{{"type", "_approval"}, {"approval", approval}}, 0});
    s.push_back({{{"type", "tool_end"}}, step_ms});
    add_words(s, "I need your OK before I send it. It's waiting for you below.", word_ms);
    s.push_back({{{"type", "_done"}}, step_ms});
    return s;
  }
  if (name == "social_post") {
    // A prepared post: the approval waits below the chat and the reply carries its summary card.
    json args = sample_social_post();
    json approval = {{"kind", "tool"},
                     {"tool", "social_post"},
                     {"task_id", nullptr},
                     {"payload", {{"arguments", args}}},
                     {"expected_effect", "Korvi posts the prepared post to the platforms you choose."},
                     {"target_system", "Social accounts"},
                     {"reversible", false},
                     {"follow_up", "Posted."}};
    // Takes its drafts from the same arguments as the approval, so what the user sees is what they
    // approve. Its type isn't `approval`, so the player only keeps and sends it; the `_approval`
    // step does the opening.
    json card = {{"type", "social_post"}, {"drafts", args["drafts"]}, {"schedule_at", nullptr}};
    s.push_back({{{"type", "tool_start"}}, step_ms});
    s.push_back({{{"type", "_approval"}, {"approval", approval}}, 0});
    s.push_back({{{"type", "tool_end"}}, step_ms});
    add_words(s, "Here's the post for each platform. Nothing goes out until you approve it below.", word_ms);
    s.push_back({{{"type", "part_end"}}, 0});
    s.push_back({{{"type", "card"}, {"card", card}}, step_ms / 2});
    s.push_back({{{"type", "_done"}}, step_ms / 2});
    return s;
  }
  // After `retrying` the pause puts this in a later chunk, so the page has time to show the retry;
  // otherwise it goes out at once.
  s.push_back({{{"type", "holding"}, {"text", "One moment…"}}, name == "retrying" ? step_ms : 0});
  add_words(s, text, word_ms);
  s.push_back({{{"type", "part_end"}}, 0});
  s.push_back({{{"type", "card"}, {"card", note}}, step_ms / 2});
  // `_done_unsaved` sends a `done` frame but stores nothing, so the error that follows isn't
  // contradicted by a saved reply.
  s.push_back({{{"type", name == "done_then_error" ? "_done_unsaved" : "_done"}}, step_ms / 2});
  if (name == "done_then_error") s.push_back({err("Something went wrong after the answer.", true, nullptr), step_ms});
  return s;
}

}  // namespace korvi_api::handlers
