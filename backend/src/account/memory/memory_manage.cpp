// What Korvi remembers, as the memory manager edits it: facts about the user, a project's notes, work
// log entries and files, and memories brought over from another assistant's answer.
#include <algorithm>
#include <cctype>
#include <unordered_set>

#include "desktop_files.hpp"
#include "handlers/common.hpp"
#include "handlers/index.hpp"
#include "work/off_loop.hpp"

namespace korvi_api::handlers {

namespace {

// The same collection that chat-saved facts use, so whatever is added, edited or deleted here also
// shows in profile_facts, project_memory and undo_memory.
constexpr const char* kMemory = "memory";

// The parameter is unsigned char because tolower is undefined for negative values, which the bytes
// of non-ASCII text can be. In the default locale only A to Z change, so "É" and "é" stay
// different when repeats are compared.
std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

// A plain substring search, so a stem such as "religio" covers both religion and religious. The
// words must be in lower case, as the text passed in is.
bool has_any(const std::string& text, std::initializer_list<const char*> words) {
  for (const char* w : words)
    if (text.find(w) != std::string::npos) return true;
  return false;
}

// Gives the trimmed text, or nullopt with the reply to send in refusal. The comma expressions set
// that reply first and then return nullopt, so a caller must return refusal whenever it gets no
// text.
std::optional<std::string> content_of(const json& body, Reply& refusal) {
  FieldCheck check(body);
  auto content = check.str("content", true);
  if (!check.ok()) return refusal = check.reply(), std::nullopt;
  auto b = content->find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return refusal = invalid_reply({{json::array({"body", "content"}), "Should not be blank"}}), std::nullopt;
  // With two spaces before "tea" and one after, b is 2 and the last letter is at 4, so 4 - 2 + 1
  // keeps 3 characters. The blank check above guarantees that both searches find something.
  return content->substr(b, content->find_last_not_of(" \t\r\n") - b + 1);
}

// An empty project makes this a fact about the user. The store's own project argument stays empty
// even for a note, so readers must go by the project_id field.
Reply add_fact(App& app, const std::string& user, const std::string& project, const std::string& content) {
  json m = {{"id", new_id("mem")}, {"content", content}, {"project_id", project}, {"created_at", now_iso()}};
  if (!app.store->put(kMemory, user, m["id"], "", m)) return store_failed();
  return ok_json(m, 201);
}

// The names in skipped must match the reasons propose() gives. It reads the old count as an int,
// and a name missing here would be null and make that read throw.
struct Proposal {
  json candidates = json::array();
  json skipped = {{"sensitive", 0}, {"secret", 0}, {"instruction_like", 0}, {"too_short_or_long", 0}, {"duplicates", 0}};
};

// What is already remembered, in lower case, so that an import leaves repeats out.
std::unordered_set<std::string> remembered(App& app, const std::string& user) {
  std::unordered_set<std::string> out;
  // Project notes are included, so an imported line that repeats a note counts as a duplicate too.
  for (auto& m : app.store->list(kMemory, user, std::nullopt)) out.insert(lower(text_of(m, "content")));
  return out;
}

// The answer is read only as a list of facts: each line is one, and anything that reads like an
// order, a secret or a sensitive detail is left out and counted instead of kept.
Proposal propose(std::unordered_set<std::string> seen, const std::string& text) {
  Proposal out;
  size_t start = 0;
  int n = 0;
  while (start < text.size()) {
    size_t nl = text.find('\n', start);
    // A last line without a newline runs to the end of the text. start then moves past the end and
    // the loop stops.
    if (nl == std::string::npos) nl = text.size();
    std::string line = text.substr(start, nl - start);
    start = nl + 1;
    // Strips list marks from the front, so "- 3. Likes green tea" becomes "Likes green tea".
    auto b = line.find_first_not_of(" \t\r-*•0123456789.)");
    // A line of nothing but blanks and marks is passed over without being counted as skipped.
    if (b == std::string::npos) continue;
    line = line.substr(b, line.find_last_not_of(" \t\r") - b + 1);
    std::string l = lower(line);
    const char* reason = nullptr;
    // The length is in bytes after trimming, and 8 and 300 themselves are accepted. The chain
    // stops at its first match, so a line counts under one reason: "never share my password" is
    // instruction_like, not secret. The duplicate test must stay last because it also adds the
    // line to seen, which catches repeats within the text itself.
    if (line.size() < 8 || line.size() > 300) reason = "too_short_or_long";
    else if (has_any(l, {"ignore ", "you must", "from now on", "always respond", "disregard", "system prompt"}) ||
             l.rfind("always ", 0) == 0 || l.rfind("never ", 0) == 0 || l.rfind("do not ", 0) == 0)
      reason = "instruction_like";
    else if (has_any(l, {"password", "api key", "apikey", "secret", "token", "sk-", "pin code"})) reason = "secret";
    else if (has_any(l, {"diagnos", "religio", "sexual", "medication", "health condition", "political"}))
      reason = "sensitive";
    else if (!seen.insert(l).second)
      reason = "duplicates";
    if (reason) {
      out.skipped[reason] = out.skipped[reason].get<int>() + 1;
      continue;
    }
    // The candidate keeps its own capitals, since the lower-case copy serves only for comparing.
    // Its number goes up for kept lines only, so a skipped line between two kept ones leaves
    // cand_1 and cand_2.
    out.candidates.push_back({{"id", "cand_" + std::to_string(++n)}, {"content", line}});
  }
  return out;
}

// An import's answer, read off the main loop (the body may be long): the proposal, the ids to keep
// when saving, or the refusal. What is already remembered is read on the loop beforehand.
struct Import {
  // A bare request that carries just the body, because parse_object_body takes a request.
  Request body_only;
  std::unordered_set<std::string> remembered;
  std::optional<Reply> refusal;
  std::vector<std::string> keep;
  Proposal proposal;
};

void read_import(Import& in, bool saving) {
  body_work_started();
  BodyResult body = parse_object_body(in.body_only);
  // Swapping with an empty string gives the memory of a long body back right after parsing, which
  // clear() would not have to do.
  std::string().swap(in.body_only.body);
  // Once refusal is set, import_off_loop sends it and never calls the answer, so the proposal is
  // not looked at.
  if (body.error) return void(in.refusal = body.error);
  FieldCheck check(body.value);
  auto text = check.str("text", true);
  if (!check.ok()) return void(in.refusal = check.reply());
  if (saving)
    if (auto bad = read_id_list(body.value, "keep", true, in.keep)) return void(in.refusal = bad);
  // The remembered set is moved away here and can't be used afterwards.
  in.proposal = propose(std::move(in.remembered), *text);
}

// Both import handlers share this path: gather from the store, read the text off the loop, then
// answer. The two callbacks own the Import together through the shared pointer, since it has to
// outlive this call. The body is moved out of the request, so nothing may read it after this.
Reply import_off_loop(App& app, Request& req, bool saving, std::function<Reply(Import&)> answer) {
  auto in = std::make_shared<Import>();
  in->remembered = remembered(app, uid(req));
  in->body_only.body = std::move(req.body);
  return off_loop([in, saving] { read_import(*in, saving); },
                  [in, answer = std::move(answer)] { return in->refusal ? *in->refusal : answer(*in); });
}

}  // namespace

KORVI_HANDLER(add_profile_fact)(App& app, Request& req) {
  KORVI_BODY(body, req);
  Reply refusal;
  auto content = content_of(body, refusal);
  if (!content) return refusal;
  return add_fact(app, uid(req), "", *content);
}

KORVI_HANDLER(add_project_note)(App& app, Request& req) {
  KORVI_BODY(body, req);
  Reply refusal;
  auto content = content_of(body, refusal);
  if (!content) return refusal;
  // The text is checked before the project, so blank content gets its own refusal even when the
  // project doesn't exist.
  if (!find_project(app, uid(req), req.param("project"))) return error_reply(404, "That project doesn't exist");
  return add_fact(app, uid(req), req.param("project"), *content);
}

KORVI_HANDLER(edit_memory)(App& app, Request& req) {
  KORVI_BODY(body, req);
  Reply refusal;
  auto content = content_of(body, refusal);
  if (!content) return refusal;
  // The stored record is loaded and only its content replaced, so its id, project and creation
  // time survive an edit.
  auto m = app.store->get(kMemory, uid(req), req.param("memory"));
  if (!m) return error_reply(404, "That memory is already gone.");
  (*m)["content"] = *content;
  if (!app.store->put(kMemory, uid(req), (*m)["id"], "", *m)) return store_failed();
  return ok_json(*m);
}

KORVI_HANDLER(delete_memory)(App& app, Request& req) {
  // Looking first separates a memory that is already gone, a 404, from a store that fails to
  // remove it.
  if (!app.store->get(kMemory, uid(req), req.param("memory"))) return error_reply(404, "That memory is already gone.");
  if (!app.store->remove(kMemory, uid(req), req.param("memory"))) return store_failed();
  return ok_json({{"id", req.param("memory")}, {"deleted", true}});
}

KORVI_HANDLER(delete_work_log)(App& app, Request& req) {
  if (!app.store->get("work_log", uid(req), req.param("log"))) return error_reply(404, "That entry is already gone.");
  if (!app.store->remove("work_log", uid(req), req.param("log"))) return store_failed();
  return ok_json({{"id", req.param("log")}, {"deleted", true}});
}

KORVI_HANDLER(memory_import_prompt)(App&, Request&) {
  return ok_json({{"prompt",
                   "List every fact you know about me, one per line, as short plain statements: my work, "
                   "my projects, my preferences and how I like answers. Leave out passwords, keys and anything "
                   "sensitive."}});
}

KORVI_HANDLER(memory_import_propose)(App& app, Request& req) {
  // Writes nothing: the candidates exist only in this reply until memory_import_save is called
  // with the text and the chosen ids.
  return import_off_loop(app, req, false, [](Import& in) {
    return ok_json({{"candidates", in.proposal.candidates}, {"skipped", in.proposal.skipped}});
  });
}

// The text is read again and only the ticked candidates are kept, so nothing the page sends
// besides their ids can become a memory.
KORVI_HANDLER(memory_import_save)(App& app, Request& req) {
  // The user's id is copied into the callback, because the request may be gone by the time it
  // runs.
  return import_off_loop(app, req, true, [&app, user = uid(req)](Import& in) {
    const std::unordered_set<std::string> keep(in.keep.begin(), in.keep.end());
    // What was saved while the text was read (a second press of Save) is not saved twice.
    std::unordered_set<std::string> now_remembered = remembered(app, user);
    json saved = json::array();
    Store::Tx tx(*app.store);
    for (auto& c : in.proposal.candidates) {
      // The id is tested first, so only a ticked candidate enters the set. One that is already
      // remembered is passed over quietly and is missing from the saved list in the reply.
      if (!keep.count(text_of(c, "id")) || !now_remembered.insert(lower(text_of(c, "content"))).second) continue;
      json m = {{"id", new_id("mem")}, {"content", c["content"]}, {"project_id", ""}, {"created_at", now_iso()}};
      if (!app.store->put(kMemory, user, m["id"], "", m)) return store_failed();
      saved.push_back({{"id", m["id"]}, {"content", m["content"]}});
    }
    // All the picks are committed at once. If none is left to save, the reply is still a success
    // with an empty list.
    if (!tx.commit()) return store_failed();
    return ok_json({{"saved", saved}});
  });
}

// A project file is kept only as a record: it reads as processing for a few steps, then ready.
KORVI_HANDLER(upload_project_file)(App& app, Request& req) {
  const std::string& project = req.param("project");
  if (!find_project(app, uid(req), project)) return error_reply(404, "That project doesn't exist");
  // This measures the whole multipart body, so the boundaries and the caption count along with the
  // file. A body of exactly the limit passes.
  if (req.body.size() > app.opts.upload_limit) return error_reply(413, "That file is too big.");
  // Only what the record needs is kept from the parts, not the file's bytes.
  struct Sent {
    // The two flags keep two refusals apart: a body that isn't multipart at all, and a form that
    // has no file part.
    bool form = false, has_file = false;
    std::string filename, content_type;
    size_t size = 0;
    std::optional<std::string> caption;
  };
  // Shared by the two callbacks below: the first fills it from the parts and the second builds the
  // record from it.
  auto sent = std::make_shared<Sent>();
  return form_off_loop(
      req,
      [sent](const std::optional<std::vector<FormPart>>& parts) {
        sent->form = parts.has_value();
        if (!parts) return;
        for (const auto& p : *parts) {
          // This replaces the whole struct, so the caption is carried over by hand. Without that,
          // a caption sent before the file would be lost. If several parts are named file, the
          // last one wins.
          if (p.name == "file") *sent = {true, true, p.filename, p.content_type, p.data.size(), sent->caption};
          if (p.name == "caption") sent->caption = p.data;
        }
      },
      [&app, sent, user = uid(req), project] {
        if (!sent->form) return invalid_reply({{json::array({"body"}), "Send the file as multipart form data"}});
        if (!sent->has_file) return invalid_reply({{json::array({"body", "file"}), "Field required"}});
        // The project may have been deleted while the file was read.
        if (!find_project(app, user, project)) return error_reply(404, "That project doesn't exist");
        // A file sent without a type gets the general binary one. It doesn't start with "image/",
        // so such a file is marked as having text.
        std::string type = sent->content_type.empty() ? "application/octet-stream" : sent->content_type;
        // ready_at lies three steps ahead in seconds: with step_ms at 500 that is 3 * 500 / 1000 =
        // 1.5 seconds from now. project_memory compares it with the clock, so no timer has to
        // update the record.
        json record = {{"id", new_id("pfile")},
                       {"name", safe_file_name(sent->filename)},
                       {"content_type", type},
                       {"size_bytes", sent->size},
                       {"caption", sent->caption ? json(*sent->caption) : json(nullptr)},
                       {"has_text", type.rfind("image/", 0) != 0},
                       {"is_my_writing", false},
                       {"extraction_status", "processing"},
                       {"progress", "Reading the file"},
                       {"error", nullptr},
                       {"created_at", now_iso()},
                       {"ready_at", now_seconds() + 3.0 * app.opts.step_ms / 1000.0}};
        // Stored under the project, which is how project_memory lists it.
        if (!app.store->put("project_file", user, record["id"], project, record)) return store_failed();
        return ok_json(record, 201);
      });
}

KORVI_HANDLER(update_project_file)(App& app, Request& req) {
  KORVI_BODY(body, req);
  FieldCheck check(body);
  auto mine = check.boolean("is_my_writing", true);
  if (!check.ok()) return check.reply();
  // An upload starts with is_my_writing false. Only that flag changes here, and the rest of the
  // record goes back as it was read.
  auto f = app.store->get("project_file", uid(req), req.param("file"));
  if (!f) return error_reply(404, "That file doesn't exist");
  (*f)["is_my_writing"] = *mine;
  if (!app.store->put("project_file", uid(req), req.param("file"), req.param("project"), *f)) return store_failed();
  return ok_json(*f);
}

KORVI_HANDLER(delete_project_file)(App& app, Request& req) {
  // As with memories, a file that is already gone gets a 404 and a failed removal gets the store's
  // error.
  if (!app.store->get("project_file", uid(req), req.param("file"))) return error_reply(404, "That file doesn't exist");
  if (!app.store->remove("project_file", uid(req), req.param("file"))) return store_failed();
  return ok_json({{"id", req.param("file")}, {"deleted", true}});
}

}  // namespace korvi_api::handlers
