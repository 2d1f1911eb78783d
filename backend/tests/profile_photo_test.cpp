// The profile photo: only PNG, JPEG and WebP pictures under 5 MB, one per account, served back
// with the type read from the picture itself.
#include <gtest/gtest.h>

#include "harness.hpp"

using namespace korvi_test;

namespace {

const std::string kPng = std::string("\x89PNG\r\n\x1a\n", 8) + "png-body";
const std::string kJpeg = std::string("\xff\xd8\xff\xe0", 4) + "jpeg-body";
const std::string kWebp = std::string("RIFF\x10\0\0\0WEBPVP8 ", 16) + "webp-body";

Response put_photo(const Client& c, const std::string& query, const std::string& field, const std::string& declared,
                   const std::string& data, const std::string& content_type = "") {
  std::string b = "photo-boundary";
  std::string body = "--" + b + "\r\nContent-Disposition: form-data; name=\"" + field +
                     "\"; filename=\"me\"\r\nContent-Type: " + declared + "\r\n\r\n" + data + "\r\n--" + b + "--\r\n";
  return request(c.port, {"PUT",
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
      {"just over 5 MB", "?store=device", "photo", "image/png", kPng + std::string(5 * 1024 * 1024, 'x'), "", 413},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    Response r = put_photo(c, k.query, k.field, k.declared, k.data, k.content_type);
    EXPECT_EQ(r.status, k.status) << r.body;
    EXPECT_TRUE(r.json_body()["detail"].is_string() || r.json_body()["detail"].is_array());
    EXPECT_EQ(c.get("/v1/profile-photo/info").json_body()["has_photo"], false);
  }
  EXPECT_EQ(c.get("/v1/profile-photo?size=small").status, 404);
}

TEST(ProfilePhoto, StoredPerUserAndServedWithItsOwnType) {
  TempDir dir;
  std::string token;
  {
    TestServer server(TestServer::options(dir.path()));
    Client c = sign_in(server.port(), "ann@korvi.test");
    Client bob = sign_in(server.port(), "bob@korvi.test");
    token = c.token;
    json before = c.get("/v1/profile-photo/info").json_body();
    EXPECT_EQ(before["has_photo"], false);
    EXPECT_EQ(before["signed_in"], false);

    std::string updated;
    struct Upload {
      std::string declared, data, served_as;
    } uploads[] = {
        {"image/png", kPng, "image/png"},
        {"image/jpeg", kJpeg, "image/jpeg"},
        {"image/png", kWebp, "image/webp"},  // the picture's own bytes decide its type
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
      Response blob = c.get("/v1/profile-photo?size=small");
      EXPECT_EQ(blob.status, 200);
      EXPECT_EQ(blob.body, u.data);
      EXPECT_EQ(blob.headers["content-type"], u.served_as);
      EXPECT_EQ(blob.headers["x-content-type-options"], "nosniff");
    }
    EXPECT_EQ(c.get("/v1/profile-photo?size=huge").status, 422);
    EXPECT_EQ(bob.get("/v1/profile-photo/info").json_body()["has_photo"], false);
    EXPECT_EQ(bob.get("/v1/profile-photo?size=small").status, 404);
  }
  TestServer server(TestServer::options(dir.path()));
  Client c{server.port(), token};
  EXPECT_EQ(c.get("/v1/profile-photo?size=small").body, kWebp);
  for (int i = 0; i < 2; ++i) {
    Response r = c.send_raw("DELETE", "/v1/profile-photo", "");
    EXPECT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(r.json_body()["has_photo"], false);
  }
  EXPECT_EQ(c.get("/v1/profile-photo?size=small").status, 404);
}
