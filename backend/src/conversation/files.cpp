// Conversation files: multipart upload, the list with extraction status, media reads, and the
// files browser across chats (list, move to a project, delete). Saving a copy is the viewer's.
#include <glib.h>
#include <glib/gstdio.h>

#include "desktop_files.hpp"
#include "handlers/common.hpp"
#include "handlers/index.hpp"
#include "multipart.hpp"
#include "work/off_loop.hpp"

namespace korvi_api::handlers {

namespace {

std::string upload_path(App& app, const std::string& file_id) { return app.files_dir + "/" + file_id; }

// Reading a file takes a moment; until `ready_at` the record says "processing". The first read after
// that time stores "ready", so the change survives restarts without a timer.
json settle(App& app, const std::string& user, json file) {
  if (text_of(file, "extraction_status") == "processing" && now_seconds() >= file.value("ready_at", 0.0)) {
    file["extraction_status"] = "ready";
    file["progress"] = "";
    app.store->put("file", user, file["id"], file["conversation_id"], file);
  }
  // The page previews and links a file by its storage key under /uploads.
  if (!file.contains("storage_key")) file["storage_key"] = file.value("path", "");
  return file;
}

// A file record as the files browser shows it: where it lives and how to reach its bytes.
json browser_file(App& app, const std::string& user, json f) {
  auto conv = app.store->get("conversation", user, text_of(f, "conversation_id"));
  std::string project_id = text_of(f, "project_id");
  if (project_id.empty()) project_id = text_of(conv, "project_id");
  auto project = project_id.empty() ? std::nullopt : find_project(app, user, project_id);
  f["project_id"] = project_id.empty() ? json(nullptr) : json(project_id);
  f["project_name"] = project ? json(text_of(project, "name")) : json(nullptr);
  f["project_is_general"] = project && project->value("is_general", false);
  f["conversation_title"] = conv ? json(text_of(conv, "title")) : json(nullptr);
  f["origin"] = "uploaded";
  f["url_base"] = "/uploads";
  f["size"] = f.value("size_bytes", 0);
  f.erase("ready_at");
  return f;
}

// The browser's calls name a file by kind and id; only uploads exist in this backend.
std::optional<json> find_upload(App& app, const Request& req, const char* param) {
  const std::string& id = req.param(param);
  if (req.param("kind") != "upload" || !valid_id(id)) return std::nullopt;
  return app.store->get("file", uid(req), id);
}

Reply missing_file() { return error_reply(404, "That file doesn't exist any more."); }

}  // namespace

KORVI_HANDLER(list_files)(App& app, Request& req) {
  const std::string& user = uid(req);
  if (!app.store->get("conversation", user, req.param("conversation")))
    return error_reply(404, "That conversation doesn't exist");
  json out = json::array();
  for (auto& f : app.store->list("file", user, req.param("conversation"), true)) out.push_back(settle(app, user, f));
  return ok_json(out);
}

KORVI_HANDLER(upload_file)(App& app, Request& req) {
  const std::string user = uid(req);
  const std::string conv = req.param("conversation");
  if (!app.store->get("conversation", user, conv)) return error_reply(404, "That conversation doesn't exist");
  if (req.body.size() > app.opts.upload_limit) return error_reply(413, "That file is too big.");
  // Reading the parts and writing the file (flushed to disk) run off the main loop; the record is
  // kept back on it.
  struct Work {
    std::string content_type, body, id = new_id("file"), path;
    std::optional<std::vector<FormPart>> parts;
    const FormPart* file = nullptr;
    bool written = false;
  };
  auto w = std::make_shared<Work>();
  w->content_type = req.header("content-type");
  w->body = std::move(req.body);
  w->path = upload_path(app, w->id);
  return off_loop(
      [w] {
        w->parts = parse_multipart(w->content_type, w->body);
        w->body.clear();
        if (!w->parts) return;
        for (const auto& p : *w->parts)
          if (p.name == "file") w->file = &p;
        // The name is kept only in the record; on disk the file is named by its id.
        if (w->file) w->written = write_whole(w->path, w->file->data, 0600);
      },
      [&app, w, user, conv] {
        if (!w->parts) return invalid_reply({{json::array({"body"}), "Send the file as multipart form data"}});
        if (!w->file) return invalid_reply({{json::array({"body", "file"}), "Field required"}});
        if (!w->written) return store_failed();
        const FormPart& file = *w->file;
        const std::string name = safe_file_name(file.filename);
        double delay = 3.0 * app.opts.step_ms / 1000.0;
        json record = {{"id", w->id},
                       {"conversation_id", conv},
                       {"kind", "upload"},
                       {"name", name},
                       {"content_type", file.content_type.empty() ? "application/octet-stream" : file.content_type},
                       {"size_bytes", file.data.size()},
                       {"extraction_status", "processing"},
                       {"progress", "Reading the file"},
                       {"error", nullptr},
                       {"path", w->id + "/" + name},
                       {"storage_key", w->id + "/" + name},
                       {"created_at", now_iso()},
                       {"ready_at", now_seconds() + delay}};
        // The chat may have been deleted while the file was written.
        if (!app.store->get("conversation", user, conv) || !app.store->put("file", user, w->id, conv, record)) {
          g_unlink(w->path.c_str());
          return app.store->get("conversation", user, conv) ? store_failed()
                                                              : error_reply(404, "That conversation doesn't exist");
        }
        return ok_json(record, 201);
      });
}

KORVI_HANDLER(media_upload)(App& app, Request& req) {
  // The stored path is "<file id>/<name>"; only the id picks the file, so no path reaches the disk.
  std::string path = req.param("path");
  std::string id = path.substr(0, path.find('/'));
  if (!valid_id(id)) return error_reply(404, "No such file");
  auto file = app.store->get("file", uid(req), id);
  if (!file) return error_reply(404, "No such file");
  gchar* data = nullptr;
  gsize len = 0;
  if (!g_file_get_contents(upload_path(app, id).c_str(), &data, &len, nullptr)) return error_reply(404, "No such file");
  Reply r;
  r.body.assign(data, len);
  g_free(data);
  r.content_type = file->value("content_type", "application/octet-stream");
  // Uploaded content is shown, never run, under the backend's origin.
  r.headers.emplace_back("Content-Security-Policy", "sandbox");
  r.headers.emplace_back("X-Content-Type-Options", "nosniff");
  r.headers.emplace_back("Cache-Control", "private, max-age=300");
  return r;
}

KORVI_HANDLER(all_files)(App& app, Request& req) {
  const std::string& user = uid(req);
  std::optional<std::string> project;
  if (auto p = req.query_one("project_id"); p && !p->empty()) {
    if (!valid_id(*p)) return invalid_reply({{json::array({"query", "project_id"}), "Not a valid id"}});
    if (!find_project(app, user, *p)) return error_reply(404, "That project doesn't exist");
    project = *p;
  }
  auto origin = req.query_one("origin");
  if (origin && !origin->empty() && *origin != "uploaded" && *origin != "korvi")
    return invalid_reply({{json::array({"query", "origin"}), "Input should be 'uploaded' or 'korvi'"}});
  json out = json::array();
  // Korvi makes no files of its own here, so only uploads are listed.
  if (origin && *origin == "korvi") return ok_json(out);
  for (auto& f : app.store->list("file", user, std::nullopt, true)) {
    // A private chat's files stay in that chat.
    auto conv = app.store->get("conversation", user, text_of(f, "conversation_id"));
    if (conv && conv->value("is_private", false)) continue;
    json shown = browser_file(app, user, settle(app, user, f));
    if (!project || text_of(shown, "project_id") == *project) out.push_back(std::move(shown));
  }
  return ok_json(out);
}

KORVI_HANDLER(delete_file)(App& app, Request& req) {
  const std::string& user = uid(req);
  auto file = find_upload(app, req, "file");
  if (!file) return missing_file();
  if (!app.store->remove("file", user, text_of(file, "id"))) return store_failed();
  g_unlink(upload_path(app, text_of(file, "id")).c_str());
  std::string named = named_area(app, text_of(file, "id"));
  if (auto copy = path_in_area(named, safe_file_name(text_of(file, "name")))) g_unlink(copy->c_str());
  g_rmdir(named.c_str());
  return no_content();
}

KORVI_HANDLER(move_file)(App& app, Request& req) {
  const std::string& user = uid(req);
  KORVI_BODY(body, req);
  FieldCheck check(body);
  auto project_id = check.str("project_id", true);
  if (!check.ok()) return check.reply();
  auto file = find_upload(app, req, "file");
  if (!file) return missing_file();
  if (!valid_id(*project_id) || !find_project(app, user, *project_id))
    return error_reply(404, "That project doesn't exist");
  (*file)["project_id"] = *project_id;
  if (!app.store->put("file", user, (*file)["id"], (*file)["conversation_id"], *file)) return store_failed();
  return ok_json(browser_file(app, user, *file));
}

}  // namespace korvi_api::handlers
