// Coding sessions as the stand-in plays them: a start turns a proposal card into a scripted run
// (notes, commands, output, file edits with and without the earlier text, a preview served here
// on loopback, then the end record or a failure), plus the site hosting a finished run can use.
//
// POST /__control/coding {email, conversation_id, outcome ("finished", "failed", "stopped",
// "private"), tick_ms} puts a proposal card in the chat; Start runs the outcome it names.
#include <glib.h>

#include <algorithm>
#include <cctype>

#include "agent/agent_work.hpp"
#include "handlers/common.hpp"
#include "handlers/index.hpp"
#include "work/tasks.hpp"

namespace korvi_api::handlers {

namespace {

// Each run is a list of steps composed in advance. control_coding puts a card in a chat,
// coding_start turns that card into a task through start_run, and start_run swaps the task's
// placeholder script for the one run_script builds. The card carries the outcome and tick_ms from
// test control to the task. Later calls find the task again through coding_task, and most of them
// read what start_run left on it: coding_project_id, outcome and title. Hosting keeps its state on
// the same task under hosting_site.
constexpr const char* kHostingDomain = "korvi.site";

// The first index.html of the script. kPageV2 replaces it two edits later and is what the zip and
// the preview page hold, so this text appears only in the file edit steps.
const char* kPageV1 =
    "<!doctype html><html><head><meta charset=\"utf-8\"><title>Bakery</title></head>"
    "<body><h1>Fresh bread daily</h1></body></html>";
const char* kPageV2 =
    "<!doctype html><html><head><meta charset=\"utf-8\"><title>Bakery</title>"
    "<link rel=\"stylesheet\" href=\"style.css\"></head>"
    "<body><h1>Fresh bread daily</h1><p>Open every morning from seven.</p></body></html>";
const char* kCss = "body { font-family: sans-serif; margin: 2rem; }\nh1 { color: #b5651d; }\n";
// The earlier text sent with the style.css edit. It really differs from kCss, so that step has a
// true before and after to compare.
const char* kCssBefore = "body { font-family: serif; }\n";

// GDateTime values are immutable, so adding minutes makes a second object and both need their own
// unref. The text is freed by g_free after it is copied. If formatting fails, the result is an
// empty string.
std::string minutes_from_now(int minutes) {
  GDateTime* now = g_date_time_new_now_utc();
  GDateTime* later = g_date_time_add_minutes(now, minutes);
  gchar* text = g_date_time_format_iso8601(later);
  std::string out = text ? text : "";
  g_free(text);
  g_date_time_unref(later);
  g_date_time_unref(now);
  return out;
}

// The status defaults to executing because nearly every step happens mid-run. Only the closing
// coding.done step passes another one, completed.
json coding_step(const std::string& type, const std::string& message, json payload = json::object(),
                 const std::string& status = "executing") {
  return {{"status", status}, {"event_type", type}, {"message", message}, {"payload", std::move(payload)}};
}

// Builds eleven steps shared by all outcomes, then adds the ending. A failed run gets three more
// steps, a stopped run one, and a finished or private run the single coding.done step. An outcome
// with any other name would end like a finished one.
json run_script(const std::string& outcome, const std::string& preview_url, const std::string& project_id,
                const std::string& zip_id) {
  // The three file edits cover different cases: index.html is new and has no earlier text,
  // style.css carries its earlier text, and the second index.html edit carries "stale", which does
  // not match the kPageV1 content written before it.
  json s = json::array({
      {{"status", "sandboxing"}, {"message", "Creating the sandbox"}},
      coding_step("coding.note", "Setting up a fresh project."),
      coding_step("coding.command", "npm create vite@latest bakery", {{"command", "npm create vite@latest bakery"}}),
      coding_step("coding.output", "", {{"text", "Scaffolding project in /home/user/bakery..."}}),
      coding_step("coding.output", "", {{"text", "Done. Now run: npm install"}}),
      coding_step("coding.output", "", {{"done", true}, {"exit_code", 0}}),
      coding_step("coding.file_edit", "index.html", {{"path", "index.html"}, {"content", kPageV1}, {"created", true}}),
      coding_step("coding.file_edit", "style.css", {{"path", "style.css"}, {"content", kCss}, {"before", kCssBefore}}),
      coding_step("coding.file_edit", "index.html", {{"path", "index.html"}, {"content", kPageV2}, {"before", "stale"}}),
      coding_step("coding.preview", "Preview ready", {{"url", preview_url}, {"port", 5173}, {"ready", true}}),
      coding_step("coding.note", "Built your bakery site.\n\n## Verification\n✓ npm run build\n\n## Pages\nA home page."),
  });
  // The failed ending is a command, its output closing with exit code 1, and then a step whose
  // status is failed. It returns here so that no coding.done follows.
  if (outcome == "failed") {
    s.push_back(coding_step("coding.command", "npm run build", {{"command", "npm run build"}}));
    s.push_back(coding_step("coding.output", "", {{"done", true}, {"exit_code", 1}}));
    s.push_back({{"status", "failed"}, {"message", "The build failed."}});
    return s;
  }
  // This ending has no final status. The last step is still executing and marked hold, so the
  // script itself never says the run is over.
  if (outcome == "stopped") {
    s.push_back({{"status", "executing"}, {"message", "Polishing the page"}, {"hold", true}});
    return s;
  }
  // A private run reports an empty project_id in its end record but still gets the zip id and
  // preview address. coding_action refuses such a run by its outcome, because start_run stores a
  // project id on the task either way.
  bool priv = outcome == "private";
  s.push_back(coding_step("coding.done", "Finished",
                          {{"stop_reason", "finished"},
                           {"project_id", priv ? "" : project_id},
                           {"zip_artifact_id", zip_id},
                           {"private", priv},
                           {"preview_url", preview_url},
                           {"preview_until", minutes_from_now(30)}},
                          "completed"));
  return s;
}

// The coding task of the user named by a path parameter, or the 404 reply.
std::optional<json> coding_task(App& app, Request& req, Reply& refusal) {
  // The lookup is made under the requesting user, so another user's session id gives the same 404
  // as an unknown one. A task of a different kind is refused too.
  auto task = app.store->get("task", uid(req), req.param("session"));
  if (!task || text_of(task, "task_kind") != "coding_session") {
    refusal = error_reply(404, "That coding session doesn't exist");
    return std::nullopt;
  }
  return task;
}

// Starts a scripted run for a proposal card; the task id, or the failure reply.
std::optional<json> start_run(App& app, Request& req, const json& card, const std::string& conversation,
                              Reply& refusal) {
  // Works in two writes. The task is created first because its id is needed for the zip's place
  // and the preview address, and the full script, which contains both, is stored afterwards.
  const std::string& user = uid(req);
  std::string outcome = text_of(card, "outcome").empty() ? "finished" : text_of(card, "outcome");
  auto chat = app.store->get("conversation", user, conversation);
  // The fallbacks let a sparse card work: no outcome means finished, no title means "Coding
  // session", and a tick_ms that is not an unsigned number gives way to the app's step_ms. The one
  // queued step stands in until the real script is stored.
  json record = {{"project_id", chat ? (*chat)["project_id"] : json(nullptr)},
                 {"title", text_of(card, "title").empty() ? "Coding session" : text_of(card, "title")},
                 {"task_kind", "coding_session"},
                 {"conversation_id", conversation},
                 {"outcome", outcome},
                 {"tick_ms", card.contains("tick_ms") && card["tick_ms"].is_number_unsigned() ? card["tick_ms"].get<unsigned>() : app.opts.step_ms},
                 {"script", json::array({{{"status", "queued"}, {"message", "Waiting for a sandbox"}}})}};
  auto task = app.runner->create(user, record);
  if (!task) {
    refusal = store_failed();
    return std::nullopt;
  }
  const std::string id = text_of(task, "id");
  std::string project = text_of(card, "project_id");
  // A card that names a project keeps it, which is how coding_keep_working makes a follow-up run
  // belong to the same project. Otherwise a new id is made.
  if (project.empty()) project = new_id("proj");
  // The archive holds the final page and stylesheet, the same texts the script's last edits write.
  // If it can't be added, the run goes on and its end record has an empty zip id.
  auto zip = add_artifact(app, user, "tasks/" + id, id, conversation, "bakery.zip", "application/zip",
                          stored_zip({{"index.html", kPageV2}, {"style.css", kCss}}));
  std::string host = req.header("host").empty() ? "127.0.0.1:" + std::to_string(app.opts.port) : req.header("host");
  std::string preview = "http://" + host + "/v1/coding/preview/" + id;
  // The stored task is read back and changed rather than writing record again, since record lacks
  // what was added at creation, such as the id.
  auto stored = app.store->get("task", user, id);
  if (!stored) {
    refusal = store_failed();
    return std::nullopt;
  }
  (*stored)["script"] = run_script(outcome, preview, project, zip ? text_of(zip, "id") : "");
  (*stored)["coding_project_id"] = project;
  // If the script can't be saved, the task already created is stopped before the failure is
  // returned, so it isn't left running with only its placeholder step.
  if (!app.store->put("task", user, id, text_of(stored, "project_id"), *stored)) {
    app.runner->stop(user, id);
    refusal = store_failed();
    return std::nullopt;
  }
  return stored;
}

}  // namespace

KORVI_HANDLER(coding_start)(App& app, Request& req) {
  KORVI_BODY(body, req);
  FieldCheck check(body);
  auto message_id = check.str("message_id", true);
  auto index = check.number("card_index", true);
  auto budget = check.number("budget_usd");
  if (!check.ok()) return check.reply();
  // Both limits are allowed: 0.5 and 20 pass, 0.49 and 20.01 don't. A missing budget is fine here
  // and is filled in further down.
  if (budget && (*budget < 0.5 || *budget > 20)) return error_reply(422, "The budget must be between $0.50 and $20.");
  auto msg = app.store->get("message", uid(req), *message_id);
  if (!msg) return error_reply(404, "That message doesn't exist");
  // This is a reference into the message, so the changes made to the card below are saved when the
  // message is put back.
  json& cards = (*msg)["cards"];
  // A negative index is turned into cards.size(), which the range check on the next line rejects.
  // With three cards, -1 becomes 3 and gives the 404.
  size_t at = *index >= 0 ? static_cast<size_t>(*index) : cards.size();
  if (!cards.is_array() || at >= cards.size() || text_of(cards[at], "type") != "coding_proposal")
    return error_reply(404, "That coding proposal doesn't exist");
  // A card that already has a task returns that task, so pressing Start twice doesn't begin a
  // second run. This comes before the ready check, so a started card still answers when it is no
  // longer ready.
  if (!text_of(cards[at], "task_id").empty()) return ok_json({{"task_id", cards[at]["task_id"]}});
  if (cards[at].value("ready", false) != true) return error_reply(409, "Coding sessions aren't available right now.");
  Reply refusal;
  auto task = start_run(app, req, cards[at], text_of(msg, "conversation_id"), refusal);
  if (!task) return refusal;
  cards[at]["task_id"] = (*task)["id"];
  // The budget comes from the request, then from the card, then 2.0. It is recorded on the card
  // only; start_run has already been called and doesn't read it.
  cards[at]["budget_usd"] = budget.value_or(cards[at].value("budget_usd", 2.0));
  if (!app.store->put("message", uid(req), *message_id, text_of(msg, "conversation_id"), *msg)) return store_failed();
  return ok_json({{"task_id", (*task)["id"]}});
}

KORVI_HANDLER(coding_action)(App& app, Request& req) {
  Reply refusal;
  auto task = coding_task(app, req, refusal);
  if (!task) return refusal;
  const std::string action = req.param("action");
  if (action != "github" && action != "publish") return error_reply(404, "Unknown action");
  // Both actions need a saved project, so a private run is refused even though its task has a
  // coding_project_id.
  if (text_of(task, "coding_project_id").empty() || text_of(task, "outcome") == "private")
    return error_reply(409, "This session has no saved project.");
  bool github = action == "github";
  json fields = {{"kind", "tool"},
                 {"tool", github ? "github_push" : "netlify_publish"},
                 {"title", github ? "Push the project to GitHub" : "Publish the site to your Netlify account"},
                 {"task_id", (*task)["id"]},
                 {"payload", {{"details", text_of(task, "title")}}},
                 {"expected_effect", github ? "A new repository with the project's files." : "A public site."}};
  // Nothing is pushed or published here. The handler opens an approval in the session's chat, and
  // ok means only that the approval was stored.
  if (!open_approval(app, uid(req), text_of(task, "conversation_id"), fields)) return store_failed();
  return ok_json({{"ok", true}});
}

KORVI_HANDLER(coding_keep_working)(App& app, Request& req) {
  Reply refusal;
  auto task = coding_task(app, req, refusal);
  if (!task) return refusal;
  KORVI_BODY(body, req);
  FieldCheck check(body);
  auto instruction = check.str("instruction", true);
  if (!check.ok()) return check.reply();
  // An instruction made only of spaces, tabs and newlines is refused. Beyond that its text isn't
  // used: the new run plays the same scripted steps.
  if (instruction->find_first_not_of(" \t\n") == std::string::npos) return error_reply(422, "Say what to add or change.");
  // A small card is made up for start_run instead of using one from a message. Its outcome is
  // always finished, so work can continue after a failed or stopped run, and the project id ties
  // the two runs together.
  json card = {{"title", text_of(task, "title")}, {"project_id", (*task)["coding_project_id"]}, {"outcome", "finished"}};
  if ((*task).contains("tick_ms")) card["tick_ms"] = (*task)["tick_ms"];
  auto next = start_run(app, req, card, text_of(task, "conversation_id"), refusal);
  if (!next) return refusal;
  return ok_json({{"task_id", (*next)["id"]}});
}

KORVI_HANDLER(coding_hosting)(App& app, Request& req) {
  Reply refusal;
  auto task = coding_task(app, req, refusal);
  if (!task) return refusal;
  // The site is null until coding_hosting_publish has stored one on the task.
  json site = task->value("hosting_site", json(nullptr));
  return ok_json({{"site", site}, {"changed", false}});
}

// Names the hosting service already has.
static bool name_taken(const std::string& name) { return name == "taken-site" || name == "bakery"; }

KORVI_HANDLER(hosting_check_name)(App&, Request& req) {
  std::string name = req.query_one("name").value_or("");
  // The length test comes first, so front and back are never called on an empty name. "my-shop"
  // passes, while "ab", "-shop" and "my--shop" fail. The casts to unsigned char are needed because
  // islower and isdigit are undefined for negative values.
  bool shape = name.size() >= 3 && name.size() <= 40 && name.front() != '-' && name.back() != '-' &&
               name.find("--") == std::string::npos &&
               std::all_of(name.begin(), name.end(), [](char c) { return std::islower(static_cast<unsigned char>(c)) || std::isdigit(static_cast<unsigned char>(c)) || c == '-'; });
  if (!shape) return ok_json({{"ok", false}, {"reason", "That name can't be used."}});
  if (name_taken(name)) return ok_json({{"ok", false}, {"reason", "Someone already has that name."}});
  return ok_json({{"ok", true}, {"reason", nullptr}});
}

KORVI_HANDLER(coding_hosting_publish)(App& app, Request& req) {
  Reply refusal;
  auto task = coding_task(app, req, refusal);
  if (!task) return refusal;
  KORVI_BODY(body, req);
  FieldCheck check(body);
  auto name = check.str("name", true);
  if (!check.ok()) return check.reply();
  json site = task->value("hosting_site", json(nullptr));
  // An empty name means publishing again under the name already chosen, so it is accepted only
  // when the task has a site.
  if (name->empty() && site.is_null()) return error_reply(422, "Choose a name for your site.");
  if (!name->empty()) {
    if (name_taken(*name)) return error_reply(409, "Someone already has that name.");
    site = {{"id", new_id("site")}, {"address", "https://" + *name + "." + kHostingDomain}, {"status", "live"}};
  }
  (*task)["hosting_site"] = site;
  if (!app.store->put("task", uid(req), text_of(task, "id"), text_of(task, "project_id"), *task)) return store_failed();
  return ok_json(site);
}

KORVI_HANDLER(coding_preview_check)(App&, Request& req) {
  std::string url = req.query_one("url").value_or("");
  // rfind with position 0 tests only the start of the text. The test is case-sensitive and looks
  // at the form alone; the address is not fetched.
  bool web = url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0;
  if (!web) return ok_json({{"ok", false}, {"detail", "The preview address isn't a web address."}});
  return ok_json({{"ok", true}, {"detail", nullptr}});
}

// The preview page of a run, on loopback: the latest index.html it wrote.
KORVI_HANDLER(coding_preview_page)(App& app, Request& req) {
  std::string body = kPageV2;
  // The address carries only a task id and the handler asks for no user, so the tasks of all users
  // are searched for it.
  for (auto& [user, task] : app.store->list_any_user("task")) {
    if (text_of(task, "id") != req.param("task")) continue;
    // A private run's page goes away once the run reaches a final status. Runs with another
    // outcome keep their page after they end. An empty body is the signal for the 404 below.
    if (task_status_is_final(text_of(task, "status")) && text_of(task, "outcome") == "private") body.clear();
  }
  Reply r;
  if (body.empty()) return error_reply(404, "This preview has ended.");
  r.body = body;
  r.content_type = "text/html; charset=utf-8";
  return r;
}

KORVI_HANDLER(control_coding)(App& app, Request& req) {
  KORVI_BODY(body, req);
  User user;
  if (auto bad = control_user(app, body, user)) return *bad;
  FieldCheck check(body);
  auto conv = check.str("conversation_id", true);
  auto outcome = check.str("outcome");
  auto tick = check.number("tick_ms");
  auto ready = check.boolean("ready");
  if (!check.ok()) return check.reply();
  std::string how = outcome.value_or("finished");
  // These names must stay in step with the branches in run_script, which would quietly treat an
  // unknown one as finished.
  if (how != "finished" && how != "failed" && how != "stopped" && how != "private")
    return invalid_reply({{json::array({"body", "outcome"}), "Input should be finished, failed, stopped or private"}});
  if (!app.store->get("conversation", user.id, *conv)) return error_reply(404, "That conversation doesn't exist");
  // The outcome rides on the card until Start, when start_run copies it to the task. Setting ready
  // to false makes coding_start answer 409 for this card.
  json card = {{"type", "coding_proposal"},
               {"title", "Bakery website"},
               {"plan", json::array({"Set up the project", "Write the home page", "Style it", "Show a preview"})},
               {"project_id", nullptr},
               {"private", how == "private"},
               {"budget_usd", 2},
               {"max_minutes", 20},
               {"ready", ready.value_or(true)},
               {"task_id", nullptr},
               {"outcome", how}};
  // The cast matters: start_run takes tick_ms only if it is stored as an unsigned number. A value
  // below 1 is left off, so the app's step_ms applies.
  if (tick && *tick >= 1) card["tick_ms"] = static_cast<unsigned>(*tick);
  auto msg = add_assistant_message(app, user.id, *conv, "I can build that in a coding session.", json::array({card}));
  if (!msg) return store_failed();
  return ok_json({{"message", *msg}});
}

}  // namespace korvi_api::handlers
