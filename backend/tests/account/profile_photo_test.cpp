// The profile photo: only PNG, JPEG and WebP pictures under 5 MB that really decode, one per
// account, served as they came ("large") and as a small square WebP ("small").
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <webp/decode.h>
#include <webp/encode.h>

#include "harness.hpp"

using namespace korvi_test;

namespace {

// A real picture of w by h pixels: "png", "jpeg" or "webp".
std::string picture(const std::string& kind, int w = 6, int h = 4) {
  // Only WebP gets an alpha channel, because WebPEncodeRGBA below reads four bytes per pixel; the
  // other kinds have three.
  GdkPixbuf* p = gdk_pixbuf_new(GDK_COLORSPACE_RGB, kind == "webp", 8, w, h);
  // A new pixbuf's memory is not cleared, so it is filled with one colour, written as red, green,
  // blue and alpha.
  gdk_pixbuf_fill(p, 0x3366ccff);
  std::string out;
  if (kind == "webp") {
    uint8_t* buf = nullptr;
    // Rows can be padded, so the encoder gets the rowstride and not just the width times four.
    size_t len = WebPEncodeRGBA(gdk_pixbuf_get_pixels(p), w, h, gdk_pixbuf_get_rowstride(p), 80, &buf);
    out.assign(reinterpret_cast<const char*>(buf), len);
    // Each library's buffer goes back through its own free function, after the bytes have been
    // copied into out.
    WebPFree(buf);
  } else {
    gchar* buf = nullptr;
    gsize len = 0;
    // The kind is passed on as gdk-pixbuf's own format name, so it has to be one that library can
    // write.
    EXPECT_TRUE(gdk_pixbuf_save_to_buffer(p, &buf, &len, kind.c_str(), nullptr, nullptr));
    out.assign(buf, len);
    g_free(buf);
  }
  g_object_unref(p);
  return out;
}

// Built once, 6 by 4 pixels, and shared by the tests below.
const std::string kPng = picture("png");

// The form is written by hand so that a test can get the field name, the declared type or the
// content type wrong one at a time. An empty content_type means the correct multipart header.
Response put_photo(const Client& c, const std::string& query, const std::string& field, const std::string& declared,
                   const std::string& data, const std::string& content_type = "") {
  std::string b = "photo-boundary";
  // The empty line ends the part's headers, and the line break before the closing boundary belongs
  // to the boundary. The data therefore arrives byte for byte, which the "large" check relies on.
  std::string body = "--" + b + "\r\nContent-Disposition: form-data; name=\"" + field +
                     "\"; filename=\"me\"\r\nContent-Type: " + declared + "\r\n\r\n" + data + "\r\n--" + b + "--\r\n";
  return request(c.port,
                 {"PUT",
                  "/v1/profile-photo" + query,
                  {{"Authorization", "Bearer " + c.token},
                   {"Content-Type", content_type.empty() ? "multipart/form-data; boundary=" + b : content_type}},
                  body});
}

}  // namespace

TEST(ProfilePhoto, OnlyPicturesAreKept) {
  TempDir dir;
  TestServer server(TestServer::options(dir.path()));
  Client c = sign_in(server.port());
  // The size cases differ in kind. A picture of 8001 by 1 pixels is tiny in bytes, so it is
  // refused for its width with 415. The last one starts with a good PNG but has 5 MB of filler
  // after it, and gets 413.
  struct Case {
    const char* what;
    std::string query, field, declared, data, content_type;
    int status;
  } cases[] = {
      {"no place", "", "photo", "image/png", kPng, "", 422},
      {"an unknown place", "?store=cloud", "photo", "image/png", kPng, "", 422},
      {"the account while signed out", "?store=account", "photo", "image/png", kPng, "", 409},
      {"not a form", "?store=device", "photo", "image/png", kPng, "application/json", 422},
      {"no photo field", "?store=device", "picture", "image/png", kPng, "", 422},
      {"a GIF", "?store=device", "photo", "image/gif", "GIF89a-body", "", 415},
      {"text that claims to be a PNG", "?store=device", "photo", "image/png", "hello", "", 415},
      {"a PNG that does not decode", "?store=device", "photo", "image/png", kPng.substr(0, 40) + "broken", "", 415},
      {"a picture too large to decode", "?store=device", "photo", "image/png", picture("png", 8001, 1), "", 415},
      {"just over 5 MB", "?store=device", "photo", "image/png", kPng + std::string(5 * 1024 * 1024, 'x'), "", 413},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    Response r = put_photo(c, k.query, k.field, k.declared, k.data, k.content_type);
    EXPECT_EQ(r.status, k.status) << r.body;
    // The error detail may be a text or a list; either is accepted.
    EXPECT_TRUE(r.json_body()["detail"].is_string() || r.json_body()["detail"].is_array());
    // Checked after each case, since one wrongly kept upload would otherwise go unnoticed in the
    // cases that follow.
    EXPECT_EQ(c.get("/v1/profile-photo/info").json_body()["has_photo"], false);
  }
  EXPECT_EQ(c.get("/v1/profile-photo?size=small").status, 404);
}

TEST(ProfilePhoto, StoredPerUserAndServedWithItsOwnType) {
  TempDir dir;
  // Declared outside the block so that the session can be used again with the second server.
  std::string token;
  {
    TestServer server(TestServer::options(dir.path()));
    Client c = sign_in(server.port(), "ann@korvi.test");
    Client bob = sign_in(server.port(), "bob@korvi.test");
    token = c.token;
    json before = c.get("/v1/profile-photo/info").json_body();
    EXPECT_EQ(before["has_photo"], false);
    // Ann has a session in the app, yet this is false: it is about the cloud account, as in the
    // 409 case above.
    EXPECT_EQ(before["signed_in"], false);

    // Holds the previous upload's time. It starts empty, and each upload must then change it, even
    // when they follow each other quickly.
    std::string updated;
    struct Upload {
      std::string declared, data, served_as;
      // 6 by 4 gives a square of 4, which is not enlarged. 600 by 400 gives 400 and 300 by 500
      // gives 300, and both are scaled down to 256.
      int small_side;  // the small copy is the middle square, at most 256 pixels
    } uploads[] = {
        {"image/png", kPng, "image/png", 4},
        {"image/jpeg", picture("jpeg", 600, 400), "image/jpeg", 256},
        {"image/png", picture("webp", 300, 500), "image/webp", 256},  // the picture's own bytes decide its type
    };
    for (const auto& u : uploads) {
      SCOPED_TRACE(u.served_as);
      Response r = put_photo(c, "?store=device", "photo", u.declared, u.data);
      ASSERT_EQ(r.status, 200) << r.body;
      json info = c.get("/v1/profile-photo/info").json_body();
      EXPECT_EQ(info["has_photo"], true);
      EXPECT_EQ(info["store"], "device");
      EXPECT_NE(info["updated_at"], updated);
      updated = info["updated_at"];
      Response large = c.get("/v1/profile-photo?size=large");
      EXPECT_EQ(large.status, 200);
      EXPECT_EQ(large.body, u.data);
      EXPECT_EQ(large.headers["content-type"], u.served_as);
      EXPECT_EQ(large.headers["x-content-type-options"], "nosniff");
      Response small = c.get("/v1/profile-photo?size=small");
      EXPECT_EQ(small.headers["content-type"], "image/webp");
      int w = 0, h = 0;
      // Reads the size from the WebP header, which also proves that the small copy really is WebP.
      EXPECT_TRUE(WebPGetInfo(reinterpret_cast<const uint8_t*>(small.body.data()), small.body.size(), &w, &h));
      EXPECT_EQ(w, u.small_side);
      EXPECT_EQ(h, u.small_side);
    }
    EXPECT_EQ(c.get("/v1/profile-photo?size=huge").status, 422);
    // Ann has a photo at this point, so these two checks show that Bob does not see it.
    EXPECT_EQ(bob.get("/v1/profile-photo/info").json_body()["has_photo"], false);
    EXPECT_EQ(bob.get("/v1/profile-photo?size=small").status, 404);
  }
  // A second server on the same folder: the photo and the session token must both survive a
  // restart. The last upload was the WebP one.
  TestServer server(TestServer::options(dir.path()));
  Client c{server.port(), token};
  EXPECT_EQ(c.get("/v1/profile-photo?size=large").headers["content-type"], "image/webp");
  // Deleting again when there is no photo is not an error.
  for (int i = 0; i < 2; ++i) {
    Response r = c.send_raw("DELETE", "/v1/profile-photo", "");
    EXPECT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(r.json_body()["has_photo"], false);
  }
  EXPECT_EQ(c.get("/v1/profile-photo?size=small").status, 404);
}
