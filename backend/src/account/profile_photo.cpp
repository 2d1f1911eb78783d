// The user's profile photo: one PNG, JPEG or WebP picture per account, kept in the data directory.
// The picture must really decode (its first bytes say which kind it is, never what the upload
// claims); the picture is served as it came for "large", and a 256-pixel square WebP copy, which
// the page can keep in its cache, for "small".
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <webp/decode.h>
#include <webp/encode.h>

#include <algorithm>
#include <memory>

#include "desktop_files.hpp"
#include "handlers/common.hpp"
#include "handlers/index.hpp"
#include "work/off_loop.hpp"

namespace korvi_api::handlers {

namespace {

constexpr const char* kPhotoKey = "profile_photo";
constexpr size_t kMaxPhotoBytes = 5 * 1024 * 1024;
constexpr int kSmallSide = 256;
// Larger pictures would take hundreds of megabytes to decode; no photo needs them.
constexpr int kMaxSide = 8000;

// User ids are made by this backend from letters, digits, "_" and "-", so the names are safe on disk.
std::string photo_path(App& app, const std::string& user, bool small) {
  return app.files_dir + "/photo-" + user + (small ? "-small" : "");
}

std::string image_type(const std::string& d) {
  if (d.size() >= 8 && d.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0) return "image/png";
  if (d.size() >= 3 && d.compare(0, 3, "\xff\xd8\xff") == 0) return "image/jpeg";
  if (d.size() >= 12 && d.compare(0, 4, "RIFF") == 0 && d.compare(8, 4, "WEBP") == 0) return "image/webp";
  return {};
}

struct PixbufUnref {
  void operator()(GdkPixbuf* p) const { g_object_unref(p); }
};
using Pixbuf = std::unique_ptr<GdkPixbuf, PixbufUnref>;

// Decodes the picture with an alpha channel; none when it does not decode or is too large.
Pixbuf decode(const std::string& data, const std::string& type) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(data.data());
  if (type == "image/webp") {
    int w = 0, h = 0;
    if (!WebPGetInfo(bytes, data.size(), &w, &h) || w > kMaxSide || h > kMaxSide) return nullptr;
    uint8_t* rgba = WebPDecodeRGBA(bytes, data.size(), &w, &h);
    if (!rgba) return nullptr;
    GBytes* pixels = g_bytes_new_with_free_func(rgba, static_cast<gsize>(w) * h * 4, WebPFree, rgba);
    Pixbuf p(gdk_pixbuf_new_from_bytes(pixels, GDK_COLORSPACE_RGB, TRUE, 8, w, h, w * 4));
    g_bytes_unref(pixels);
    return p;
  }
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_mime_type(type.c_str(), nullptr);
  if (!loader) return nullptr;
  bool too_big = false;
  g_signal_connect(loader, "size-prepared", G_CALLBACK(+[](GdkPixbufLoader* l, int w, int h, gpointer flag) {
                     if (w <= kMaxSide && h <= kMaxSide) return;
                     *static_cast<bool*>(flag) = true;
                     gdk_pixbuf_loader_set_size(l, 1, 1);
                   }),
                   &too_big);
  // Fed in pieces, so a picture whose header already says it is too large is never decoded.
  bool ok = true;
  for (size_t at = 0; ok && !too_big && at < data.size(); at += 4096)
    ok = gdk_pixbuf_loader_write(loader, bytes + at, std::min<size_t>(4096, data.size() - at), nullptr);
  ok = gdk_pixbuf_loader_close(loader, nullptr) && ok;
  GdkPixbuf* got = ok && !too_big ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
  Pixbuf p(got ? gdk_pixbuf_add_alpha(got, FALSE, 0, 0, 0) : nullptr);
  g_object_unref(loader);
  return p;
}

// The middle square of the picture at 256 pixels, as WebP; empty when it cannot be made.
std::string small_webp(GdkPixbuf* full) {
  int w = gdk_pixbuf_get_width(full), h = gdk_pixbuf_get_height(full), side = std::min(w, h);
  Pixbuf square(gdk_pixbuf_new_subpixbuf(full, (w - side) / 2, (h - side) / 2, side, side));
  int out_side = std::min(side, kSmallSide);
  Pixbuf scaled(gdk_pixbuf_scale_simple(square.get(), out_side, out_side, GDK_INTERP_BILINEAR));
  if (!scaled) return {};
  uint8_t* out = nullptr;
  size_t len = WebPEncodeRGBA(gdk_pixbuf_get_pixels(scaled.get()), out_side, out_side,
                              gdk_pixbuf_get_rowstride(scaled.get()), 85, &out);
  std::string webp(reinterpret_cast<const char*>(out), len);
  WebPFree(out);
  return webp;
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

// A photo being saved. Its two files are written under names of this upload's own and take their
// places only when the record is kept, so two saves at once never mix one's small copy with the
// other's picture; a kill meanwhile leaves only ".part" names, which start-up clears.
struct PhotoUpload {
  std::string small_part, large_part, type;
  size_t size = 0;
  std::optional<Reply> refusal;
};

// Off the main loop: the part must be a picture that really decodes; its small copy is made and
// both are written out.
std::optional<Reply> read_photo(const std::optional<std::vector<FormPart>>& parts, PhotoUpload& up) {
  if (!parts) return invalid_reply({{json::array({"body"}), "Send the photo as multipart form data"}});
  const FormPart* photo = nullptr;
  for (const auto& p : *parts)
    if (p.name == "photo") photo = &p;
  if (!photo) return invalid_reply({{json::array({"body", "photo"}), "Field required"}});
  if (photo->data.size() > kMaxPhotoBytes) return error_reply(413, "That photo is too big. Use one under 5 MB.");
  up.type = image_type(photo->data);
  Pixbuf picture = up.type.empty() ? nullptr : decode(photo->data, up.type);
  if (!picture) return error_reply(415, "We couldn't read that image. Use a JPG or PNG.");
  std::string small = small_webp(picture.get());
  if (small.empty() || !write_whole(up.small_part, small, 0600) || !write_whole(up.large_part, photo->data, 0600))
    return store_failed();
  up.size = photo->data.size();
  return std::nullopt;
}

}  // namespace

KORVI_HANDLER(profile_photo_info)(App& app, Request& req) { return ok_json(info_of(app, uid(req))); }

KORVI_HANDLER(profile_photo)(App& app, Request& req) {
  auto size = req.query_one("size").value_or("small");
  bool pixels = !size.empty() && size.size() <= 4 && size.find_first_not_of("0123456789") == std::string::npos;
  if (size != "small" && size != "large" && !pixels)
    return invalid_reply({{json::array({"query", "size"}), "Input should be small, large or pixels"}});
  bool small = size == "small" || (pixels && std::stoi(size) <= kSmallSide);
  json info = info_of(app, uid(req));
  gchar* data = nullptr;
  gsize len = 0;
  if (!info["has_photo"].get<bool>() ||
      !g_file_get_contents(photo_path(app, uid(req), small).c_str(), &data, &len, nullptr))
    return error_reply(404, "No profile photo yet.");
  Reply r;
  r.body.assign(data, len);
  g_free(data);
  r.content_type = small ? std::string("image/webp") : info["content_type"].get<std::string>();
  r.headers.emplace_back("X-Content-Type-Options", "nosniff");
  r.headers.emplace_back("Content-Security-Policy", "sandbox");
  r.headers.emplace_back("Cache-Control", "private, no-cache");
  return r;
}

KORVI_HANDLER(put_profile_photo)(App& app, Request& req) {
  const std::string user = uid(req);
  auto store = req.query_one("store");
  if (store != std::optional<std::string>("account") && store != std::optional<std::string>("device"))
    return invalid_reply({{json::array({"query", "store"}), "Input should be 'account' or 'device'"}});
  if (*store == "account") return error_reply(409, "Sign in to your Korvi account to keep your photo there.");
  auto up = std::make_shared<PhotoUpload>();
  const std::string tag = "." + new_id("up") + ".part";
  up->small_part = photo_path(app, user, true) + tag;
  up->large_part = photo_path(app, user, false) + tag;
  return form_off_loop(
      req, [up](const std::optional<std::vector<FormPart>>& parts) { up->refusal = read_photo(parts, *up); },
      [&app, up, user, store = *store] {
        const std::string small = photo_path(app, user, true), large = photo_path(app, user, false);
        Reply answer;
        if (up->refusal) {
          answer = *up->refusal;
        } else if (g_rename(up->small_part.c_str(), small.c_str()) != 0 ||
                   g_rename(up->large_part.c_str(), large.c_str()) != 0) {
          answer = store_failed();
        } else {
          json record = {{"has_photo", true},
                         {"updated_at", now_iso()},
                         {"store", store},
                         {"content_type", up->type},
                         {"size_bytes", up->size}};
          answer = app.store->put_setting(user, kPhotoKey, record) ? ok_json(info_of(app, user)) : store_failed();
        }
        g_unlink(up->small_part.c_str());
        g_unlink(up->large_part.c_str());
        return answer;
      });
}

KORVI_HANDLER(delete_profile_photo)(App& app, Request& req) {
  const std::string& user = uid(req);
  if (!app.store->put_setting(user, kPhotoKey, {{"has_photo", false}})) return store_failed();
  g_unlink(photo_path(app, user, false).c_str());
  g_unlink(photo_path(app, user, true).c_str());
  return ok_json(info_of(app, user));
}

}  // namespace korvi_api::handlers
