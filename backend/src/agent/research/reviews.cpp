// The review team: other AI models check a reply or a finished task read-only. A review runs for a
// while and then ends with counts of what was fixed, what is still open and notes; test control
// chooses the outcome.
#include "agent/research/reviews.hpp"

#include <variant>

#include "handlers/common.hpp"
#include "handlers/index.hpp"

namespace korvi_api::handlers {

namespace {

// Nothing works in the background here: a review is a stored record with a due time, and the first
// read after that time writes its outcome. Starting one stores the running record and puts a short
// summary of it into the message or task under review. Both settle_reviews, used when messages are
// read, and the detail handler go through settle, which takes the outcome from the control
// settings. The handlers that take a target check it through target_of before doing anything else.
constexpr const char* kReview = "review";
constexpr const char* kControlKey = "review_control";

// A stored value that isn't an object counts as an empty one, because value() throws on other JSON
// types; callers then fall back to their own defaults.
json control(App& app) {
  json c = machine_setting(app, kControlKey).value_or(json::object());
  if (!c.is_object()) c = json::object();
  return c;
}

bool reviewers_available(App& app) { return control(app).value("available", true); }

// Built once and shared by reference. fill_findings picks the provider by these exact names, so a
// new name needs a case there too.
const json& reviewer_names() {
  static const json names = json::array({"ChatGPT", "Grok"});
  return names;
}

// The chip's view of a review, as messages and tasks carry it.
json summary_of(const json& r) {
  // The first three fields are read without a default and must exist, as they do from start_review
  // on. The others are filled in when the review ends, so a running review shows zeros, false and
  // nulls.
  return {{"id", r["id"]},
          {"status", r["status"]},
          {"reviewers", r["reviewers"]},
          {"issues_fixed", r.value("issues_fixed", 0)},
          {"open_issues", r.value("open_issues", 0)},
          {"notes", r.value("notes", 0)},
          {"disagreement", r.value("disagreement", false)},
          {"summary_line", r.value("summary_line", json(nullptr))},
          {"note", r.value("note", json(nullptr))}};
}

// What the reviewers said, filled in when the review ends well.
void fill_findings(json& r, const json& c) {
  // With no control set this gives 1 fixed, 0 open and 2 notes: three findings, a first verdict of
  // "fail" because 1 + 0 > 0, a recheck of "pass" because nothing is open, and revised true.
  int fixed = c.value("issues_fixed", 1);
  int open = c.value("open_issues", 0);
  int notes = c.value("notes", 2);
  r["issues_fixed"] = fixed;
  r["open_issues"] = open;
  r["notes"] = notes;
  r["disagreement"] = c.value("disagreement", false);
  r["summary_line"] = "The figures match their sources; one date was wrong and is now fixed.";
  json findings = json::array();
  for (int i = 0; i < fixed; ++i)
    findings.push_back({{"severity", "major"},
                        {"problem", "The opening date is off by one year."},
                        {"evidence", "It opened in 2019."},
                        {"fix", "Say 2018, as the city's page does."}});
  for (int i = 0; i < notes; ++i)
    findings.push_back({{"severity", "note"}, {"problem", "A source is older than the others."}, {"evidence", ""}, {"fix", ""}});
  json detail = json::array();
  // The reviewers share one list of findings and the same verdicts; just the name and the provider
  // differ.
  for (const auto& name : r["reviewers"]) {
    std::string n = name.get<std::string>();
    detail.push_back({{"provider", n == "Grok" ? "xai" : "openai"},
                      {"name", n},
                      {"verdict", fixed + open > 0 ? "fail" : "pass"},
                      {"error", nullptr},
                      {"summary", "Checked the facts against the sources."},
                      {"findings", findings},
                      {"recheck", {{"verdict", open > 0 ? "fail" : "pass"}, {"findings", json::array()}}}});
  }
  r["reviewers_detail"] = detail;
  r["revised"] = fixed > 0;
}

// Ends a running review that is due; true when it changed.
bool settle(App& app, const std::string& user, json& r) {
  // A record without due_ts counts as due at once. Once the status is no longer "running" this
  // returns false, so an outcome isn't written over a finished review.
  if (text_of(r, "status") != "running" || r.value("due_ts", 0.0) > now_seconds()) return false;
  // The control is read when the review ends, not when it starts, so an outcome set while a review
  // is running still applies to it.
  json c = control(app);
  std::string outcome = c.value("outcome", "done");
  // The outcome becomes the status as it is. "unavailable" and "paused_budget" add nothing more,
  // so their summaries keep zero counts and no note.
  r["status"] = outcome;
  if (outcome == "done") fill_findings(r, c);
  if (outcome == "failed") r["note"] = "The reviewers couldn't be reached.";
  app.store->put(kReview, user, r["id"], text_of(r, "conversation_id"), r);
  return true;
}

// A working copy of what is reviewed: changes to the record reach the store through store_target.
// The kind is also the store's name for such records and the start of the "message_id" or
// "task_id" key.
struct Target {
  std::string kind;  // "message" or "task"
  json record;
};

// Reads {message_id} or {task_id}; the reply when it is missing or unknown.
std::variant<Target, Reply> target_of(App& app, const Request& req, const json& body) {
  FieldCheck check(body);
  auto message = check.str("message_id");
  auto task = check.str("task_id");
  if (!check.ok()) return check.reply();
  // The two sides are equal when both ids are given or neither is, so exactly one must be sent.
  if (!message == !task) return invalid_reply({{json::array({"body"}), "Send message_id or task_id"}});
  auto found = message ? app.store->get("message", uid(req), *message) : app.store->get("task", uid(req), *task);
  if (!found) return error_reply(404, message ? "That message doesn't exist" : "That task doesn't exist");
  // A message must come from the assistant; a task has no such condition.
  if (message && text_of(*found, "role") != "assistant")
    return invalid_reply({{json::array({"body", "message_id"}), "Only Korvi's replies can be reviewed"}});
  return Target{message ? "message" : "task", *found};
}

// A task is never private, and a message whose conversation can't be found counts as not private.
bool private_target(App& app, const Request& req, const Target& t) {
  if (t.kind != "message") return false;
  auto conv = app.store->get("conversation", uid(req), text_of(t.record, "conversation_id"));
  return conv && conv->value("is_private", false);
}

// A message is stored with its conversation as parent, a task with its project. The result of the
// write is passed on so that start_review can give up before it commits.
bool store_target(App& app, const std::string& user, const Target& t) {
  const char* parent = t.kind == "message" ? "conversation_id" : "project_id";
  return app.store->put(t.kind, user, text_of(t.record, "id"), text_of(t.record, parent), t.record);
}

}  // namespace

void settle_reviews(App& app, const std::string& user, std::vector<json>& messages) {
  for (auto& m : messages) {
    // The message's own copy of the status is looked at first, so messages without a running
    // review cost no lookup.
    if (!m.contains("review") || !m["review"].is_object() || text_of(m["review"], "status") != "running") continue;
    auto r = app.store->get(kReview, user, text_of(m["review"], "id"));
    if (!r || !settle(app, user, *r)) continue;
    // The message holds a copy of the summary, not a link to the review, so the copy is replaced
    // both in the list being sent and in the store.
    m["review"] = summary_of(*r);
    app.store->put("message", user, m["id"], text_of(m, "conversation_id"), m);
  }
}

KORVI_HANDLER(review_availability)(App& app, Request&) {
  bool available = reviewers_available(app);
  return ok_json({{"available", available}, {"reviewers", available ? reviewer_names() : json::array()}});
}

KORVI_HANDLER(review_estimate)(App& app, Request& req) {
  KORVI_BODY(body, req);
  auto target = target_of(app, req, body);
  if (auto* bad = std::get_if<Reply>(&target)) return *bad;
  const Target& t = std::get<Target>(target);
  bool is_private = private_target(app, req, t);
  // Having no reviewers is an ordinary answer here, with a note to show, while start_review
  // refuses with 409. The target was checked before this, so a bad id is reported either way.
  if (!reviewers_available(app))
    return ok_json({{"available", false},
                    {"reviewers", json::array()},
                    {"note", "No other AI provider is set up, so nobody can review this."},
                    {"private", is_private}});
  return ok_json({{"available", true},
                  {"reviewers", reviewer_names()},
                  {"typical_usd", 0.004},
                  {"max_usd", 0.012},
                  {"providers_note", "OpenAI and xAI"},
                  {"note", nullptr},
                  {"private", is_private}});
}

KORVI_HANDLER(start_review)(App& app, Request& req) {
  KORVI_BODY(body, req);
  auto target = target_of(app, req, body);
  if (auto* bad = std::get_if<Reply>(&target)) return *bad;
  Target t = std::get<Target>(target);
  if (!reviewers_available(app)) return error_reply(409, "No other AI is available to review this right now.");
  if (t.record.contains("review") && text_of(t.record["review"], "status") == "running")
    return error_reply(409, "A review of this is already running.");
  const std::string& user = uid(req);
  json c = control(app);
  // This text is kept as before_text, and after_text is the same text with one sentence added.
  std::string text = text_of(t.record, t.kind == "message" ? "content" : "result");
  // The control gives after_ms in milliseconds and due_ts is in seconds. Without it the wait is
  // three steps: a step_ms of 400 gives 1200 ms, so the review is due 1.2 seconds from now. A
  // task's review has an empty conversation id.
  json r = {{"id", new_id("rev")},
            {"status", "running"},
            {"reviewers", reviewer_names()},
            {"conversation_id", t.kind == "message" ? t.record["conversation_id"] : json("")},
            {"target", {{t.kind + "_id", t.record["id"]}}},
            {"due_ts", now_seconds() + c.value("after_ms", 3.0 * app.opts.step_ms) / 1000.0},
            {"before_text", text},
            {"after_text", text + "\nThe opening date is 2018."},
            {"created_at", now_iso()}};
  // The review and the summary in its target belong together, so both are written in one
  // transaction; a failed write returns before the commit.
  Store::Tx tx(*app.store);
  if (!app.store->put(kReview, user, r["id"], text_of(r, "conversation_id"), r)) return store_failed();
  t.record["review"] = summary_of(r);
  if (!store_target(app, user, t) || !tx.commit()) return store_failed();
  return ok_json(summary_of(r), 201);
}

KORVI_HANDLER(review_detail)(App& app, Request& req) {
  const std::string& user = uid(req);
  auto r = app.store->get(kReview, user, req.param("review"));
  if (!r) return error_reply(404, "That review doesn't exist");
  // Settling changes the record in place, so it must come before the fields are read; a review
  // that has just become due is then shown with its outcome.
  settle(app, user, *r);
  json out = summary_of(*r);
  out["reviewers_detail"] = r->value("reviewers_detail", json::array());
  out["revised"] = r->value("revised", false);
  out["before_text"] = r->value("before_text", json(nullptr));
  out["after_text"] = r->value("after_text", json(nullptr));
  return ok_json(out);
}

// Test control: whether reviewers are set up, how reviews end and what they find.
KORVI_HANDLER(control_reviews)(App& app, Request& req) {
  KORVI_BODY(body, req);
  FieldCheck check(body);
  check.boolean("available");
  auto outcome = check.str("outcome");
  check.boolean("disagreement");
  // Comparing with the cast rejects fractions: 2.5 becomes 2 and no longer matches.
  for (const char* n : {"issues_fixed", "open_issues", "notes", "after_ms"})
    if (auto v = check.number(n); v && (*v < 0 || *v != static_cast<int>(*v))) check.fail(n, "Input should be a whole number, 0 or more");
  if (!check.ok()) return check.reply();
  // "running" is not accepted, because settle writes the outcome as the status and the review
  // would never end.
  if (outcome && *outcome != "done" && *outcome != "failed" && *outcome != "unavailable" && *outcome != "paused_budget")
    return invalid_reply({{json::array({"body", "outcome"}), "Input should be done, failed, unavailable or paused_budget"}});
  // The body replaces the earlier control as a whole, so a field left out returns to its default:
  // sending just notes after available was false makes the reviewers available again.
  if (!app.store->put_setting("", kControlKey, body)) return store_failed();
  return ok_json(body);
}

}  // namespace korvi_api::handlers
