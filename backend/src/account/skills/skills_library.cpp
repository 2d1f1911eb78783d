// The skills library: the official skills that come with the app (alone or in packs), the user's own
// skills with their saved versions, and skills brought in from a SKILL.md, a folder or a zip.
#include <gio/gio.h>

#include "desktop_files.hpp"
#include "handlers/common.hpp"
#include "handlers/index.hpp"
#include "account/skills/skills_seed.hpp"
#include "work/off_loop.hpp"

namespace korvi_api::handlers {

namespace {

constexpr const char* kSkill = "skill";
// Kind of the marker record that tells seed_official an account already has the official skills.
constexpr const char* kSeeded = "skills_seeded";

struct Official {
  // A null `pack` means the skill comes on its own and starts switched on. The other pack texts
  // may also be null and are then stored as null.
  const char *id, *name, *description, *pack, *pack_title, *pack_line, *category, *license;
};

// Pack skills start off (the user turns a pack on); the few included ones start on.
const Official kOfficial[] = {
    {"web-page-builder", "Web page builder", "Use when asked to build a web page; plans the layout first.",
     "anthropic-coding", nullptr, nullptr, "Anthropic: coding", "Apache 2.0"},
    {"page-tester", "Page tester", "Use to test a web page in a browser and report what broke.", "anthropic-coding",
     nullptr, nullptr, "Anthropic: coding", "Apache 2.0"},
    {"pitch-deck", "Pitch deck", "Use when asked for a pitch deck; one idea per slide.", "business", "Business",
     "Business skills: decks, plans and reports.", "Business numbers", "Korvi Control"},
    {"meeting-notes", "Meeting notes", "Use to turn a transcript into decisions, owners and dates.", nullptr, nullptr,
     nullptr, "Work and documents", "Korvi Control"},
    {"source-check", "Source check", "Use when a claim needs checking against sources.", nullptr, nullptr, nullptr,
     "Research", "Korvi Control"},
};

bool is_candidate(const json& s) { return text_of(s, "status") == "candidate"; }

// A snapshot of the text at this moment, dated now and not when the skill was made. It takes the
// number from the skill, so `version` must be set before this is called.
json version_of(const json& s) {
  return {{"version", s.value("version", 1)},
          {"created_at", now_iso()},
          {"name", s.value("name", "")},
          {"description", s.value("description", "")},
          {"instructions", s.value("instructions", "")}};
}

// The common start for created, imported and official skills: active, on everywhere and not
// official. Callers override what differs, as seed_official does with the id, the official flag
// and the pack fields.
json new_skill(const std::string& name, const std::string& description, const std::string& instructions) {
  json s = {{"id", new_id("skill")},   {"name", name},         {"title", name},
            {"description", description}, {"instructions", instructions}, {"status", "active"},
            {"enabled", true},         {"everywhere", true},    {"official", false},
            {"switchable", true},      {"version", 1},          {"last_used_at", nullptr},
            {"files", json::array()},  {"created_at", now_iso()}};
  // Comes after the record is built because the first snapshot is read from it.
  s["versions"] = json::array({version_of(s)});
  return s;
}

// Official skills are added once per account, the first time the library is read.
bool seed_official(App& app, const std::string& user) {
  if (app.store->get(kSeeded, user, "official")) return true;
  // The skills and the marker are committed together. Were the marker kept without all the skills,
  // the early return above would stop the rest from ever being added.
  Store::Tx tx(*app.store);
  for (const auto& o : kOfficial) {
    json s = new_skill(o.name, o.description, std::string("1. Read the request.\n2. ") + o.description);
    // The fixed id replaces the fresh one from new_skill, so an official skill has the same id in
    // every account.
    s["id"] = std::string("skill_official_") + o.id;
    s["official"] = true;
    // Skills in a pack start off until turn_on_pack sets this flag or a project ticks them.
    s["enabled"] = o.pack == nullptr;
    s["category"] = o.category;
    s["license"] = o.license;
    s["pack"] = o.pack ? json(o.pack) : json(nullptr);
    s["pack_title"] = o.pack_title ? json(o.pack_title) : json(nullptr);
    s["pack_line"] = o.pack_line ? json(o.pack_line) : json(nullptr);
    if (!app.store->put(kSkill, user, s["id"], "", s)) return false;
  }
  if (!app.store->put(kSeeded, user, "official", "", {{"id", "official"}})) return false;
  return tx.commit();
}

// Takes the skill by value, so the erasures affect only what is sent. Handlers must store the full
// record and pass it through here just for the reply, or the saved versions would be lost.
json listed(json s) {
  s.erase("versions");
  s.erase("file_data");
  return s;
}

std::optional<json> own_skill(App& app, Request& req, Reply& refusal) {
  auto s = app.store->get(kSkill, uid(req), req.param("skill"));
  // A candidate is answered as missing, so it can't be edited, deleted or exported through these
  // handlers before it is approved.
  if (!s || is_candidate(*s)) {
    refusal = error_reply(404, "That skill doesn't exist");
    return std::nullopt;
  }
  return s;
}

// A path the page chose inside the picked folder: relative, with no "..", "." or empty segments and
// no backslashes, so no file can land outside the skill's own folder.
bool safe_relative(const std::string& path) {
  // The colon test refuses a drive letter such as "C:", which would make the path absolute on
  // Windows.
  if (path.empty() || path.front() == '/' || path.find('\\') != std::string::npos ||
      path.find('\0') != std::string::npos || (path.size() > 1 && path[1] == ':'))
    return false;
  size_t start = 0;
  // The `<=` gives a trailing slash its own empty segment, so "a/" is refused. That is why unzip
  // cuts the slash from a folder entry's name before asking.
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    std::string seg = path.substr(start, end - start);
    if (seg.empty() || seg == "." || seg == "..") return false;
    start = end + 1;
  }
  return true;
}

// Reads a little-endian number by starting at its last byte: 0x50 0x4b becomes 0x4b50. `bytes` may
// be at most 4, and the caller must make sure that they lie inside `d`.
uint32_t le(const std::string& d, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(d[at + i]);
  return v;
}

// Unpacked data stops at `most` bytes: a small zip may unpack to gigabytes.
std::optional<std::string> inflate_raw(const std::string& data, size_t most, bool& too_big) {
  // Raw format, because a zip entry holds bare deflate data without a zlib or gzip header.
  GZlibDecompressor* z = g_zlib_decompressor_new(G_ZLIB_COMPRESSOR_FORMAT_RAW);
  // The stream reads straight from `data` without copying it, so `data` has to live until the
  // stream is released below.
  GInputStream* mem = g_memory_input_stream_new_from_data(data.data(), data.size(), nullptr);
  GInputStream* in = g_converter_input_stream_new(mem, G_CONVERTER(z));
  std::string out;
  char buf[16384];
  gssize n;
  while ((n = g_input_stream_read(in, buf, sizeof buf, nullptr, nullptr)) > 0) {
    // Written as a subtraction because `out` never grows past `most`, so it cannot wrap around.
    // The piece that would cross the limit is not appended.
    if (static_cast<size_t>(n) > most - out.size()) {
      too_big = true;
      break;
    }
    out.append(buf, n);
  }
  g_object_unref(in);
  g_object_unref(mem);
  g_object_unref(z);
  // A negative `n` is a read error such as damaged data. `too_big` lets the caller tell this apart
  // from reaching the limit.
  if (n < 0 || too_big) return std::nullopt;
  return out;
}

constexpr const char* kTooBigToImport = "That's too big to import.";

// The entries of a zip, read from its local headers; none when it is malformed, an entry's name
// would escape the folder it is unpacked into, or what it unpacks to is over the `most` bytes left.
std::optional<std::vector<std::pair<std::string, std::string>>> unzip(const std::string& d, size_t& most,
                                                                      std::string& problem) {
  std::vector<std::pair<std::string, std::string>> out;
  size_t at = 0;
  // An entry header has 30 fixed bytes, which must be present before they are read. The loop stops
  // at the first bytes that don't open another entry, normally the zip's central directory.
  while (at + 30 <= d.size() && le(d, at, 4) == 0x04034b50) {
    uint32_t flags = le(d, at + 6, 2), method = le(d, at + 8, 2), size = le(d, at + 18, 4);
    uint32_t name_len = le(d, at + 26, 2), extra = le(d, at + 28, 2);
    size_t data_at = at + 30 + name_len + extra;
    // Flag 0x08 says the sizes follow the data, so the size read above can't be used to find the
    // next entry. The second test keeps the data within the file.
    if ((flags & 0x08) || data_at + size > d.size()) return problem = "That zip can't be read.", std::nullopt;
    std::string name = d.substr(at + 30, name_len);
    if (!safe_relative(name.back() == '/' ? name.substr(0, name.size() - 1) : name))
      return problem = "That zip holds a file outside its own folder.", std::nullopt;
    std::string data = d.substr(data_at, size);
    // Method 8 is deflate and 0 is stored as is; zips using another method are refused.
    if (method == 8) {
      bool too_big = false;
      auto inflated = inflate_raw(data, most, too_big);
      if (!inflated) return problem = too_big ? kTooBigToImport : "That zip can't be read.", std::nullopt;
      data = *inflated;
    } else if (method != 0) {
      return problem = "That zip can't be read.", std::nullopt;
    }
    // This also limits stored entries, which don't go through inflate_raw.
    if (data.size() > most) return problem = kTooBigToImport, std::nullopt;
    // `most` belongs to the caller, so what is left shrinks with each entry and carries over to
    // the next zip of the same import.
    most -= data.size();
    // Folder entries are dropped; the paths of the files already name their folders.
    if (name.back() != '/') out.emplace_back(name, data);
    at = data_at + size;
  }
  // Reached by data that isn't a zip at all, since the loop then never runs, and by a zip with
  // nothing but folders.
  if (out.empty()) return problem = "That zip can't be read.", std::nullopt;
  return out;
}

// Quotes go along with the white space, so a front block value written as "Pitch deck" in quotes
// loses them. Text of nothing but these characters becomes empty.
std::string trim(const std::string& s) {
  auto b = s.find_first_not_of(" \t\r\n\"'");
  if (b == std::string::npos) return {};
  auto e = s.find_last_not_of(" \t\r\n\"'");
  return s.substr(b, e - b + 1);
}

// SKILL.md: an optional front block of "key: value" lines between "---" lines, then the instructions.
json skill_from_markdown(const std::string& text, const std::string& fallback_name) {
  std::string name = fallback_name, description, body = text;
  if (text.rfind("---", 0) == 0) {
    // Without a closing line the opening "---" is taken as ordinary text, and the whole file
    // becomes the instructions.
    size_t end = text.find("\n---", 3);
    if (end != std::string::npos) {
      std::string head = text.substr(3, end - 3);
      // The instructions start on the line after the closing "---". When no line follows, they are
      // empty, and read_import refuses the file.
      body = text.substr(text.find('\n', end + 1) == std::string::npos ? text.size() : text.find('\n', end + 1) + 1);
      size_t start = 0;
      while (start < head.size()) {
        size_t nl = head.find('\n', start);
        if (nl == std::string::npos) nl = head.size();
        std::string line = head.substr(start, nl - start);
        // Splits at the first colon, so "description: Use this: now" keeps "Use this: now" as its
        // value. Lines without a colon are skipped.
        auto colon = line.find(':');
        if (colon != std::string::npos) {
          std::string key = trim(line.substr(0, colon)), value = trim(line.substr(colon + 1));
          // A blank name leaves the fallback in place, so the skill still has one.
          if (key == "name" && !value.empty()) name = value;
          if (key == "description") description = value;
        }
        start = nl + 1;
      }
    }
  }
  return new_skill(name, description, trim(body));
}

// Off the main loop: the skill an import brings, made from its SKILL.md with every other file
// (zips unpacked) travelling with it; or the refusal.
std::optional<Reply> read_import(const std::optional<std::vector<FormPart>>& parts, size_t most, json& skill) {
  if (!parts) return invalid_reply({{json::array({"body"}), "Send the files as multipart form data"}});
  std::vector<std::pair<std::string, std::string>> files;
  // One allowance for all zips in the request, so splitting the data over several zips doesn't
  // raise the limit.
  size_t unpacked_left = most;
  for (const auto& p : *parts) {
    if (p.name != "files") continue;
    const std::string& path = p.sent_filename.empty() ? p.filename : p.sent_filename;
    if (!safe_relative(path)) return error_reply(422, "That file's path points outside the chosen folder.");
    if (path.size() > 4 && path.substr(path.size() - 4) == ".zip") {
      std::string problem;
      auto entries = unzip(p.data, unpacked_left, problem);
      // Exceeding the allowance gives 413; an unreadable zip or a bad path inside it gives 422.
      if (!entries) return error_reply(problem == kTooBigToImport ? 413 : 422, problem);
      // Paths from a zip are added without the zip's own name in front, so they compare directly
      // with files sent one by one.
      files.insert(files.end(), entries->begin(), entries->end());
    } else {
      files.emplace_back(path, p.data);
    }
  }
  // The SKILL.md nearest the top names the skill; every other file travels with it.
  const std::pair<std::string, std::string>* main = nullptr;
  for (const auto& f : files) {
    auto slash = f.first.rfind('/');
    std::string base = slash == std::string::npos ? f.first : f.first.substr(slash + 1);
    // A file sent alone may have any name ending in ".md"; among several, only SKILL.md counts.
    bool md = base == "SKILL.md" || (files.size() == 1 && base.size() > 3 && base.substr(base.size() - 3) == ".md");
    // The shortest path wins, and the first one on a tie: "deck/SKILL.md" beats
    // "deck/old/SKILL.md". `main` points into `files`, so nothing may be added to that list from
    // here on.
    if (md && (!main || f.first.size() < main->first.size())) main = &f;
  }
  if (!main) return error_reply(422, "No SKILL.md found in what you chose.");
  std::string folder = main->first.find('/') == std::string::npos ? "" : main->first.substr(0, main->first.find('/'));
  // The name used when the front block gives none: "deck/SKILL.md" gives "deck", and a lone
  // "notes.md" gives "notes".
  std::string fallback = folder.empty() ? main->first.substr(0, main->first.size() - 3) : folder;
  skill = skill_from_markdown(main->second, fallback);
  if (text_of(skill, "instructions").empty()) return error_reply(422, "That SKILL.md has no instructions.");
  for (const auto& f : files)
    if (&f != main) skill["files"].push_back(f.first);
  return std::nullopt;
}

}  // namespace

// Gives handlers outside this file access to the seeding, such as skill_packs, which needs the
// packs before it can list them.
bool seed_official_skills(App& app, const std::string& user) { return seed_official(app, user); }

KORVI_HANDLER(list_skills)(App& app, Request& req) {
  if (!seed_official(app, uid(req))) return store_failed();
  json out = json::array();
  for (auto& s : app.store->list(kSkill, uid(req), std::nullopt)) out.push_back(listed(s));
  return ok_json(out);
}

KORVI_HANDLER(create_skill)(App& app, Request& req) {
  KORVI_BODY(body, req);
  FieldCheck check(body);
  for (const char* f : {"name", "description", "instructions"}) check.str(f, true);
  // Must come before the trims, which convert each body field to a string and would throw on
  // another type.
  if (!check.ok()) return check.reply();
  json s = new_skill(trim(body["name"]), trim(body["description"]), trim(body["instructions"]));
  // The check above only asks that the fields are there; text of spaces alone shows up as blank
  // after trimming.
  if (text_of(s, "name").empty() || text_of(s, "description").empty() || text_of(s, "instructions").empty())
    return invalid_reply({{json::array({"body"}), "Name, when to use it and instructions should not be blank"}});
  if (!app.store->put(kSkill, uid(req), s["id"], "", s)) return store_failed();
  return ok_json(listed(s), 201);
}

KORVI_HANDLER(edit_skill)(App& app, Request& req) {
  KORVI_BODY(body, req);
  FieldCheck check(body);
  auto enabled = check.boolean("enabled");
  std::optional<std::string> fields[3];
  const char* names[3] = {"name", "description", "instructions"};
  for (int i = 0; i < 3; ++i) fields[i] = check.str(names[i]);
  if (!check.ok()) return check.reply();
  Reply refusal;
  auto s = own_skill(app, req, refusal);
  if (!s) return refusal;
  if (enabled) (*s)["enabled"] = *enabled;
  bool content = fields[0] || fields[1] || fields[2];
  // The on/off switch is open to official skills, but a request that also changes text is refused
  // as a whole, since nothing has been stored yet.
  if (content && s->value("official", false))
    return error_reply(409, "Official skills can't be changed. Make a copy to edit it.");
  for (int i = 0; i < 3; ++i) {
    if (!fields[i]) continue;
    std::string v = trim(*fields[i]);
    if (v.empty()) return invalid_reply({{json::array({"body", names[i]}), "Should not be blank"}});
    (*s)[names[i]] = v;
  }
  if (content) {
    if (fields[0]) (*s)["title"] = (*s)["name"];
    // The new number must exceed every saved one, not just the current one. After a rollback from
    // 5 to 2 the next edit becomes 6, so versions 3 to 5 keep their numbers.
    int next = s->value("version", 1) + 1;
    if (!s->contains("versions") || !(*s)["versions"].is_array()) (*s)["versions"] = json::array();
    for (auto& v : (*s)["versions"]) next = std::max(next, v.value("version", 1) + 1);
    (*s)["version"] = next;
    (*s)["versions"].push_back(version_of(*s));
  }
  if (!app.store->put(kSkill, uid(req), (*s)["id"], "", *s)) return store_failed();
  return ok_json(listed(*s));
}

KORVI_HANDLER(delete_skill)(App& app, Request& req) {
  Reply refusal;
  auto s = own_skill(app, req, refusal);
  if (!s) return refusal;
  // The account's seeding marker stays, so a deleted official skill would not be added again.
  if (s->value("official", false)) return error_reply(409, "Official skills can't be deleted; switch one off instead.");
  if (!app.store->remove(kSkill, uid(req), req.param("skill"))) return store_failed();
  return ok_json({{"id", req.param("skill")}, {"deleted", true}});
}

KORVI_HANDLER(skill_versions)(App& app, Request& req) {
  Reply refusal;
  auto s = own_skill(app, req, refusal);
  if (!s) return refusal;
  json out = json::array();
  // Only number and date are sent; the saved texts stay out of the reply.
  if (s->contains("versions"))
    for (auto& v : (*s)["versions"]) out.push_back({{"version", v["version"]}, {"created_at", v["created_at"]}});
  return ok_json(out);
}

KORVI_HANDLER(rollback_skill)(App& app, Request& req) {
  KORVI_BODY(body, req);
  FieldCheck check(body);
  auto version = check.number("version", true);
  if (!check.ok()) return check.reply();
  Reply refusal;
  auto s = own_skill(app, req, refusal);
  if (!s) return refusal;
  // Looks for the number among the snapshots. A skill without any yields null here, so the loop is
  // skipped and the 404 follows.
  for (auto& v : (*s)["versions"])
    if (v.value("version", 0) == static_cast<int>(*version)) {
      // Restores the snapshot's text and number without adding a version. The later snapshots
      // stay, so the user can also go forward again.
      for (const char* f : {"name", "description", "instructions"}) (*s)[f] = v[f];
      (*s)["title"] = (*s)["name"];
      (*s)["version"] = v["version"];
      if (!app.store->put(kSkill, uid(req), (*s)["id"], "", *s)) return store_failed();
      return ok_json(listed(*s));
    }
  return error_reply(404, "That version doesn't exist");
}

KORVI_HANDLER(export_skill)(App& app, Request& req) {
  Reply refusal;
  auto s = own_skill(app, req, refusal);
  if (!s) return refusal;
  // The same front block that skill_from_markdown reads, so an exported skill can be imported
  // again.
  std::string md = "---\nname: " + text_of(s, "name") + "\ndescription: " + text_of(s, "description") + "\n---\n\n" +
                   text_of(s, "instructions") + "\n";
  auto name = save_copy(downloads_dir(app), safe_file_name(text_of(s, "name") + ".md"), md);
  if (!name) return error_reply(500, "The skill could not be saved to Downloads.");
  return ok_json({{"name", *name}});
}

KORVI_HANDLER(turn_on_pack)(App& app, Request& req) {
  // Seeding comes first so that the pack is found in an account that hasn't opened the library
  // yet. It runs before `tx` because it opens a transaction of its own.
  if (!seed_official(app, uid(req))) return store_failed();
  int changed = 0;
  Store::Tx tx(*app.store);
  for (auto& s : app.store->list(kSkill, uid(req), std::nullopt)) {
    // The user's own skills are passed over even if their `pack` matches.
    if (!s.value("official", false) || text_of(s, "pack") != req.param("pack")) continue;
    // Sets the flag for the whole account, unlike set_project_pack, which stores a tick for one
    // project. A project's own tick still wins.
    s["enabled"] = true;
    if (!app.store->put(kSkill, uid(req), text_of(s, "id"), "", s)) return store_failed();
    ++changed;
  }
  if (!changed) return error_reply(404, "That pack doesn't exist");
  if (!tx.commit()) return store_failed();
  return ok_json({{"pack", req.param("pack")}, {"turned_on", changed}});
}

KORVI_HANDLER(import_skill)(App& app, Request& req) {
  // Checked on the raw body, before the form is parsed. The same limit is used again for what the
  // zips unpack to.
  if (req.body.size() > app.opts.upload_limit) return error_reply(413, kTooBigToImport);
  // Carries the result from the first callback to the second: either a refusal or a skill ready to
  // be stored.
  struct Import {
    json skill;
    std::optional<Reply> refusal;
  };
  // Shared by both callbacks, so it outlives this function, which may return before they run.
  auto in = std::make_shared<Import>();
  // The first callback does the slow parsing and unpacking and touches only `in` and its own copy
  // of the limit. The store is used in the second one, which has its own copy of the user id.
  return form_off_loop(
      req,
      [in, most = app.opts.upload_limit](const std::optional<std::vector<FormPart>>& parts) {
        in->refusal = read_import(parts, most, in->skill);
      },
      [&app, in, user = uid(req)] {
        if (in->refusal) return *in->refusal;
        if (!app.store->put(kSkill, user, in->skill["id"], "", in->skill)) return store_failed();
        return ok_json(listed(in->skill), 201);
      });
}

}  // namespace korvi_api::handlers
