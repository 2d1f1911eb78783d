// The user's profile photo: one PNG, JPEG or WebP picture per account, kept in the data directory
// and served back with its own type. The type is read from the picture's first bytes, never from
// what the upload claims, and nothing else is accepted.
#include <glib.h>
#include <glib/gstdio.h>

#include "handlers/common.hpp"
#include "handlers/handlers.hpp"
#include "multipart.hpp"

namespace korvi_api::handlers {

namespace {

constexpr const char* kPhotoKey = "profile_photo";
constexpr size_t kMaxPhotoBytes = 5 * 1024 * 1024;

// User ids are made by this backend from letters, digits and "_", so the name is safe on disk.
std::string photo_path(App& app, const std::string& user) { return app.files_dir + "/photo-" + user; }

std::string image_type(const std::string& d) {
  if (d.size() >= 8 && d.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0) return "image/png";
  if (d.size() >= 3 && d.compare(0, 3, "\xff\xd8\xff") == 0) return "image/jpeg";
  if (d.size() >= 12 && d.compare(0, 4, "RIFF") == 0 && d.compare(8, 4, "WEBP") == 0) return "image/webp";
  return {};
}

json info_of(App& app, const std::string& user) {
  auto p = app.store->setting(user, kPhotoKey);
  bool has = p && p->value("has_photo", false);
  // This computer is not signed in to a cloud account, so a photo can only stay here.
  return {{"has_photo", has},
          {"updated_at", has ? (*p)["updated_at"] : json(nullptr)},
          {"store", has ? (*p)["store"] : json(nullptr)},
          {"content_type", has ? (*p)["content_type"] : json(nullptr)},
          {"signed_in", false}};
}

bool write_atomically(const std::string& path, const std::string& data) {
  std::string tmp = path + ".part";
  if (!g_file_set_contents_full(tmp.c_str(), data.data(), static_cast<gssize>(data.size()),
                                G_FILE_SET_CONTENTS_CONSISTENT, 0600, nullptr))
    return false;
  return g_rename(tmp.c_str(), path.c_str()) == 0;
}

}  // namespace

Reply profile_photo_info(App& app, Request& req) { return ok_json(info_of(app, uid(req))); }

Reply profile_photo(App& app, Request& req) {
  auto size = req.query_one("size").value_or("small");
  bool named = size == "small" || size == "large";
  bool pixels = !size.empty() && size.size() <= 4 && size.find_first_not_of("0123456789") == std::string::npos;
  if (!named && !pixels) return invalid_reply({{json::array({"query", "size"}), "Input should be small, large or pixels"}});
  json info = info_of(app, uid(req));
  gchar* data = nullptr;
  gsize len = 0;
  if (!info["has_photo"].get<bool>() || !g_file_get_contents(photo_path(app, uid(req)).c_str(), &data, &len, nullptr))
    return error_reply(404, "No profile photo yet.");
  Reply r;
  r.body.assign(data, len);
  g_free(data);
  // Every size is the stored picture; the page scales it to the badge.
  r.content_type = info["content_type"];
  r.headers.emplace_back("X-Content-Type-Options", "nosniff");
  r.headers.emplace_back("Content-Security-Policy", "sandbox");
  r.headers.emplace_back("Cache-Control", "private, no-cache");
  return r;
}

Reply put_profile_photo(App& app, Request& req) {
  const std::string& user = uid(req);
  auto store = req.query_one("store");
  if (store != std::optional<std::string>("account") && store != std::optional<std::string>("device"))
    return invalid_reply({{json::array({"query", "store"}), "Input should be 'account' or 'device'"}});
  if (*store == "account") return error_reply(409, "Sign in to your Korvi account to keep your photo there.");
  auto parts = parse_multipart(req.header("content-type"), req.body);
  if (!parts) return invalid_reply({{json::array({"body"}), "Send the photo as multipart form data"}});
  const FormPart* photo = nullptr;
  for (const auto& p : *parts)
    if (p.name == "photo") photo = &p;
  if (!photo) return invalid_reply({{json::array({"body", "photo"}), "Field required"}});
  if (photo->data.size() > kMaxPhotoBytes) return error_reply(413, "That photo is too big. Use one under 5 MB.");
  std::string type = image_type(photo->data);
  if (type.empty()) return error_reply(415, "We couldn't read that image. Use a JPG or PNG.");
  if (!write_atomically(photo_path(app, user), photo->data)) return store_failed();
  json record = {{"has_photo", true},
                 {"updated_at", now_iso()},
                 {"store", *store},
                 {"content_type", type},
                 {"size_bytes", photo->data.size()}};
  if (!app.store->put_setting(user, kPhotoKey, record)) return store_failed();
  return ok_json(info_of(app, user));
}

Reply delete_profile_photo(App& app, Request& req) {
  const std::string& user = uid(req);
  if (!app.store->put_setting(user, kPhotoKey, {{"has_photo", false}})) return store_failed();
  g_unlink(photo_path(app, user).c_str());
  return ok_json(info_of(app, user));
}

}  // namespace korvi_api::handlers
