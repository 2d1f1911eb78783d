// The route table: every operation of the page's table resolves to its row and every row the table
// reaches names a page operation, every row's handler is registered and every handler is on a row,
// literal segments win, and over HTTP no row is missing (404) or answers the wrong method; rows not
// built yet answer 501.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <set>
#include <sstream>

#include "app.hpp"
#include "handlers/index.hpp"
#include "harness.hpp"
#include "router.hpp"

using namespace korvi_test;

namespace {

std::vector<std::string> segments(const std::string& path) {
  std::vector<std::string> segs;
  EXPECT_TRUE(korvi_api::split_path(path, segs)) << path;
  return segs;
}

// One operation of the page's table: its name, and the method and path it puts on the wire ("*"
// when the caller picks the method).
struct PageCall {
  std::string name, method, path;
};

std::string read_text(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Reads a JavaScript string or template literal starting at `at` (just past an opening quote or
// backtick) and gives the path it builds: a nested p`...` adds its path, a query helper (q(...),
// fooQuery(...)) adds nothing, and any other ${...} stands for one id segment (a sub-path when it
// is joined straight onto the path before it).
std::string literal_path(const std::string& s, size_t& at, char quote) {
  std::string out;
  while (at < s.size() && s[at] != quote) {
    if (quote == '`' && s.compare(at, 2, "${") == 0) {
      size_t from = at + 2, depth = 1;
      at = from;
      while (at < s.size() && depth > 0) {
        if (s[at] == '{') ++depth;
        if (s[at] == '}') --depth;
        ++at;
      }
      std::string expr = s.substr(from, at - from - 1);
      static const std::regex query(R"(^(q|\w*Query)\()");
      if (expr.rfind("p`", 0) == 0) {
        size_t inner = 2;
        out += literal_path(expr, inner, '`');
      } else if (!std::regex_search(expr, query)) {
        out += out.empty() || out.back() == '/' ? "s1" : "/s1";  // a value joined on brings its own "/"
      }
      continue;
    }
    out.push_back(s[at++]);
  }
  ++at;
  return out.substr(0, out.find('?'));
}

// The method and path of one operation's source text: the first wire call in it and its path.
std::optional<PageCall> wire_call(const std::string& name, const std::string& text) {
  static const std::regex call(
      R"re(\b(get|post|put|patch|del|rawGet|uploadWithProgress)\(|\b(?:send|sendForm)\((?:'([A-Z]+)'|\w+),\s*)re");
  std::smatch m;
  if (!std::regex_search(text, m, call)) return std::nullopt;
  static const std::map<std::string, std::string> methods = {
      {"get", "GET"}, {"rawGet", "GET"},  {"post", "POST"}, {"uploadWithProgress", "POST"},
      {"put", "PUT"}, {"patch", "PATCH"}, {"del", "DELETE"}};
  std::string method = m[1].matched ? methods.at(m[1]) : m[2].matched ? std::string(m[2]) : "*";
  size_t at = m.position(0) + m.length(0);
  if (text.compare(at, 2, "p`") == 0) ++at;
  if (at >= text.size() || (text[at] != '\'' && text[at] != '`')) return std::nullopt;
  char quote = text[at++];
  return PageCall{name, method, literal_path(text, at, quote)};
}

// The page's operation table is the group files web/core/api/*.ts: `export const fooOps = { ... };`
// with one operation per member, `name: (args) => post('/path', body)`, sometimes over two lines.
// A bare `name,` member is a function of web/core/api.ts that makes its own request. Reading the
// table itself ties the two tables together, so a path or method changed on one side fails here.
std::vector<PageCall> page_calls() {
  const std::filesystem::path core = KORVI_WEB_CORE;
  const std::string wrapper = read_text(core / "api.ts");
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(core / "api"))
    if (entry.path().extension() == ".ts") files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  static const std::regex group_start(R"(^export const \w+ = \{$)");
  static const std::regex member(R"(^  (\w+)(:|,$))");
  std::vector<PageCall> calls;
  for (const auto& file : files) {
    std::istringstream lines(read_text(file));
    std::vector<std::pair<std::string, std::string>> members;  // name, source text
    bool inside = false;
    for (std::string line; std::getline(lines, line);) {
      std::smatch m;
      if (!inside) {
        inside = std::regex_search(line, group_start);
      } else if (line == "};") {
        inside = false;
      } else if (line.rfind("  //", 0) == 0) {
        continue;
      } else if (std::regex_search(line, m, member)) {
        std::string text = line;
        if (m[2] == ",") {  // defined in the request wrapper
          size_t from = wrapper.find("function " + m[1].str() + "(");
          text = from == std::string::npos ? "" : wrapper.substr(from, wrapper.find("\n}\n", from) - from);
        }
        members.emplace_back(m[1], text);
      } else if (!members.empty()) {
        members.back().second += line;
      }
    }
    for (const auto& [name, text] : members) {
      if (auto c = wire_call(name, text))
        calls.push_back(*c);
      else
        ADD_FAILURE() << file.filename() << ": " << name << " says no method and path: " << text;
    }
  }
  return calls;
}

// Operations of the route table that the page calls outside its table: the request wrapper's media
// token, Talk's warm-ups and timings (the speech streams), and the pack registry.
const std::set<std::string> kOutsideTable = {"mediaToken",  "speechWarmUp", "turnWarmUp", "voiceEvent",
                                             "voiceTiming", "packsList",    "packsSwitch"};

std::vector<std::string> names_of(const korvi_api::Route& row) {
  std::vector<std::string> names;
  std::istringstream parts(row.name);
  for (std::string n; std::getline(parts, n, '/');) names.push_back(n);
  return names;
}

}  // namespace

TEST(RouteTable, EveryPageOperationLandsOnItsRow) {
  korvi_api::Router router(korvi_api::build_routes());
  auto calls = page_calls();
  ASSERT_FALSE(calls.empty()) << "no operations read from " << KORVI_WEB_CORE << "/api";
  std::set<std::string> page_names;
  for (const auto& call : calls) {
    page_names.insert(call.name);
    std::vector<std::string> methods = {call.method};
    if (call.method == "*") methods = {"GET", "POST", "PUT", "PATCH", "DELETE"};
    for (const auto& method : methods) {
      auto m = router.match(method, segments(call.path));
      if (!m.route) {
        ADD_FAILURE() << "no row for " << call.name << " " << method << " " << call.path;
        continue;
      }
      auto names = names_of(*m.route);
      EXPECT_TRUE(std::find(names.begin(), names.end(), call.name) != names.end())
          << call.name << " (" << method << " " << call.path << ") landed on " << m.route->name;
    }
  }
  // The other way: a row the page reaches through its table names only operations the table has.
  for (const auto& row : router.routes()) {
    if (row.kind != korvi_api::Kind::Open && row.kind != korvi_api::Kind::Json && row.kind != korvi_api::Kind::Upload)
      continue;
    for (const auto& name : names_of(row)) {
      if (name.find('.') != std::string::npos || kOutsideTable.count(name)) continue;  // other tables
      EXPECT_TRUE(page_names.count(name))
          << row.method << " " << row.path << " names " << name << ", which the page's operation table does not have";
    }
  }
}

TEST(RouteTable, EveryRowsHandlerIsRegisteredAndEveryHandlerHasARow) {
  const auto& index = korvi_api::handlers::handler_index();
  EXPECT_TRUE(korvi_api::handlers::handler_clashes().empty())
      << "registered twice: " << *korvi_api::handlers::handler_clashes().begin();
  std::set<std::string> named;
  for (const auto& row : korvi_api::build_routes()) {
    if (!row.handler_name) continue;
    named.insert(row.handler_name);
    EXPECT_TRUE(index.count(row.handler_name))
        << row.method << " " << row.path << " names " << row.handler_name << ", which no handler file registers";
    EXPECT_TRUE(static_cast<bool>(row.handler)) << row.path;
  }
  for (const auto& [name, fn] : index) EXPECT_TRUE(named.count(name)) << name << " is registered but on no row";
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
