// The activity log's filters, CSV export and retention; the always-allowed apps; and the paused
// task's permission wait as the permission card polls it.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "harness.hpp"

using namespace korvi_test;

namespace {

// Each test drives a real server over HTTP: state is planted through the `/__control/` routes,
// then read or changed through the `/v1/` routes as a signed-in client. The fixture gives every
// test its own temporary directory, server and account, so nothing carries over between tests.
// Member order matters, because `downloads` is built from `dir`, the server's options use both,
// and the sign-in needs the server's port and `email`. Expected times come from the server's own
// listing, which keeps the assertions free of fixed dates.
struct Activity : ::testing::Test {
  TempDir dir;
  std::string downloads = dir.path() + "/Downloads";
  TestServer server{[this] {
    auto o = TestServer::options(dir.path());
    o.downloads_dir = downloads;
    return o;
  }()};
  std::string email = "log@korvi.test";
  Client c = sign_in(server.port(), email);

  // Names the account by email in the body, since this request does not go through the signed-in
  // client. `body` must be a JSON object, or adding the key throws.
  Response control(const std::string& path, json body) {
    body["email"] = email;
    return request(server.port(), {"POST", path, {}, body.dump()});
  }
  // Keeps the order of the reply, so comparisons check sorting as well as membership. EXPECT is
  // used because ASSERT cannot return from a function that yields a value.
  std::vector<std::string> ids(const std::string& query) {
    Response r = c.get("/v1/activity" + query);
    EXPECT_EQ(r.status, 200) << query << " " << r.body;
    std::vector<std::string> out;
    json body = r.json_body();
    for (const auto& e : body["entries"]) out.push_back(e["id"]);
    return out;
  }
  // The date (YYYY-MM-DD) and time of each entry as the log lists it.
  std::map<std::string, std::string> at() {
    std::map<std::string, std::string> out;
    json body = c.get("/v1/activity?").json_body();
    for (const auto& e : body["entries"]) out[e["id"]] = e["at"];
    return out;
  }
  // The three recent entries lie a day apart, so each has its own date for the since and until
  // filters.
  void seed() {
    json entries = {
        {{"id", "mail-sent"}, {"age_hours", 24}, {"kind", "change"}, {"connector", "Mail"}, {"action", "=SUM(A1)"}, {"approved_by", "voice"}},
        {{"id", "mail-read"}, {"age_hours", 48}, {"kind", "read"}, {"connector", "Mail"}, {"action", "Read, then filed"}},
        {{"id", "notes-add"}, {"age_hours", 72}, {"kind", "change"}, {"connector", "Notes"}, {"action", "Added \"List\""}, {"approved_by", "always allow"}},
    };
    // Old enough that no retention keeps it.
    entries.push_back({{"id", "ancient"}, {"age_hours", 24 * 400}, {"kind", "change"}, {"connector", "Slack"}, {"action", "Posted"}});
    // A failed ASSERT here leaves only `seed`; the calling test still runs on.
    ASSERT_EQ(control("/__control/activity", {{"entries", entries}, {"days", 365}}).status, 200);
  }
};

// Binary mode keeps the CRLF line ends for the exact comparison; a file that cannot be opened
// gives an empty string.
std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

TEST_F(Activity, FiltersTakeOnlyTheSetFieldsAndDropWhatRetentionLetGo) {
  seed();
  Response all = c.get("/v1/activity?");
  ASSERT_EQ(all.status, 200) << all.body;
  // Slack is absent because its only entry, 400 days old, is past the 365-day retention.
  EXPECT_EQ(all.json_body()["connectors"], json::array({"Mail", "Notes"}));
  EXPECT_EQ(all.json_body()["days"], 365);
  auto when = at();
  std::string a = when["mail-sent"].substr(0, 10), b = when["mail-read"].substr(0, 10), cday = when["notes-add"].substr(0, 10);
  struct Case {
    std::string query;
    std::vector<std::string> ids;
  };
  // Both date bounds are inclusive: mail-read, dated `b`, appears under since and until alike. In
  // the last case the range admits all three entries, the connector drops notes-add and
  // changes_only drops mail-read.
  for (const Case& k : std::vector<Case>{
           {"?", {"mail-sent", "mail-read", "notes-add"}},
           {"?connector=Mail", {"mail-sent", "mail-read"}},
           {"?changes_only=true", {"mail-sent", "notes-add"}},
           {"?since=" + b, {"mail-sent", "mail-read"}},
           {"?until=" + b, {"mail-read", "notes-add"}},
           {"?connector=Mail&changes_only=true&since=" + cday + "&until=" + a, {"mail-sent"}},
       }) {
    EXPECT_EQ(ids(k.query), k.ids) << k.query;
  }
  EXPECT_EQ(c.get("/v1/activity?since=yesterday").status, 422);
}

TEST_F(Activity, ExportWritesTheFilteredRowsAsCsvThatRunsNoFormula) {
  seed();
  Response r = c.send("POST", "/v1/activity/export?connector=Mail", json::object());
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.json_body()["rows"], 2);
  std::string csv = read_all(downloads + "/" + r.json_body()["name"].get<std::string>());
  auto when = at();
  // The leading apostrophe makes a spreadsheet show `=SUM(A1)` as text, and the comma in the
  // second action forces quotes. Missing account and approval values stay as empty columns.
  EXPECT_EQ(csv, "When,App,What,Account,Approved\r\n" + when["mail-sent"] + ",Mail,'=SUM(A1),,You approved by voice\r\n" + when["mail-read"] +
                     ",Mail,\"Read, then filed\",,\r\n");
}

TEST_F(Activity, ChoosingAShorterRetentionForgetsOlderEntries) {
  ASSERT_EQ(control("/__control/activity", {{"entries", {{{"id", "new"}, {"age_hours", 24 * 10}, {"kind", "read"}, {"connector", "Mail"}},
                                                         {{"id", "old"}, {"age_hours", 24 * 60}, {"kind", "read"}, {"connector", "Mail"}}}}})
                .status,
            200);
  // The 60-day-old entry must show first, or its later absence would prove nothing.
  EXPECT_EQ(ids("?"), (std::vector<std::string>{"new", "old"}));
  EXPECT_EQ(c.send("PUT", "/v1/activity/days", {{"days", 45}}).status, 422);
  ASSERT_EQ(c.send("PUT", "/v1/activity/days", {{"days", 30}}).status, 200);
  EXPECT_EQ(ids("?"), std::vector<std::string>{"new"});
  // Lengthening the retention again shows that the old entry was deleted, not just hidden by the
  // shorter setting.
  ASSERT_EQ(c.send("PUT", "/v1/activity/days", {{"days", 365}}).status, 200);
  EXPECT_EQ(ids("?"), std::vector<std::string>{"new"});
}

TEST_F(Activity, PermissionWaitReportsMissingForSomePollsThenStartsAndAnEndedTaskIsGone) {
  ASSERT_EQ(control("/__control/permissions", {{"missing_polls", 2}, {"missing", {"Accessibility"}}, {"gone", {"ended-task"}}}).status, 200);
  for (int i = 0; i < 2; ++i) {
    json r = c.send("POST", "/v1/computer/permissions/retry", {{"task_id", "t1"}}).json_body();
    EXPECT_EQ(r["started"], false);
    EXPECT_EQ(r["missing"], json::array({"Accessibility"}));
  }
  // With `missing_polls` at 2, the loop uses up both refusals and this third poll starts the task.
  json started = c.send("POST", "/v1/computer/permissions/retry", {{"task_id", "t1"}}).json_body();
  EXPECT_EQ(started["started"], true);
  EXPECT_EQ(started["missing"], json::array());
  EXPECT_EQ(c.send("POST", "/v1/computer/permissions/retry", {{"task_id", "ended-task"}}).status, 410);
  EXPECT_EQ(c.send("POST", "/v1/computer/permissions/retry", {{"task_id", ""}}).status, 422);
  // Nothing to open on this desktop: the answer says so instead of pretending it opened.
  json pane = c.send("POST", "/v1/computer/permissions/open", {{"pane", "Full Disk Access"}}).json_body();
  EXPECT_EQ(pane["opened"], false);
  EXPECT_NE(pane["message"].get<std::string>().find("This desktop"), std::string::npos);
}

TEST_F(Activity, AlwaysAllowedAppsAreListedAndRemovedByName) {
  ASSERT_EQ(control("/__control/activity", {{"grants", {"Text Editor", "Files & Folders"}}}).status, 200);
  EXPECT_EQ(c.get("/v1/computer/grants").json_body()["apps"], json::array({"Text Editor", "Files & Folders"}));
  // The encoded name must decode to `Files & Folders` to match the stored grant.
  ASSERT_EQ(c.send("DELETE", "/v1/computer/grants/Files%20%26%20Folders", json()).status, 200);
  EXPECT_EQ(c.get("/v1/computer/grants").json_body()["apps"], json::array({"Text Editor"}));
  EXPECT_EQ(c.send("DELETE", "/v1/computer/grants/Calculator", json()).status, 404);
}
