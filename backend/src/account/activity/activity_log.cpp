// What Korvi did with the user's accounts and apps: the activity log with its filters, CSV export
// and retention, and the apps Korvi may always use. Kept per account; the log starts from a small
// fixture so a fresh account has something to filter.
//
// POST /__control/activity {email, entries, days} replaces the log; an entry may give `age_hours`
// in place of `at`.
#include <glib.h>

#include <algorithm>
#include <ctime>
#include <set>

#include "desktop_files.hpp"
#include "handlers/common.hpp"
#include "account/activity/grants.hpp"
#include "handlers/index.hpp"

namespace korvi_api::handlers {

namespace {

// Serves the activity log, its CSV export, its retention setting and the list of apps granted
// lasting use, all from two per-user settings in app.store. The list and the export share one
// path: read_filter checks the query, current_log loads, prunes and sorts the log, and matches
// picks the rows, so the same query gives both the same entries. Reading works on a copy and
// writes nothing back, so pruned entries leave the store when activity_days next saves the log.
// Accounts with nothing stored get the fixture log and a default grant, and the first write makes
// those defaults permanent.
constexpr const char* kLogKey = "activity_log";
constexpr const char* kGrantsKey = "computer_grants";
constexpr int kDefaultDays = 90;

// Writes UTC in a fixed-width form, so two results compare as text in time order; prune, matches
// and the sort in current_log depend on that. Time 0 gives 1970-01-01T00:00:00Z.
std::string iso_at(std::time_t t) {
  std::tm tm{};
  gmtime_r(&t, &tm);
  char out[32];
  std::strftime(out, sizeof out, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return out;
}

// Fractions count: 1.5 hours becomes 5400 seconds before the cast drops any part of a second.
std::string hours_ago(double hours) { return iso_at(std::time(nullptr) - static_cast<std::time_t>(hours * 3600)); }

// The ages are taken from the current time on each call, so until the log is stored these entries
// stay equally old. The oldest, 960 hours or 40 days, survives the default 90 days but is dropped
// at 30.
json fixture_log() {
  auto entry = [](const char* id, double age, const char* kind, const char* connector, const char* action, const char* account,
                  const char* by) {
    json e = {{"id", id}, {"at", hours_ago(age)}, {"kind", kind}, {"connector", connector}, {"action", action}};
    // A null account or approval leaves its key out of the entry instead of storing a JSON null.
    if (account) e["account"] = account;
    if (by) e["approved_by"] = by;
    return e;
  };
  return {{"days", kDefaultDays},
          {"entries",
           json::array({entry("act_1", 2, "change", "Mail", "Sent a reply to Dana about Friday", "me@example.com", "voice"),
                        entry("act_2", 5, "read", "Calendar", "Read today's events", nullptr, nullptr),
                        entry("act_3", 26, "change", "Notes", "Added the note \u201cGroceries\u201d", nullptr, "always allow"),
                        entry("act_4", 74, "change", "Slack", "Posted the weekly update in #team", "work", "click"),
                        entry("act_5", 240, "read", "Mail", "Searched mail for receipts", "me@example.com", nullptr),
                        entry("act_6", 960, "change", "Reminders", "Completed \u201cCall the bank\u201d", nullptr, "no approval needed")})}};
}

json log_of(App& app, const std::string& user) {
  auto s = app.store->setting(user, kLogKey);
  // The object test must come first, because looking up a key on an array or a string throws. A
  // missing or malformed entries field replaces the whole log with the fixture, days included,
  // while an empty array is a valid log and stays empty.
  return s && s->is_object() && (*s)["entries"].is_array() ? *s : fixture_log();
}

int days_of(const json& log) {
  auto it = log.find("days");
  return it != log.end() && it->is_number_integer() ? it->get<int>() : kDefaultDays;
}

// Entries older than the retention are gone for good; the cut-off is an ISO time, so text order is time order.
void prune(json& log) {
  // The day count is widened to time_t before multiplying; 30 days is 2,592,000 seconds. An entry
  // stamped exactly at the cut-off is kept.
  std::string cutoff = iso_at(std::time(nullptr) - static_cast<std::time_t>(days_of(log)) * 86400);
  json kept = json::array();
  for (const auto& e : log["entries"])
    if (text_of(e, "at") >= cutoff) kept.push_back(e);
  log["entries"] = kept;
}

// An empty string means no limit on that field. Both dates are inclusive.
struct Filter {
  std::string connector, since, until;
  bool changes_only = false;
};

// Dates arrive as YYYY-MM-DD from date inputs; anything else is refused rather than silently ignored.
bool is_date(const std::string& s) {
  // The length is tested first so that the fixed positions below exist. This checks the shape and
  // not the calendar, which is enough for comparing days as text.
  if (s.size() != 10 || s[4] != '-' || s[7] != '-') return false;
  for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (s[i] < '0' || s[i] > '9') return false;
  return true;
}

// No value means the filter is ready; a reply means the caller must return it and leave f unused,
// since the fields are filled before they are checked.
std::optional<Reply> read_filter(const Request& req, Filter& f) {
  f.connector = req.query_one("connector").value_or("");
  f.since = req.query_one("since").value_or("");
  f.until = req.query_one("until").value_or("");
  f.changes_only = req.query_one("changes_only").value_or("") == "true";
  std::vector<std::pair<json, std::string>> bad;
  // Both dates are checked before replying, so one answer can report two bad fields.
  for (auto [name, value] : {std::pair{"since", &f.since}, std::pair{"until", &f.until}})
    if (!value->empty() && !is_date(*value)) bad.push_back({json::array({"query", name}), "Input should be a date (YYYY-MM-DD)"});
  if (!bad.empty()) return invalid_reply(bad);
  return std::nullopt;
}

bool matches(const json& e, const Filter& f) {
  // Comparing the day alone keeps the last day whole: with until 2024-05-03, an entry at
  // 2024-05-03T18:00:00Z matches, though its full time sorts after that date.
  std::string day = text_of(e, "at").substr(0, 10);
  if (!f.connector.empty() && text_of(e, "connector") != f.connector) return false;
  if (f.changes_only && text_of(e, "kind") != "change") return false;
  if (!f.since.empty() && day < f.since) return false;
  if (!f.until.empty() && day > f.until) return false;
  return true;
}

// The stored log with the retention applied, newest first.
json current_log(App& app, const std::string& user) {
  json log = log_of(app, user);
  prune(log);
  auto& entries = log["entries"];
  // The sort is stable, so entries stamped with the same second keep their stored order.
  std::stable_sort(entries.begin(), entries.end(), [](const json& a, const json& b) { return text_of(a, "at") > text_of(b, "at"); });
  return log;
}

// Reads give an empty cell. A change whose approval is none of the three named values, or is
// missing, is worded as a click.
std::string approved_text(const json& e) {
  if (text_of(e, "kind") != "change") return "";
  std::string by = text_of(e, "approved_by");
  if (by == "voice") return "You approved by voice";
  if (by == "always allow") return "Always allowed";
  if (by == "no approval needed") return "No approval needed";
  return "You approved (click)";
}

// Names and actions come from other services: a cell that a spreadsheet would run as a formula is
// kept as text, and separators are quoted.
std::string csv_cell(std::string s) {
  // This must run before the quoting, which would put a quote mark first and hide the formula
  // sign. The text =A1,B1 becomes '=A1,B1 and is then quoted for its comma.
  if (!s.empty() && std::string("=+-@\t\r").find(s[0]) != std::string::npos) s = "'" + s;
  if (s.find_first_of(",\"\n\r") == std::string::npos) return s;
  std::string out = "\"";
  // A quote inside a quoted cell is doubled, so say "hi" comes out as "say ""hi""".
  for (char c : s) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

json grants_of(App& app, const std::string& user) {
  auto s = app.store->setting(user, kGrantsKey);
  // The default applies until an array is stored. An empty array counts as stored, so removing the
  // last app does not bring the default back.
  return s && s->is_array() ? *s : json::array({"Text Editor"});
}

}  // namespace

bool add_computer_grant(App& app, const std::string& user, const std::string& name) {
  json apps = grants_of(app, user);
  for (const auto& a : apps)
    if (a == name) return true;
  // On an account with no stored list this saves the default app along with the new one.
  apps.push_back(name);
  return app.store->put_setting(user, kGrantsKey, apps);
}

KORVI_HANDLER(activity_list)(App& app, Request& req) {
  Filter f;
  if (auto bad = read_filter(req, f)) return *bad;
  json log = current_log(app, uid(req));
  std::set<std::string> names;
  json entries = json::array();
  for (const auto& e : log["entries"]) {
    // Names are gathered before the filter is applied, so choosing one app does not shrink the
    // list of apps to choose from. The set sorts them and drops repeats.
    names.insert(text_of(e, "connector"));
    if (matches(e, f)) entries.push_back(e);
  }
  names.erase("");
  return ok_json({{"entries", entries}, {"connectors", names}, {"days", days_of(log)}});
}

KORVI_HANDLER(activity_export)(App& app, Request& req) {
  Filter f;
  if (auto bad = read_filter(req, f)) return *bad;
  json log = current_log(app, uid(req));
  std::string csv = "When,App,What,Account,Approved\r\n";
  int rows = 0;
  for (const auto& e : log["entries"]) {
    if (!matches(e, f)) continue;
    csv += csv_cell(text_of(e, "at")) + "," + csv_cell(text_of(e, "connector")) + "," + csv_cell(text_of(e, "action")) + "," +
           csv_cell(text_of(e, "account")) + "," + csv_cell(approved_text(e)) + "\r\n";
    ++rows;
  }
  std::string dir = downloads_dir(app);
  // An existing folder also returns 0 here, so the error means it could not be created.
  if (g_mkdir_with_parents(dir.c_str(), 0755) != 0) return error_reply(500, "Korvi couldn't open your Downloads folder.");
  // The limit is checked before saving, so a refused export adds no file.
  if (copies_in(dir, "Korvi activity.csv") >= kExportCopiesKept) return error_reply(409, kTooManyExports);
  auto name = save_copy(dir, "Korvi activity.csv", csv);
  if (!name) return error_reply(500, "Korvi couldn't save the activity list to your Downloads folder.");
  // The reply carries the name save_copy returned, which is the one to show the user.
  return ok_json({{"rows", rows}, {"name", *name}, {"folder", "Downloads"}});
}

KORVI_HANDLER(activity_days)(App& app, Request& req) {
  KORVI_BODY(body, req);
  FieldCheck check(body);
  auto days = check.number("days", true);
  if (!check.ok()) return check.reply();
  int n = static_cast<int>(*days);
  // The number arrives as a double, and comparing it with its integer form refuses fractions: 30.5
  // becomes 30, which differs.
  if (n != *days || (n != 30 && n != 90 && n != 180 && n != 365))
    return invalid_reply({{json::array({"body", "days"}), "Input should be 30, 90, 180 or 365"}});
  json log = log_of(app, uid(req));
  // The new value must be set before pruning, because prune reads it from the log. Going from 90
  // to 30 days and back does not restore what the first step removed.
  log["days"] = n;
  prune(log);
  if (!app.store->put_setting(uid(req), kLogKey, log)) return store_failed();
  return ok_json({{"days", n}});
}

KORVI_HANDLER(computer_grants)(App& app, Request& req) { return ok_json({{"apps", grants_of(app, uid(req))}}); }

KORVI_HANDLER(remove_computer_grant)(App& app, Request& req) {
  json apps = grants_of(app, uid(req));
  const std::string& name = req.param("grant");
  // The search covers the default list too, so removing its one app from a fresh account stores an
  // empty array.
  auto it = std::find(apps.begin(), apps.end(), json(name));
  if (it == apps.end()) return error_reply(404, "That app isn't on the list.");
  apps.erase(it);
  if (!app.store->put_setting(uid(req), kGrantsKey, apps)) return store_failed();
  return ok_json({{"apps", apps}});
}

KORVI_HANDLER(control_activity)(App& app, Request& req) {
  KORVI_BODY(body, req);
  User user;
  if (auto bad = control_user(app, body, user)) return *bad;
  json log = log_of(app, user.id);
  if (body.contains("entries") && body["entries"].is_array()) {
    json entries = json::array();
    // Each entry is copied because it is edited before being kept; items that are not objects are
    // skipped.
    for (json e : body["entries"]) {
      if (!e.is_object()) continue;
      if (e.contains("age_hours") && e["age_hours"].is_number()) e["at"] = hours_ago(e["age_hours"].get<double>());
      // Removed even when it was not a number, so the helper field does not reach the store.
      e.erase("age_hours");
      if (!e.contains("id")) e["id"] = new_id("act");
      entries.push_back(e);
    }
    // Stored as given, without pruning or sorting; current_log does both on the next read.
    log["entries"] = entries;
  }
  if (body.contains("days") && body["days"].is_number_integer()) log["days"] = body["days"];
  if (body.contains("grants") && body["grants"].is_array() && !app.store->put_setting(user.id, kGrantsKey, body["grants"]))
    return store_failed();
  if (!app.store->put_setting(user.id, kLogKey, log)) return store_failed();
  return ok_json(log);
}

}  // namespace korvi_api::handlers
