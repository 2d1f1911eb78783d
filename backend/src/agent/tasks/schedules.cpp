// Schedules: tasks Korvi runs on a timetable, each run posting into the schedule's own chat. Korvi
// proposes a schedule in a chat; the user approves it (activate), edits, pauses, runs or deletes it.
// The stand-in words the timetable and lists the next run times itself; it does not run schedules
// on its own clock, only when asked to run one now.
#include <cmath>
#include <ctime>
#include <set>
#include <tuple>
#include <variant>

#include "handlers/common.hpp"
#include "handlers/index.hpp"
#include "text_scan.hpp"

namespace korvi_api::handlers {

namespace {

constexpr const char* kSchedule = "schedule";
constexpr const char* kRun = "schedule_run";
const char* const kDayNames[] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
const char* const kShortDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kShortMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

bool hh_mm(const std::string& s, int& h, int& m) {
  auto t = text_scan::clock_time(s);
  if (!t) return false;
  std::tie(h, m) = *t;
  return true;
}

bool date_time(const std::string& s, std::tm& out) {
  auto t = text_scan::date_time(s);
  if (!t) return false;
  out = {};
  out.tm_year = t->year - 1900;
  out.tm_mon = t->month - 1;
  out.tm_mday = t->day;
  out.tm_hour = t->hour;
  out.tm_min = t->minute;
  out.tm_isdst = -1;
  return out.tm_mon >= 0 && out.tm_mon < 12 && out.tm_mday >= 1 && out.tm_mday <= 31;
}

// Why a timetable rule cannot be kept, or "" when it can.
std::string rule_problem(const json& rule) {
  if (!rule.is_object()) return "Should be an object";
  std::string freq = text_of(rule, "freq");
  static const std::set<std::string> freqs = {"daily", "weekdays", "weekly", "monthly", "once"};
  if (!freqs.count(freq)) return "Should be one of daily, weekdays, weekly, monthly, once";
  int h = 0, m = 0;
  if (freq == "once") {
    std::tm t{};
    return date_time(text_of(rule, "at"), t) ? "" : "A one-off schedule needs a date and time";
  }
  if (!hh_mm(text_of(rule, "time"), h, m)) return "Needs a time as HH:MM";
  if (freq == "weekly") {
    auto days = rule.find("days");
    if (days == rule.end() || !days->is_array() || days->empty()) return "A weekly schedule needs at least one day";
    for (const auto& d : *days)
      if (!d.is_number_integer() || d.get<int>() < 0 || d.get<int>() > 6) return "Days are 0 (Monday) to 6 (Sunday)";
  }
  if (freq == "monthly") {
    auto day = rule.find("day");
    if (day != rule.end()) {
      if (!day->is_number_integer()) return "The day is 1 to 31, or -1 for the last day";
      int d = day->get<int>();
      if (d != -1 && (d < 1 || d > 31)) return "The day is 1 to 31, or -1 for the last day";
    }
  }
  return "";
}

std::string clock_text(int h, int m) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%d:%02d %s", h % 12 == 0 ? 12 : h % 12, m, h < 12 ? "AM" : "PM");
  return buf;
}

std::string ordinal(int n) {
  int tens = n % 100;
  const char* suffix = (tens >= 11 && tens <= 13) ? "th" : n % 10 == 1 ? "st" : n % 10 == 2 ? "nd" : n % 10 == 3 ? "rd" : "th";
  return std::to_string(n) + suffix;
}

std::string describe(const json& rule) {
  std::string freq = text_of(rule, "freq");
  int h = 9, m = 0;
  hh_mm(text_of(rule, "time"), h, m);
  std::string at = clock_text(h, m);
  if (freq == "weekdays") return "Every weekday at " + at;
  if (freq == "weekly") {
    std::vector<std::string> names;
    for (const auto& d : rule.value("days", json::array()))
      if (d.is_number_integer() && d.get<int>() >= 0 && d.get<int>() <= 6) names.push_back(kDayNames[d.get<int>()]);
    if (names == std::vector<std::string>{"Saturday", "Sunday"}) return "Every weekend day at " + at;
    std::string joined;
    for (size_t i = 0; i < names.size(); ++i)
      joined += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
    return "Every " + joined + " at " + at;
  }
  if (freq == "monthly") {
    int day = rule.value("day", 1);
    return (day == -1 ? std::string("Last day of every month") : ordinal(day) + " of every month") + " at " + at;
  }
  if (freq == "once") {
    std::tm t{};
    if (!date_time(text_of(rule, "at"), t)) return "Once";
    std::mktime(&t);
    return std::string("Once on ") + kShortDays[t.tm_wday] + ", " + kShortMonths[t.tm_mon] + " " +
           std::to_string(t.tm_mday) + " at " + clock_text(t.tm_hour, t.tm_min);
  }
  return "Every day at " + at;
}

std::string run_label(const std::tm& t) {
  return std::string(kShortDays[t.tm_wday]) + ", " + kShortMonths[t.tm_mon] + " " + std::to_string(t.tm_mday) + ", " +
         clock_text(t.tm_hour, t.tm_min);
}

// The next few run times after now, in local time.
json next_runs(const json& rule, int count) {
  json out = json::array();
  std::time_t now = std::time(nullptr);
  std::string freq = text_of(rule, "freq");
  if (freq == "once") {
    std::tm t{};
    if (date_time(text_of(rule, "at"), t) && std::mktime(&t) > now) out.push_back({{"label", run_label(t)}});
    return out;
  }
  int h = 9, m = 0;
  hh_mm(text_of(rule, "time"), h, m);
  std::tm today{};
  localtime_r(&now, &today);
  for (int ahead = 0; ahead < 400 && static_cast<int>(out.size()) < count; ++ahead) {
    std::tm t = today;
    t.tm_mday += ahead;
    t.tm_hour = h;
    t.tm_min = m;
    t.tm_sec = 0;
    t.tm_isdst = -1;
    std::time_t when = std::mktime(&t);
    if (when <= now) continue;
    int monday_based = (t.tm_wday + 6) % 7;
    bool runs = true;
    if (freq == "weekdays") runs = monday_based < 5;
    if (freq == "weekly") {
      runs = false;
      for (const auto& d : rule.value("days", json::array())) runs = runs || (d.is_number_integer() && d.get<int>() == monday_based);
    }
    if (freq == "monthly") {
      int day = rule.value("day", 1);
      std::tm next = t;
      next.tm_mday += 1;
      std::mktime(&next);
      runs = day == -1 ? next.tm_mon != t.tm_mon : t.tm_mday == day;
    }
    if (runs) out.push_back({{"label", run_label(t)}});
  }
  return out;
}

json view(const json& s) {
  json v = s;
  v["description"] = describe(s.value("rule", json::object()));
  v["next_runs"] = next_runs(s.value("rule", json::object()), 3);
  return v;
}

// Copies the fields a user may edit from `body`, checking each; fills `check` with what is wrong.
void apply_fields(const json& body, json& s, FieldCheck& check) {
  (void)body;
  if (auto name = check.str("name")) {
    if (name->find_first_not_of(" \t\r\n") == std::string::npos || name->size() > 200)
      check.fail("name", "Should be 1 to 200 characters");
    else
      s["name"] = *name;
  }
  if (auto instruction = check.str("instruction")) {
    if (instruction->find_first_not_of(" \t\r\n") == std::string::npos)
      check.fail("instruction", "Should not be blank");
    else
      s["instruction"] = *instruction;
  }
  if (auto rule = check.object("rule")) {
    std::string problem = rule_problem(*rule);
    if (!problem.empty())
      check.fail("rule", problem);
    else
      s["rule"] = *rule;
  }
  if (auto missed = check.str("missed_policy")) {
    if (*missed != "catch_up" && *missed != "skip")
      check.fail("missed_policy", "Should be catch_up or skip");
    else
      s["missed_policy"] = *missed;
  }
  for (const char* cap : {"cost_cap_run_usd", "cost_cap_month_usd"})
    if (auto v = check.number(cap)) {
      if (!std::isfinite(*v) || *v < 0.01)
        check.fail(cap, "Should be at least 0.01");
      else
        s[cap] = *v;
    }
  if (auto skills = check.list("skill_ids", false, true)) {
    bool ok = skills->is_null();
    if (!ok) {
      ok = true;
      for (const auto& id : *skills) ok = ok && id.is_string();
    }
    if (!ok)
      check.fail("skill_ids", "Should be a list of skill ids or null");
    else
      s["skill_ids"] = *skills;
  }
  if (auto enabled = check.boolean("enabled")) s["enabled"] = *enabled;
}

std::optional<json> find_schedule(App& app, Request& req) {
  return app.store->get(kSchedule, uid(req), req.param("schedule"));
}

Reply gone() { return error_reply(404, "That schedule doesn't exist"); }

bool save(App& app, const std::string& user, const json& s) {
  return app.store->put(kSchedule, user, s["id"], text_of(s, "project_id"), s);
}

// A schedule's own chat, made on approval when it has none yet.
std::optional<std::string> ensure_chat(App& app, const std::string& user, json& s) {
  std::string conv = text_of(s, "conversation_id");
  if (!conv.empty() && app.store->get("conversation", user, conv)) return conv;
  std::string project = text_of(s, "project_id");
  if (project.empty()) project = text_of(general_project(app, user), "id");
  json c = new_conversation(project, text_of(s, "name"), false);
  if (!app.store->put("conversation", user, c["id"], project, c)) return std::nullopt;
  s["conversation_id"] = c["id"];
  return c["id"].get<std::string>();
}

json new_schedule(const std::string& project, const std::string& name, const std::string& instruction, json rule) {
  const char* zone = std::getenv("TZ");
  return {{"id", new_id("sched")},
          {"name", name},
          {"instruction", instruction},
          {"project_id", project},
          {"conversation_id", nullptr},
          {"status", "proposed"},
          {"enabled", true},
          {"rule", std::move(rule)},
          {"last_run", nullptr},
          {"runs_on", "local"},
          {"missed_policy", "catch_up"},
          {"cost_cap_run_usd", 1.0},
          {"cost_cap_month_usd", 20.0},
          {"estimated_cost_usd", 0.042},
          {"tools", json::array()},
          {"skill_ids", nullptr},
          {"timezone", zone && *zone ? zone : "Local time"},
          {"created_at", now_iso()}};
}

}  // namespace

KORVI_HANDLER(list_schedules)(App& app, Request& req) {
  json out = json::array();
  for (auto& s : app.store->list(kSchedule, uid(req), std::nullopt))
    if (text_of(s, "status") != "proposed") out.push_back(view(s));
  return ok_json(out);
}

KORVI_HANDLER(get_schedule)(App& app, Request& req) {
  auto s = find_schedule(app, req);
  return s ? ok_json(view(*s)) : gone();
}

namespace {

// The schedule of the path with the body's edits applied, or the reply refusing them.
std::variant<json, Reply> edited(App& app, Request& req) {
  auto body = parse_object_body(req);
  if (body.error) return *body.error;
  auto s = find_schedule(app, req);
  if (!s) return gone();
  FieldCheck check(body.value);
  apply_fields(body.value, *s, check);
  if (!check.ok()) return check.reply();
  return *s;
}

}  // namespace

KORVI_HANDLER(activate_schedule)(App& app, Request& req) {
  auto e = edited(app, req);
  if (auto* refused = std::get_if<Reply>(&e)) return *refused;
  json* s = &std::get<json>(e);
  (*s)["status"] = "active";
  (*s)["enabled"] = true;
  Store::Tx tx(*app.store);
  if (!ensure_chat(app, uid(req), *s) || !save(app, uid(req), *s) || !tx.commit()) return store_failed();
  return ok_json(view(*s));
}

KORVI_HANDLER(update_schedule)(App& app, Request& req) {
  auto e = edited(app, req);
  if (auto* refused = std::get_if<Reply>(&e)) return *refused;
  json* s = &std::get<json>(e);
  if (!save(app, uid(req), *s)) return store_failed();
  return ok_json(view(*s));
}

KORVI_HANDLER(delete_schedule)(App& app, Request& req) {
  if (!find_schedule(app, req)) return gone();
  Store::Tx tx(*app.store);
  if (!app.store->remove_children(kRun, uid(req), req.param("schedule")) ||
      !app.store->remove(kSchedule, uid(req), req.param("schedule")) || !tx.commit())
    return store_failed();
  return no_content();
}

KORVI_HANDLER(run_schedule)(App& app, Request& req) {
  auto s = find_schedule(app, req);
  if (!s) return gone();
  if (text_of(*s, "status") == "proposed") return error_reply(409, "Schedule it first");
  if (text_of(*s, "runs_on") == "cloud") return error_reply(409, "Cloud schedules run in the cloud");
  const std::string& user = uid(req);
  Store::Tx tx(*app.store);
  auto chat = ensure_chat(app, user, *s);
  if (!chat) return store_failed();
  auto msg = add_assistant_message(app, user, *chat, "Done: " + text_of(*s, "instruction"), json::array());
  if (!msg) return store_failed();
  std::string at = now_iso();
  json run = {{"id", new_id("run")}, {"status", "done"}, {"started_at", at}, {"finished_at", at}, {"message_id", (*msg)["id"]}};
  (*s)["last_run"] = run;
  if (!app.store->put(kRun, user, run["id"], (*s)["id"], run) || !save(app, user, *s) || !tx.commit())
    return store_failed();
  return ok_json({{"run", run}});
}

KORVI_HANDLER(schedule_runs)(App& app, Request& req) {
  if (!find_schedule(app, req)) return gone();
  json out = json::array();
  for (auto& r : app.store->list(kRun, uid(req), req.param("schedule"))) out.push_back(r);
  return ok_json(out);
}

// A card in a message that waits for the user's Confirm or Cancel.
KORVI_HANDLER(decide_card)(App& app, Request& req) {
  const std::string& user = uid(req);
  auto msg = app.store->get("message", user, req.param("message"));
  if (!msg) return error_reply(404, "That message doesn't exist");
  std::string decision = req.param("decision");
  if (decision != "confirm" && decision != "cancel") return error_reply(422, "Decide confirm or cancel");
  const std::string& index_text = req.param("index");
  if (index_text.empty() || index_text.size() > 4 || index_text.find_first_not_of("0123456789") != std::string::npos)
    return error_reply(404, "That card doesn't exist");
  size_t index = std::stoul(index_text);
  json& cards = (*msg)["cards"];
  if (!cards.is_array() || index >= cards.size()) return error_reply(404, "That card doesn't exist");
  json& card = cards[index];
  if (text_of(card, "status") != "pending") return error_reply(409, "That was already decided");
  Store::Tx tx(*app.store);
  if (decision == "confirm" && text_of(card, "type") == "schedule_change") {
    auto s = app.store->get(kSchedule, user, text_of(card, "schedule_id"));
    if (!s) return error_reply(404, "That schedule doesn't exist any more");
    const json changes = card.value("changes", json::object());
    FieldCheck check(changes);
    apply_fields(changes, *s, check);
    if (!check.ok()) return check.reply();
    if (!save(app, user, *s)) return store_failed();
  }
  card["status"] = decision == "confirm" ? "confirmed" : "cancelled";
  card["result"] = decision == "confirm" ? "Changed." : "Left as it was.";
  if (!app.store->put("message", user, (*msg)["id"], text_of(*msg, "conversation_id"), *msg) || !tx.commit())
    return store_failed();
  return ok_json({{"status", card["status"]}, {"result", card["result"]}, {"summary", card.value("summary", json(""))}});
}

// Test control: Korvi proposes a schedule in a chat (a `schedule` card), or, given `change` and
// `schedule_id`, a change to one (a `schedule_change` card).
KORVI_HANDLER(control_add_schedule)(App& app, Request& req) {
  KORVI_BODY(body, req);
  User user;
  if (auto bad = control_user(app, body, user)) return *bad;
  FieldCheck check(body);
  auto conversation = check.str("conversation_id", true);
  auto name = check.str("name");
  auto instruction = check.str("instruction");
  auto rule = check.object("rule");
  auto runs_on = check.str("runs_on");
  auto change = check.object("change");
  auto summary = check.str("summary");
  auto existing = check.str("schedule_id");
  if (!check.ok()) return check.reply();
  auto conv = app.store->get("conversation", user.id, *conversation);
  if (!conv) return error_reply(404, "That conversation doesn't exist");
  Store::Tx tx(*app.store);
  json card;
  json schedule = nullptr;
  if (change) {
    if (!existing || !app.store->get(kSchedule, user.id, *existing)) return error_reply(404, "That schedule doesn't exist");
    card = {{"type", "schedule_change"}, {"schedule_id", *existing}, {"changes", *change},
            {"summary", summary.value_or("Change the schedule")}, {"status", "pending"}};
  } else {
    json r = rule.value_or(json{{"freq", "weekly"}, {"time", "09:00"}, {"days", {0}}});
    if (auto problem = rule_problem(r); !problem.empty()) return error_reply(422, problem);
    schedule = new_schedule(text_of(*conv, "project_id"), name.value_or("Monday digest"),
                            instruction.value_or("Send me a digest of last week's news"), r);
    schedule["conversation_id"] = *conversation;
    if (runs_on) schedule["runs_on"] = *runs_on;
    if (!save(app, user.id, schedule)) return store_failed();
    card = {{"type", "schedule"}, {"schedule_id", schedule["id"]}};
  }
  auto msg = add_assistant_message(app, user.id, *conversation, change ? "Here's the change:" : "Here's a schedule for that:",
                                   json::array({card}));
  if (!msg || !tx.commit()) return store_failed();
  return ok_json({{"schedule", schedule.is_null() ? schedule : view(schedule)}, {"message", *msg}});
}

}  // namespace korvi_api::handlers
