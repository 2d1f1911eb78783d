// Schedules: tasks Korvi runs on a timetable, each run posting into the schedule's own chat. Korvi
// proposes a schedule in a chat; the user approves it (activate), edits, pauses, runs or deletes it.
// The stand-in words the timetable and lists the next run times itself, and runs due schedules on
// its clock (work/schedule_clock) as it runs one the user asks to run now.
#include <cctype>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <set>
#include <tuple>
#include <variant>

#include "agent/tasks/schedules.hpp"
#include "handlers/common.hpp"
#include "handlers/index.hpp"
#include "text_scan.hpp"
#include "work/schedule_clock.hpp"

namespace korvi_api::handlers {

namespace {

// Record kinds in the store. A schedule is filed under its project and a run under its schedule,
// which lets schedule_runs list, and delete_schedule remove, the runs of one schedule.
constexpr const char* kSchedule = "schedule";
constexpr const char* kRun = "schedule_run";
// Monday first, to match the day numbers 0 to 6 of a rule. kShortDays starts on Sunday instead, to
// match tm_wday, so the two can't be indexed with the same number.
const char* const kDayNames[] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
const char* const kShortDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kShortMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// On text that isn't a time, h and m keep what the caller put in them; describe and run_times
// count on that for their 9:00 default.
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
  // Leaves it to mktime to work out whether summer time holds at that moment.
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
  // A one-off carries its date and time in `at` and has no `time`, so it is settled before the
  // HH:MM check that the other kinds must pass.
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
    // A monthly rule may leave the day out; describe and run_times then take the 1st.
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
  // Hours 0 and 12 both read as 12: 0:05 gives 12:05 AM, 12:30 gives 12:30 PM and 13:00 gives 1:00
  // PM.
  std::snprintf(buf, sizeof buf, "%d:%02d %s", h % 12 == 0 ? 12 : h % 12, m, h < 12 ? "AM" : "PM");
  return buf;
}

std::string ordinal(int n) {
  // 11, 12 and 13 take th although they end in 1, 2 and 3, so the tens are looked at first: 11th
  // and 12th, but 21st and 22nd.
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
    // A day number outside 0 to 6 is passed over so that it can't index past kDayNames.
    for (const auto& d : rule.value("days", json::array()))
      if (d.is_number_integer() && d.get<int>() >= 0 && d.get<int>() <= 6) names.push_back(kDayNames[d.get<int>()]);
    if (names == std::vector<std::string>{"Saturday", "Sunday"}) return "Every weekend day at " + at;
    std::string joined;
    // Three names come out as "Monday, Tuesday and Friday": commas between, and the last one
    // joined with "and".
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
    // mktime fills in tm_wday, which date_time leaves at zero; without this call the text would
    // name Sunday for any date.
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

}  // namespace

// The run times of a rule after `after`, at most `count`, in local time.
std::vector<std::time_t> run_times(const json& rule, std::time_t after, int count) {
  // Both the next runs shown to the user and the due check of run_due_schedules come from here, so
  // what is shown and what runs follow the same rules. Times come out earliest first.
  std::vector<std::time_t> out;
  std::string freq = text_of(rule, "freq");
  if (freq == "once") {
    std::tm t{};
    if (date_time(text_of(rule, "at"), t)) {
      std::time_t when = std::mktime(&t);
      // A one-off has a single time, and none once `after` has reached it, which is how it stops
      // after its run.
      if (when > after && count > 0) out.push_back(when);
    }
    return out;
  }
  int h = 9, m = 0;
  hh_mm(text_of(rule, "time"), h, m);
  std::tm today{};
  localtime_r(&after, &today);
  // Tries one calendar day at a time, starting with the day of `after`, which may still have its
  // run ahead. The limit of 400 days ends the search when no day fits, as with a weekly rule that
  // names no valid day.
  for (int ahead = 0; ahead < 400 && static_cast<int>(out.size()) < count; ++ahead) {
    std::tm t = today;
    // mktime below turns an overlong day into the right date, so 31 January plus 1 becomes 1
    // February, and sets tm_wday for the tests that follow. Adding calendar days, not 86400
    // seconds, keeps the run at the same clock time when summer time starts or ends.
    t.tm_mday += ahead;
    t.tm_hour = h;
    t.tm_min = m;
    t.tm_sec = 0;
    t.tm_isdst = -1;
    std::time_t when = std::mktime(&t);
    // Strictly later: with `after` at exactly 9:00, today's 9:00 run is not given again, so a
    // schedule counted from the moment of a run moves on to the next one.
    if (when <= after) continue;
    // tm_wday has Sunday as 0, while rules have Monday as 0: Sunday gives (0 + 6) % 7 = 6 and
    // Monday gives 0, so weekdays are the numbers below 5.
    int monday_based = (t.tm_wday + 6) % 7;
    bool runs = true;
    if (freq == "weekdays") runs = monday_based < 5;
    if (freq == "weekly") {
      runs = false;
      for (const auto& d : rule.value("days", json::array())) runs = runs || (d.is_number_integer() && d.get<int>() == monday_based);
    }
    if (freq == "monthly") {
      int day = rule.value("day", 1);
      // The last day of a month is the one whose next day falls in another month: after 30 April
      // comes 1 May, so 30 April runs for day -1. A fixed day that a month lacks gives no run in
      // that month, so day 31 passes over April.
      std::tm next = t;
      next.tm_mday += 1;
      next.tm_isdst = -1;
      std::mktime(&next);
      runs = day == -1 ? next.tm_mon != t.tm_mon : t.tm_mday == day;
    }
    if (runs) out.push_back(when);
  }
  return out;
}

namespace {

// The next few run times, in local time.
json next_runs(const json& rule, int count, std::time_t now) {
  json out = json::array();
  for (std::time_t when : run_times(rule, now, count)) {
    std::tm t{};
    localtime_r(&when, &t);
    out.push_back({{"label", run_label(t)}});
  }
  return out;
}

// Takes the time from the schedule clock when there is one, so a time set through
// control_schedule_clock also governs the next runs shown and the moment runs are counted from.
// Without a clock it is the system time.
std::time_t schedule_now(App& app) {
  ScheduleClock* clock = ScheduleClock::of(&app);
  return clock ? clock->now() : std::time(nullptr);
}

// Something changed: the clock looks again at once.
void wake_clock(App& app) {
  if (ScheduleClock* clock = ScheduleClock::of(&app)) clock->poke();
}

// Runs are counted from here: when the schedule was last switched on, changed or run.
constexpr const char* kCountFrom = "count_runs_from";

// The description and the next three runs are worked out for the reply and not stored, so they
// follow the current rule and time. The count start is bookkeeping for the clock and is taken out
// of the copy.
json view(App& app, const json& s) {
  json v = s;
  v.erase(kCountFrom);
  v["description"] = describe(s.value("rule", json::object()));
  v["next_runs"] = next_runs(s.value("rule", json::object()), 3, schedule_now(app));
  return v;
}

// Copies the fields a user may edit from `body`, checking each; fills `check` with what is wrong.
void apply_fields(const json& body, json& s, FieldCheck& check) {
  (void)body;
  // A field that is absent leaves the schedule's value alone. Good fields are written into `s`
  // even when another one fails, so a caller must look at check.ok() before it saves `s`.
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
      // isfinite is needed besides the lower bound, because NaN < 0.01 is false and NaN would
      // otherwise pass.
      if (!std::isfinite(*v) || *v < 0.01)
        check.fail(cap, "Should be at least 0.01");
      else
        s[cap] = *v;
    }
  if (auto skills = check.list("skill_ids", false, true)) {
    // null is a value of its own here and is stored as null, as in a new schedule. An empty list
    // is accepted too and stays an empty list.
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
  // A chat id that no longer leads to a chat counts as none, so a schedule whose chat was deleted
  // gets a new one at its next run.
  if (!conv.empty() && app.store->get("conversation", user, conv)) return conv;
  std::string project = text_of(s, "project_id");
  if (project.empty()) project = text_of(general_project(app, user), "id");
  json c = new_conversation(project, text_of(s, "name"), false);
  if (!app.store->put("conversation", user, c["id"], project, c)) return std::nullopt;
  // Changes `s` in memory only. activate_schedule and post_run save it afterwards inside the same
  // transaction, so the new chat and the schedule that points to it are committed together.
  s["conversation_id"] = c["id"];
  return c["id"].get<std::string>();
}

// A new schedule is proposed, so list_schedules leaves it out and the clock passes it over
// although enabled is true; activate_schedule makes it active. No chat is set here:
// propose_schedule fills it in.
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

// One run of a schedule: its words in the schedule's chat, an entry in the bell, and the run in
// the schedule's history. `trigger` is "now" (the user asked) or "clock".
std::optional<json> post_run(App& app, const std::string& user, json& s, const std::string& trigger) {
  // The chat if one is made, the message, the run, the schedule and the notification belong to one
  // transaction. The commit comes last, after the writes have succeeded, and nullopt tells the
  // caller that the run didn't happen.
  Store::Tx tx(*app.store);
  auto chat = ensure_chat(app, user, s);
  if (!chat) return std::nullopt;
  std::string name = text_of(s, "name");
  std::string opening = trigger == "clock" ? "Scheduled run of \u201c" + name + "\u201d: "
                                           : "Run of \u201c" + name + "\u201d, as you asked: ";
  auto msg = add_assistant_message(app, user, *chat,
                                   opening + text_of(s, "instruction") +
                                       "\n\nKorvi on this computer keeps a record of each run here, but doesn't "
                                       "carry out the instruction itself yet.",
                                   json::array());
  if (!msg) return std::nullopt;
  std::string at = now_iso();
  json run = {{"id", new_id("run")}, {"status", "done"}, {"trigger", trigger},
              {"started_at", at},   {"finished_at", at}, {"message_id", (*msg)["id"]}};
  json note = {{"id", new_id("note")},
               {"kind", "task_done"},
               {"title", "Schedule ran: " + name},
               {"body", cut_text(text_of(s, "instruction"), 140)},
               {"read", false},
               {"created_at", at},
               {"conversation_id", *chat},
               {"approval_id", nullptr},
               {"data", {{"schedule_id", s["id"]}}}};
  s["last_run"] = run;
  // Run times up to this moment are used up by this run, whoever asked for it. A run by hand
  // therefore also covers one that was overdue, and several missed runs are made up for by a
  // single one.
  s[kCountFrom] = schedule_now(app);
  if (!app.store->put(kRun, user, run["id"], s["id"], run) || !save(app, user, s) ||
      !app.store->put("notification", user, note["id"], "", note) || !tx.commit())
    return std::nullopt;
  return run;
}

// How late a run may start and still count when its schedule skips missed runs.
constexpr std::time_t kLateS = 15 * 60;

}  // namespace

KORVI_HANDLER(list_schedules)(App& app, Request& req) {
  json out = json::array();
  // A proposal is still waiting for approval and stays off the list; get_schedule does return it
  // by id.
  for (auto& s : app.store->list(kSchedule, uid(req), std::nullopt))
    if (text_of(s, "status") != "proposed") out.push_back(view(app, s));
  return ok_json(out);
}

KORVI_HANDLER(get_schedule)(App& app, Request& req) {
  auto s = find_schedule(app, req);
  return s ? ok_json(view(app, *s)) : gone();
}

namespace {

// The schedule of the path with the body's edits applied, or the reply refusing them.
std::variant<json, Reply> edited(App& app, Request& req) {
  // Refuses in this order: a bad body, an unknown schedule, then bad fields. What comes back is an
  // edited copy that is not saved yet; activate_schedule and update_schedule do that.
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
  // The edits go in before the switch below, so a body with enabled false still ends up enabled.
  // Counting starts at this moment, so approving a 9:00 schedule at 10:00 leads to a first run on
  // a later day.
  auto e = edited(app, req);
  if (auto* refused = std::get_if<Reply>(&e)) return *refused;
  json* s = &std::get<json>(e);
  (*s)["status"] = "active";
  (*s)["enabled"] = true;
  (*s)[kCountFrom] = schedule_now(app);
  Store::Tx tx(*app.store);
  // ensure_chat must come before save, since it may write a new conversation id into the schedule.
  if (!ensure_chat(app, uid(req), *s) || !save(app, uid(req), *s) || !tx.commit()) return store_failed();
  // Called after the commit, so the clock finds the schedule as saved when it looks again.
  wake_clock(app);
  return ok_json(view(app, *s));
}

KORVI_HANDLER(update_schedule)(App& app, Request& req) {
  // Read apart from edited(), which gives back only the changed copy, so that old and new can be
  // compared. Changing just the name keeps the count start, and a run already due still takes
  // place; a new rule or switching back on starts the count afresh.
  auto before = find_schedule(app, req);
  auto e = edited(app, req);
  if (auto* refused = std::get_if<Reply>(&e)) return *refused;
  json* s = &std::get<json>(e);
  // Runs missed while paused, or due under the old timetable, are not made up for.
  if (before && ((*before)["rule"] != (*s)["rule"] || (!before->value("enabled", true) && s->value("enabled", true))))
    (*s)[kCountFrom] = schedule_now(app);
  if (!save(app, uid(req), *s)) return store_failed();
  wake_clock(app);
  return ok_json(view(app, *s));
}

KORVI_HANDLER(delete_schedule)(App& app, Request& req) {
  if (!find_schedule(app, req)) return gone();
  Store::Tx tx(*app.store);
  // The runs are filed under the schedule and go in the same transaction, so none stay behind
  // under an id that is gone.
  if (!app.store->remove_children(kRun, uid(req), req.param("schedule")) ||
      !app.store->remove(kSchedule, uid(req), req.param("schedule")) || !tx.commit())
    return store_failed();
  return no_content();
}

KORVI_HANDLER(run_schedule)(App& app, Request& req) {
  auto s = find_schedule(app, req);
  if (!s) return gone();
  // A proposal has to be approved first. A paused schedule is not refused: the user can run it by
  // hand while the clock passes it over.
  if (text_of(*s, "status") == "proposed") return error_reply(409, "Schedule it first");
  if (text_of(*s, "runs_on") == "cloud") return error_reply(409, "Cloud schedules run in the cloud");
  auto run = post_run(app, uid(req), *s, "now");
  if (!run) return store_failed();
  return ok_json({{"run", *run}});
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
  // One to four digits and nothing else, so stoul below can neither throw nor overflow; a sign, a
  // space or a longer number is answered like a card that isn't there.
  if (index_text.empty() || index_text.size() > 4 || index_text.find_first_not_of("0123456789") != std::string::npos)
    return error_reply(404, "That card doesn't exist");
  size_t index = std::stoul(index_text);
  json& cards = (*msg)["cards"];
  if (!cards.is_array() || index >= cards.size()) return error_reply(404, "That card doesn't exist");
  // A reference into the message, so the status and result set below are stored when the whole
  // message is put back.
  json& card = cards[index];
  // A card is decided once: after either answer its status is no longer pending, and a second
  // request ends here.
  if (text_of(card, "status") != "pending") return error_reply(409, "That was already decided");
  Store::Tx tx(*app.store);
  // Confirming a schedule_change card puts its changes through the same checks as the user's own
  // edits. When the schedule is gone or a field is refused, the reply leaves before the card is
  // written, so it stays pending. Cancelling, or confirming another type of card, changes the card
  // alone.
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
  // The card and the changed schedule share one transaction, so a card is not committed as
  // confirmed without its change.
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
    // The changes are put on the card as they came, and the schedule is left alone. Their fields
    // are checked when decide_card applies them.
    card = {{"type", "schedule_change"}, {"schedule_id", *existing}, {"changes", *change},
            {"summary", summary.value_or("Change the schedule")}, {"status", "pending"}};
  } else {
    json r = rule.value_or(json{{"freq", "weekly"}, {"time", "09:00"}, {"days", {0}}});
    // Checked here because propose_schedule stores the rule as it is given.
    if (auto problem = rule_problem(r); !problem.empty()) return error_reply(422, problem);
    auto made = propose_schedule(app, user.id, *conv, name.value_or("Monday digest"),
                                 instruction.value_or("Send me a digest of last week's news"), r);
    if (!made) return store_failed();
    schedule = *made;
    if (runs_on) {
      // The proposal was saved with runs_on set to local, so another place needs a second save
      // before the schedule is shown.
      schedule["runs_on"] = *runs_on;
      if (!save(app, user.id, schedule)) return store_failed();
    }
    card = {{"type", "schedule"}, {"schedule_id", schedule["id"]}};
  }
  auto msg = add_assistant_message(app, user.id, *conversation, change ? "Here's the change:" : "Here's a schedule for that:",
                                   json::array({card}));
  if (!msg || !tx.commit()) return store_failed();
  // For a change no schedule was made, so `schedule` is null in the reply and view is not called
  // on it.
  return ok_json({{"schedule", schedule.is_null() ? schedule : view(app, schedule)}, {"message", *msg}});
}

namespace {

std::string lower_ascii(const std::string& text) {
  std::string out = text;
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Where `word` stands alone in `text` (not inside a longer word), or npos.
size_t word_at(const std::string& text, const std::string& word) {
  // A letter on either side rules a hit out and the search goes on one character further. "at" is
  // not found in "what", but it is in "at9", since a digit is no letter.
  for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
    bool starts = at == 0 || !text_scan::is_alpha(text[at - 1]);
    size_t end = at + word.size();
    if (starts && (end >= text.size() || !text_scan::is_alpha(text[end]))) return at;
  }
  return std::string::npos;
}

bool has_word(const std::string& text, const std::string& word) { return word_at(text, word) != std::string::npos; }

// "at 9", "at 9:30", "at 7am", "at 6.15 pm", "at 17:00": the first one that reads as a time.
std::optional<std::pair<int, int>> time_in(const std::string& text) {
  // The first hit points at the word itself, later ones at the space before it, which is why 2 or
  // 3 characters are stepped over below. In "look at the news at 7am" the first hit has no digits
  // after it and the second gives 7:00.
  for (size_t at = word_at(text, "at"); at != std::string::npos; at = text.find(" at ", at + 1)) {
    size_t i = text.find_first_not_of(' ', at + (text.compare(at, 3, " at") == 0 ? 3 : 2));
    if (i == std::string::npos) break;
    int h = 0, m = 0, digits = 0;
    while (i < text.size() && text_scan::is_digit(text[i]) && digits < 2) h = h * 10 + (text[i++] - '0'), ++digits;
    if (digits == 0) continue;
    // Minutes count only when two digits follow the colon or dot, so in "at 9." the dot is left
    // alone and the time is 9:00.
    if (i + 2 < text.size() && (text[i] == ':' || text[i] == '.') && text_scan::is_digit(text[i + 1]) &&
        text_scan::is_digit(text[i + 2])) {
      m = (text[i + 1] - '0') * 10 + (text[i + 2] - '0');
      i += 3;
    }
    while (i < text.size() && text[i] == ' ') ++i;
    bool pm = text.compare(i, 2, "pm") == 0 || text.compare(i, 4, "p.m.") == 0;
    bool am = text.compare(i, 2, "am") == 0 || text.compare(i, 4, "a.m.") == 0;
    // With am or pm the hour must be 1 to 12, so "13pm" is passed over and the search goes on.
    // Then 12am becomes 0, 12pm stays 12 and "6.15 pm" becomes 18:15.
    if ((am || pm) && (h < 1 || h > 12)) continue;
    if (pm && h != 12) h += 12;
    if (am && h == 12) h = 0;
    if (h > 23 || m > 59) continue;
    return std::make_pair(h, m);
  }
  return std::nullopt;
}

}  // namespace

// Turns a sentence into a rule that rule_problem accepts, or gives nullopt when it doesn't speak
// of something repeating or no known timetable fits. Matching is on lower-case English words, so
// the order of the words plays no part except in finding the time.
std::optional<json> rule_from_words(const std::string& words) {
  const std::string text = lower_ascii(words);
  const char* const days[] = {"monday", "tuesday", "wednesday", "thursday", "friday", "saturday", "sunday"};
  bool repeats = has_word(text, "every") || has_word(text, "each") || has_word(text, "daily") ||
                 has_word(text, "weekly") || has_word(text, "monthly");
  json day_list = json::array();
  for (int d = 0; d < 7; ++d)
    if (has_word(text, days[d]) || has_word(text, std::string(days[d]) + "s")) {
      day_list.push_back(d);
      // A plural day repeats by itself: "mondays" is enough, while "monday" without a word such as
      // "every" may mean a single day and doesn't make a schedule.
      repeats = repeats || has_word(text, std::string(days[d]) + "s");
    }
  bool week_plan = text.find("plan my week") != std::string::npos;
  if (!repeats && !week_plan) return std::nullopt;

  int h = 9, m = 0;
  // Later lines win over earlier ones, and a time found in the words wins over them all: "every
  // evening" gives 18:00, but "every evening at 7:30 pm" gives 19:30. With no hint at all it stays
  // 9:00.
  if (has_word(text, "morning")) h = 8;
  if (has_word(text, "evening")) h = 18;
  if (has_word(text, "night")) h = 21;
  if (auto t = time_in(text)) std::tie(h, m) = *t;
  char at[8];
  // Two digits each, to give the HH:MM form that rules keep their time in: 8 and 0 become "08:00".
  std::snprintf(at, sizeof at, "%02d:%02d", h, m);

  json rule = {{"time", at}};
  // The first match decides, so named days come before the wider words. "every friday morning" is
  // weekly on day 4 at 08:00, although "every morning" is daily. "weekday" needs its own test,
  // since has_word doesn't find "day" inside it. "every hour" fits none of these and gives
  // nullopt.
  if (has_word(text, "weekday") || has_word(text, "weekdays") || has_word(text, "workday") || has_word(text, "workdays"))
    rule["freq"] = "weekdays";
  else if (has_word(text, "weekend") || has_word(text, "weekends"))
    rule.update({{"freq", "weekly"}, {"days", {5, 6}}});
  else if (!day_list.empty())
    rule.update({{"freq", "weekly"}, {"days", day_list}});
  else if (has_word(text, "monthly") || has_word(text, "month"))
    rule.update({{"freq", "monthly"}, {"day", 1}});
  else if (has_word(text, "daily") || has_word(text, "day") || has_word(text, "morning") || has_word(text, "evening") ||
           has_word(text, "night"))
    rule["freq"] = "daily";
  else if (has_word(text, "weekly") || has_word(text, "week"))
    rule.update({{"freq", "weekly"}, {"days", {0}}});
  else
    return std::nullopt;
  return rule;
}

std::optional<json> propose_schedule(App& app, const std::string& user, const json& conversation,
                                     const std::string& name, const std::string& instruction, const json& rule) {
  // The rule is not checked here; a caller with a rule from outside runs rule_problem first, as
  // control_add_schedule does. The chat the proposal is made in becomes the schedule's chat, so
  // ensure_chat makes another only if that one is gone.
  json schedule = new_schedule(text_of(conversation, "project_id"), name, instruction, rule);
  schedule["conversation_id"] = conversation["id"];
  if (!save(app, user, schedule)) return std::nullopt;
  return schedule;
}

// One pass over the schedules of all users: runs what is due at `now` and returns the earliest run
// time still ahead, or nullopt when there is none, which tells the caller when the next pass is
// needed.
std::optional<std::time_t> run_due_schedules(App& app, std::time_t now) {
  std::optional<std::time_t> next;
  for (auto& [user, s] : app.store->list_any_user(kSchedule)) {
    if (text_of(s, "status") != "active" || !s.value("enabled", true) || text_of(s, "runs_on") == "cloud") continue;
    const json rule = s.value("rule", json::object());
    // A stored rule that can't be kept is passed over. run_times would fall back on its defaults,
    // so an unknown freq would run daily at a time nobody chose.
    if (!rule_problem(rule).empty()) continue;
    if (!s.contains(kCountFrom) || !s[kCountFrom].is_number()) {
      // Switched on before the clock counted: its runs count from now.
      s[kCountFrom] = now;
      if (!save(app, user, s)) continue;
    }
    // Asking for one time gives the oldest run not yet made. For a daily 9:00 schedule counted
    // from Monday 10:00 and looked at on Thursday 10:00 that is Tuesday 9:00; one run is posted,
    // the count moves to Thursday, and Friday 9:00 comes next.
    auto due = run_times(rule, s[kCountFrom].get<std::time_t>(), 1);
    if (!due.empty() && due[0] <= now) {
      // A run missed by more than a little (the computer was off or asleep) is made up for once,
      // unless the schedule skips missed runs.
      bool skip = now - due[0] > kLateS && text_of(s, "missed_policy") == "skip";
      // The limit is 15 minutes: a 9:00 run seen at 9:10 still takes place under either policy,
      // while at 9:20 a schedule set to skip drops it and just moves its count start on.
      if (skip) {
        s[kCountFrom] = now;
        save(app, user, s);
      } else if (!post_run(app, user, s, "clock")) {
        // One schedule that fails is logged and adds nothing to the returned time, and the pass
        // goes on with the others.
        std::fprintf(stderr, "korvi-api: schedule %s could not run\n", text_of(s, "id").c_str());
        continue;
      }
      // Looked up again from `now`, so the time offered as the next wake-up lies ahead. A one-off
      // that has had its run gives nothing here and drops out.
      due = run_times(rule, now, 1);
    }
    if (!due.empty() && (!next || due[0] < *next)) next = due[0];
  }
  return next;
}

// Test control: the schedules' clock reads {at} (seconds since 1970) from now on, and what is due
// then runs at once.
KORVI_HANDLER(control_schedule_clock)(App& app, Request& req) {
  KORVI_BODY(body, req);
  FieldCheck check(body);
  auto at = check.number("at", true);
  if (!check.ok()) return check.reply();
  ScheduleClock* clock = ScheduleClock::of(&app);
  // The range is checked before the cast to time_t below, so a negative or huge number is refused
  // and not converted. Having no clock at all gets the same reply.
  if (!clock || *at < 0 || *at > 4e9) return invalid_reply({{json::array({"body", "at"}), "Not a time"}});
  clock->set_time(static_cast<std::time_t>(*at));
  return ok_json({{"at", clock->now()}});
}

}  // namespace korvi_api::handlers
