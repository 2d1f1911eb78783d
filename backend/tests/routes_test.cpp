// The route table: every operation of the page's table resolves to its row, literal segments win,
// and over HTTP no row is missing (404) or answers the wrong method; rows not built yet answer 501.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <sstream>

#include "app.hpp"
#include "harness.hpp"
#include "router.hpp"

using namespace korvi_test;

namespace {

std::vector<std::string> segments(const std::string& path) {
  std::vector<std::string> segs;
  EXPECT_TRUE(korvi_api::split_path(path, segs)) << path;
  return segs;
}

// One call of the page's operation table: its name, and the method and path it puts on the wire.
struct PageCall {
  std::string name, method, path;
};

// The page's table test keeps one row per call, checked there against what each operation really
// sends: ['name', [arguments], 'METHOD /path?query', body]. Reading those rows here ties the two
// tables together, so a path or method changed on one side only fails the build's tests.
std::vector<PageCall> page_calls() {
  std::ifstream in(KORVI_WEB_TABLE_TEST);
  std::stringstream text;
  text << in.rdbuf();
  const std::string all = text.str();
  size_t from = all.find("const rows: Row[] = [");
  size_t to = all.find("\n];", from);
  if (from == std::string::npos || to == std::string::npos) return {};
  std::istringstream rows(all.substr(from, to - from));
  static const std::regex row(R"re(^  \['(\w+)',.*?'(GET|POST|PUT|PATCH|DELETE) (/[^'?]*)[^']*')re");
  std::vector<PageCall> calls;
  for (std::string line; std::getline(rows, line);) {
    std::smatch m;
    if (std::regex_search(line, m, row))
      calls.push_back({m[1], m[2], m[3]});
    else if (line.rfind("  ['", 0) == 0)
      ADD_FAILURE() << "a row of the page's table that says no method and path: " << line;
  }
  return calls;
}

}  // namespace

TEST(RouteTable, EveryPageOperationLandsOnItsRow) {
  korvi_api::Router router(korvi_api::build_routes());
  auto calls = page_calls();
  ASSERT_FALSE(calls.empty()) << "no rows read from " << KORVI_WEB_TABLE_TEST;
  for (const auto& call : calls) {
    auto m = router.match(call.method, segments(call.path));
    if (!m.route) {
      ADD_FAILURE() << "no row for " << call.name << " " << call.method << " " << call.path;
      continue;
    }
    std::string names = "/" + m.route->name + "/";
    EXPECT_NE(names.find("/" + call.name + "/"), std::string::npos) << call.name << " landed on " << m.route->name;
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
