// The route table: every named operation resolves to a row, literal segments win, and over HTTP
// no row is missing (404) or answers the wrong method; rows not built yet answer 501.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

#include "app.hpp"
#include "harness.hpp"
#include "router.hpp"

using namespace korvi_test;

namespace {

struct Operation {
  const char* name;
  const char* method;
  const char* path;
};

const Operation kOperations[] = {
#include "operations.inc"
};

std::vector<std::string> segments(const std::string& path) {
  std::vector<std::string> segs;
  EXPECT_TRUE(korvi_api::split_path(path, segs)) << path;
  return segs;
}

}  // namespace

TEST(RouteTable, EveryNamedOperationHasItsRow) {
  korvi_api::Router router(korvi_api::build_routes());
  EXPECT_EQ(std::size(kOperations), 394u);
  for (const auto& op : kOperations) {
    auto m = router.match(op.method, segments(op.path));
    ASSERT_NE(m.route, nullptr) << op.name << " " << op.method << " " << op.path;
    std::string names = "/" + m.route->name + "/";
    EXPECT_NE(names.find(std::string("/") + op.name + "/"), std::string::npos)
        << op.name << " landed on " << m.route->name;
  }
}

TEST(RouteTable, MatchingRules) {
  korvi_api::Router router(korvi_api::build_routes());
  struct Case {
    const char* method;
    const char* path;
    const char* expect_name;  // nullptr: no row
    bool mismatch;
    const char* bad_param;
  } cases[] = {
      {"GET", "/v1/conversations/search", "searchChats", false, ""},  // literal beats {conversation}
      {"GET", "/v1/conversations/abc", "getConversation", false, ""},
      {"GET", "/v1/tasks/progress", "taskProgress", false, ""},
      {"GET", "/v1/conversations/a.b", "getConversation", false, "conversation"},  // not an id
      {"POST", "/v1/settings/secrets/a.b c", "setSecret", false, ""},              // free segment
      {"DELETE", "/v1/cloud-films/x/y/z", "cloudFilms", false, ""},                // rest of path, any method
      {"GET", "/uploads/file_1/name.png", "uploads", false, ""},
      {"PATCH", "/health", nullptr, true, ""},
      {"GET", "/v1/nothing-here", nullptr, false, ""},
  };
  for (const auto& c : cases) {
    auto m = router.match(c.method, segments(c.path));
    if (!c.expect_name) {
      EXPECT_EQ(m.route, nullptr) << c.path;
      EXPECT_EQ(m.method_mismatch, c.mismatch) << c.path;
      continue;
    }
    ASSERT_NE(m.route, nullptr) << c.path;
    EXPECT_NE(m.route->name.find(c.expect_name), std::string::npos) << c.path << " -> " << m.route->name;
    EXPECT_EQ(m.bad_param, c.bad_param) << c.path;
  }
}

TEST(RouteTable, WalkOverHttpFindsNoMissingRow) {
  TempDir dir;
  TestServer server(TestServer::options(dir.path()));
  Client client = sign_in(server.port());
  auto rows = korvi_api::build_routes();
  // Sign-out rows end the session, so they go last.
  std::stable_partition(rows.begin(), rows.end(), [](const korvi_api::Route& r) {
    return r.path != "/v1/auth/logout" && r.path != "/v1/account/signout";
  });
  for (const auto& row : rows) {
    if (row.kind == korvi_api::Kind::Control) continue;
    std::string path = std::regex_replace(row.path, std::regex(R"(\{[^}]+\})"), "s1");
    std::string method = row.method == "*" ? "GET" : row.method;
    Call call{method,
              path,
              {{"Authorization", "Bearer " + client.token}, {"X-Korvi-Shell", std::string(48, 'a')}},
              method == "GET" || method == "DELETE" ? "" : "{}"};
    Response r = request(server.port(), call);
    SCOPED_TRACE(method + " " + path + " (" + row.name + ") -> " + r.status_line + " " + r.body.substr(0, 200));
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.status, 405);
    EXPECT_FALSE(r.status == 404 && r.body == R"({"detail":"Not Found"})");
    if (!row.handler) {
      EXPECT_EQ(r.status, 501);
      EXPECT_EQ(r.json_body().value("detail", ""), row.name + " is not built yet");
    }
  }
}

TEST(RouteTable, ControlRowsExistOnlyWhenEnabled) {
  TempDir dir;
  auto opts = TestServer::options(dir.path());
  opts.test_control = false;
  TestServer server(opts);
  for (const char* path : {"/__control/reset", "/__control/seed", "/__control/faults"}) {
    Response r = request(server.port(), {"POST", path, {}, "{}"});
    EXPECT_EQ(r.status, 404) << path;
  }
}
