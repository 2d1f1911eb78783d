// Files in the viewer and on this computer: what the in-app viewer shows, opening with the
// desktop's app, showing in the file manager, saving into the download folder, a file set's zip,
// and the bytes of files Korvi made.
#include <glib.h>

#include <set>

#include "desktop_files.hpp"
#include "agent/agent_work.hpp"
#include "handlers/common.hpp"
#include "handlers/index.hpp"

namespace korvi_api::handlers {

namespace {

// One file the viewer and the file actions can reach, wherever it came from.
struct Target {
  // The stored JSON of the artifact or upload as it was found; `name` and `content_type` below are
  // copied out of it.
  json record;
  // `content_type` is not empty once `find_target` returns, and `url` is a path starting with "/",
  // without a host.
  std::string name, content_type, url;
  std::optional<std::string> path;  // on disk, inside its area
};

// Percent-encodes one path segment. No reserved characters are let through, so a slash in a name
// becomes %2F and cannot add a segment, and non-ASCII bytes are encoded too: "a b.pdf" gives
// "a%20b.pdf". GLib allocates the result, so it is copied before being freed.
std::string escaped(const std::string& s) {
  gchar* e = g_uri_escape_string(s.c_str(), nullptr, FALSE);
  std::string out = e;
  g_free(e);
  return out;
}

// Turns a kind and an id from a request into a `Target`, looking only under the given user. A
// malformed id, an unknown kind and a missing record all give none. A target can still come back
// with an empty `path`, so callers that need the bytes must test both.
std::optional<Target> find_target(App& app, const std::string& user, const std::string& kind, const std::string& id) {
  if (!valid_id(id)) return std::nullopt;
  Target t;
  if (kind == "artifact") {
    auto a = find_artifact(app, user, id);
    if (!a) return std::nullopt;
    t.record = *a;
    t.path = artifact_path(app, *a);
    t.url = "/artifacts/" + id + "/" + escaped(text_of(a, "name"));
  } else if (kind == "upload") {
    auto f = app.store->get("file", user, id);
    if (!f) return std::nullopt;
    t.record = *f;
    // Apps and the file manager see what the user gave, under its own name.
    std::string name = safe_file_name(text_of(f, "name"));
    std::string area = named_area(app, id);
    std::string bytes;
    // The upload's bytes sit in the files folder under its id; the first lookup copies them into
    // the upload's own area under the readable name, and later lookups find that copy and skip the
    // read.
    if (!path_in_area(area, name) && read_whole(app.files_dir + "/" + id, bytes)) write_in_area(area, name, bytes);
    // Asked again rather than assumed, because the copy above may not have been made; `path` then
    // stays empty.
    t.path = path_in_area(area, name);
    std::string key = text_of(f, "storage_key").empty() ? id + "/" + name : text_of(f, "storage_key");
    // Only the first slash of the key separates segments, so each half is escaped by itself:
    // "ab12/My file.txt" becomes "/uploads/ab12/My%20file.txt".
    t.url = "/uploads/" + escaped(key.substr(0, key.find('/'))) + "/" + escaped(key.substr(key.find('/') + 1));
  } else {
    return std::nullopt;
  }
  t.name = text_of(t.record, "name");
  t.content_type = text_of(t.record, "content_type");
  // A generic binary type stands in for a missing one, so `view_mode` then decides by the file
  // name alone.
  if (t.content_type.empty()) t.content_type = "application/octet-stream";
  return t;
}

Reply missing() { return error_reply(404, "That file doesn't exist any more."); }

// Changes ASCII letters only and ignores the locale, so the bytes of UTF-8 names pass through
// intact.
std::string lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(g_ascii_tolower(c));
  return s;
}

// Only the name is lowered, so the endings passed in must already be lower case: "REPORT.PDF"
// matches ".pdf".
bool ends_with_any(const std::string& name, std::initializer_list<const char*> ends) {
  std::string n = lower(name);
  for (const char* e : ends)
    if (g_str_has_suffix(n.c_str(), e)) return true;
  return false;
}

// Picks how the viewer shows a file from its type or, for several kinds, its ending; the first
// match wins, so order matters. MIDI comes first because "audio/midi" would otherwise count as
// audio, and HTML comes before the "text/" test that would also catch it. "notes.md" typed
// "application/octet-stream" still ends up as "text".
std::string view_mode(const std::string& type_in, const std::string& name) {
  std::string type = lower(type_in);
  if (ends_with_any(name, {".mid", ".midi", ".kar"}) || type.find("midi") != std::string::npos) return "none";
  if (type == "text/html" || ends_with_any(name, {".html", ".htm"})) return "html";
  if (type == "application/pdf" || ends_with_any(name, {".pdf"})) return "pdf";
  if (g_str_has_prefix(type.c_str(), "image/")) return "image";
  if (g_str_has_prefix(type.c_str(), "video/")) return "video";
  if (g_str_has_prefix(type.c_str(), "audio/")) return "audio";
  if (g_str_has_prefix(type.c_str(), "text/") || type == "application/json" || type == "application/xml" ||
      ends_with_any(name, {".txt", ".csv", ".tsv", ".json", ".log", ".py", ".js", ".ts", ".yaml", ".yml", ".xml",
                           ".toml", ".ini", ".md", ".markdown"}))
    return "text";
  return "none";
}

}  // namespace

// A zip archive holding the files as they are (stored, not compressed): each name once.
std::string stored_zip(const std::vector<std::pair<std::string, std::string>>& files) {
  static uint32_t table[256];
  if (!table[1])
    for (uint32_t i = 0; i < 256; ++i) {
      // Entry i is the CRC-32 remainder of the byte i, worked out bit by bit with the reflected
      // polynomial, so the checksum below needs one lookup per byte.
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      table[i] = c;
    }
  // The register starts as all ones and is inverted at the end, as zip's CRC-32 requires; empty
  // data therefore gives 0.
  auto crc32 = [](const std::string& d) {
    uint32_t c = 0xFFFFFFFFu;
    for (unsigned char b : d) c = table[(c ^ b) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
  };
  // Appends the low `bytes` bytes of a number, lowest first, whatever the machine's own byte
  // order: 0x04034b50 in 4 bytes comes out as 50 4b 03 04, the "PK" mark of a file entry.
  auto le = [](std::string& out, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  // `body` collects each file's header and data, `central` the directory that must follow all of
  // them, so the two grow side by side and are joined at the end.
  std::string body, central;
  for (const auto& file : files) {
    // Named references rather than a structured binding: the lambda below uses them, which
    // clang before 16 refuses for bindings.
    const std::string& name = file.first;
    const std::string& data = file.second;
    // The offset has to be read before this file's header is appended, since the directory points
    // at the header's start. A first file with a 5-byte name and 3 bytes of data takes 30 + 5 + 3
    // = 38 bytes, so the second file's offset is 38.
    uint32_t crc = crc32(data), offset = static_cast<uint32_t>(body.size());
    // Writes either of a file's two headers, which share their middle fields. The directory form
    // adds a version field in front and, before the name, the comment length, disk number,
    // attributes and offset. Field order and widths are fixed by the zip format.
    auto head = [&](std::string& out, bool is_central) {
      le(out, is_central ? 0x02014b50 : 0x04034b50, 4);
      if (is_central) le(out, 20, 2);
      le(out, 20, 2);
      le(out, 0x0800, 2);  // names are UTF-8
      le(out, 0, 2);       // stored
      le(out, 0, 4);       // time and date
      le(out, crc, 4);
      // Written twice because the compressed and the original size are the same for stored data.
      le(out, static_cast<uint32_t>(data.size()), 4);
      le(out, static_cast<uint32_t>(data.size()), 4);
      le(out, static_cast<uint32_t>(name.size()), 2);
      le(out, 0, 2);
      if (is_central) {
        le(out, 0, 2);
        le(out, 0, 2);
        le(out, 0, 2);
        le(out, 0, 4);
        le(out, offset, 4);
      }
      out += name;
    };
    head(body, false);
    body += data;
    head(central, true);
  }
  std::string out = body + central;
  // The closing record, which readers look for first: the file count twice (on this disk and in
  // total), then the directory's size and its start, which is the length of `body`.
  le(out, 0x06054b50, 4);
  le(out, 0, 4);
  le(out, static_cast<uint32_t>(files.size()), 2);
  le(out, static_cast<uint32_t>(files.size()), 2);
  le(out, static_cast<uint32_t>(central.size()), 4);
  le(out, static_cast<uint32_t>(body.size()), 4);
  le(out, 0, 2);
  return out;
}

namespace {

// Shared by both media handlers. The lookup goes through the user, so an unknown id, a missing
// path and an unreadable file all get the same 404.
Reply artifact_bytes(App& app, const std::string& user, const std::string& id) {
  auto a = find_artifact(app, user, id);
  auto path = a ? artifact_path(app, *a) : std::nullopt;
  std::string bytes;
  if (!path || !read_whole(*path, bytes)) return error_reply(404, "No such file");
  Reply r;
  r.body = std::move(bytes);
  r.content_type = text_of(a, "content_type").empty() ? "application/octet-stream" : text_of(a, "content_type");
  // Made content is shown, never run, under the backend's origin.
  r.headers.emplace_back("Content-Security-Policy", "sandbox");
  // Keeps the browser to the declared type instead of guessing another from the bytes.
  r.headers.emplace_back("X-Content-Type-Options", "nosniff");
  // Only the user's own browser may keep the bytes, for five minutes; shared caches may not.
  r.headers.emplace_back("Cache-Control", "private, max-age=300");
  return r;
}

}  // namespace

KORVI_HANDLER(view_file)(App& app, Request& req) {
  auto t = find_target(app, uid(req), req.param("kind"), req.param("file"));
  if (!t) return missing();
  std::string mode = view_mode(t->content_type, t->name);
  json out = {{"name", t->name},
              {"content_type", t->content_type},
              {"kind_label", kind_label_for(t->content_type, t->name)},
              {"url", t->url},
              {"mode", mode},
              {"html", nullptr},
              {"text", nullptr},
              {"note", nullptr}};
  // `mode` is also the key of the reply field that gets filled, so these two names must match
  // "html" and "text" in `out`. For the other modes the reply carries no content, only the `url`.
  if (mode == "html" || mode == "text") {
    std::string bytes;
    if (!t->path || !read_whole(*t->path, bytes)) return missing();
    // Caps the reply's size; a longer file is shown cut, while its file on disk stays whole.
    out[mode] = cut_text(bytes, 400000);
  }
  if (mode == "none") out["note"] = "Korvi can't show this kind of file here. Open it or download it.";
  return ok_json(out);
}

KORVI_HANDLER(open_file)(App& app, Request& req) {
  KORVI_BODY(body, req);
  FieldCheck check(body);
  auto reveal = check.boolean("reveal");
  // A malformed body is answered before any file is looked up; a `reveal` left out counts as
  // false.
  if (!check.ok()) return check.reply();
  auto t = find_target(app, uid(req), req.param("kind"), req.param("file"));
  if (!t || !t->path) return missing();
  DesktopDone done = open_on_desktop(app, *t->path, t->content_type, reveal.value_or(false));
  json out = {{"done", done.done}};
  if (!done.note.empty()) out["note"] = done.note;
  return ok_json(out);
}

KORVI_HANDLER(save_viewer_file)(App& app, Request& req) {
  auto t = find_target(app, uid(req), req.param("kind"), req.param("file"));
  std::string bytes;
  if (!t || !t->path || !read_whole(*t->path, bytes)) return missing();
  std::string dir = downloads_dir(app);
  // Also succeeds when the folder is already there, so only a real failure ends here.
  if (g_mkdir_with_parents(dir.c_str(), 0755) != 0) return error_reply(500, "Korvi couldn't open your Downloads folder.");
  auto name = save_copy(dir, safe_file_name(t->name), bytes);
  if (!name) return error_reply(500, "Korvi couldn't save the file to your Downloads folder.");
  // Reports the name `save_copy` gave back, not the one asked for.
  return ok_json({{"name", *name}});
}

KORVI_HANDLER(reveal_files)(App& app, Request& req) {
  KORVI_BODY(body, req);
  std::vector<std::string> ids;
  if (auto bad = read_id_list(body, "ids", true, ids)) return *bad;
  std::vector<std::string> paths;
  for (const auto& id : ids)
    if (auto t = find_target(app, uid(req), req.param("kind"), id); t && t->path) paths.push_back(*t->path);
  // Ids that lead to no file on disk are skipped above, so one stale id does not stop the rest;
  // the 404 comes only when nothing is left to show.
  if (paths.empty()) return missing();
  reveal_on_desktop(app, paths);
  return ok_json({{"done", "revealed"}});
}

KORVI_HANDLER(zip_file_set)(App& app, Request& req) {
  const std::string& user = uid(req);
  const std::string set_id = req.param("set");
  auto set = valid_id(set_id) ? app.store->get("file_set", user, set_id) : std::nullopt;
  if (!set) return error_reply(404, "That set of files doesn't exist any more.");
  // A zip made earlier is handed out again as long as its artifact can still be found; otherwise
  // the code below builds a new one.
  if (auto z = set->find("zip_artifact_id"); z != set->end() && z->is_string())
    if (auto a = find_artifact(app, user, z->get<std::string>())) return ok_json({{"zip", file_card(*a)}});
  std::vector<std::pair<std::string, std::string>> files;
  std::set<std::string> names;
  for (const auto& id : set->value("task_ids", json::array())) {
    if (!id.is_string()) continue;
    for (const auto& a : artifacts_of(app, user, id.get<std::string>())) {
      std::string bytes;
      auto path = artifact_path(app, a);
      // A file that can't be read is left out, and the zip is made from the others.
      if (!path || !read_whole(*path, bytes)) continue;
      std::string name = text_of(a, "name");
      // Names in the zip must differ. Three files called "a.txt" become "a.txt", "1-a.txt" and
      // "2-a.txt"; the number always goes before the original name, not before an already numbered
      // one.
      for (int n = 1; names.count(name); ++n) name = std::to_string(n) + "-" + text_of(a, "name");
      names.insert(name);
      files.emplace_back(name, std::move(bytes));
    }
  }
  if (files.empty()) return error_reply(409, "There are no files to put in a zip yet.");
  std::string zip_name = safe_file_name(text_of(set, "title").empty() ? "Files" : text_of(set, "title")) + ".zip";
  auto zip = add_artifact(app, user, "sets/" + set_id, set_id, text_of(set, "conversation_id"), zip_name,
                          "application/zip", stored_zip(files));
  if (!zip) return store_failed();
  (*set)["zip_artifact_id"] = (*zip)["id"];
  // Storing the new zip's id is what lets the next request take the early return above; the set is
  // shown only after this has worked.
  if (!app.store->put("file_set", user, set_id, text_of(set, "conversation_id"), *set)) return store_failed();
  show_file_set(app, user, *set);
  return ok_json({{"zip", file_card(*zip)}});
}

KORVI_HANDLER(media_artifact)(App& app, Request& req) {
  // The path is "<artifact id>/<name>"; only the id picks the file.
  std::string path = req.param("path");
  // "ab12/report.pdf" gives "ab12"; a path without a slash is taken whole as the id.
  return artifact_bytes(app, uid(req), path.substr(0, path.find('/')));
}

// Here the parameter is the artifact id itself, with no name to cut off.
KORVI_HANDLER(cloud_film_file)(App& app, Request& req) { return artifact_bytes(app, uid(req), req.param("file")); }

}  // namespace korvi_api::handlers
