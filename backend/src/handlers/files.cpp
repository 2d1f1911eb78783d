// Conversation files: multipart upload, the list with extraction status, and media reads.
#include <glib.h>
#include <glib/gstdio.h>

#include "handlers/common.hpp"
#include "handlers/handlers.hpp"
#include "multipart.hpp"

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
  return file;
}

bool write_whole(const std::string& path, const std::string& data) {
  std::string tmp = path + ".part";
  GError* err = nullptr;
  if (!g_file_set_contents_full(tmp.c_str(), data.data(), static_cast<gssize>(data.size()),
                                G_FILE_SET_CONTENTS_CONSISTENT, 0600, &err)) {
    std::fprintf(stderr, "upload: cannot write %s: %s\n", tmp.c_str(), err->message);
    g_error_free(err);
    return false;
  }
  return g_rename(tmp.c_str(), path.c_str()) == 0;
}

}  // namespace

Reply list_files(App& app, Request& req) {
  const std::string& user = uid(req);
  if (!app.store->get("conversation", user, req.param("conversation")))
    return error_reply(404, "That conversation doesn't exist");
  json out = json::array();
  for (auto& f : app.store->list("file", user, req.param("conversation"), true)) out.push_back(settle(app, user, f));
  return ok_json(out);
}

Reply upload_file(App& app, Request& req) {
  const std::string& user = uid(req);
  const std::string conv = req.param("conversation");
  if (!app.store->get("conversation", user, conv)) return error_reply(404, "That conversation doesn't exist");
  if (req.body.size() > app.opts.upload_limit) return error_reply(413, "That file is too big.");
  auto parts = parse_multipart(req.header("content-type"), req.body);
  if (!parts) return invalid_reply({{json::array({"body"}), "Send the file as multipart form data"}});
  const FormPart* file = nullptr;
  for (const auto& p : *parts)
    if (p.name == "file") file = &p;
  if (!file) return invalid_reply({{json::array({"body", "file"}), "Field required"}});
  std::string id = new_id("file");
  std::string name = file->filename.empty() ? "file" : file->filename;
  // The name is kept only in the record; on disk the file is named by its id.
  if (!write_whole(upload_path(app, id), file->data)) return store_failed();
  double delay = 3.0 * app.opts.step_ms / 1000.0;
  json record = {{"id", id},
                 {"conversation_id", conv},
                 {"kind", "upload"},
                 {"name", name},
                 {"content_type", file->content_type.empty() ? "application/octet-stream" : file->content_type},
                 {"size_bytes", file->data.size()},
                 {"extraction_status", "processing"},
                 {"progress", "Reading the file"},
                 {"error", nullptr},
                 {"path", id + "/" + name},
                 {"created_at", now_iso()},
                 {"ready_at", now_seconds() + delay}};
  if (!app.store->put("file", user, id, conv, record)) {
    g_unlink(upload_path(app, id).c_str());
    return store_failed();
  }
  return ok_json(record, 201);
}

Reply media_upload(App& app, Request& req) {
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

}  // namespace korvi_api::handlers
