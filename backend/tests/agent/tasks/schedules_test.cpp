// Schedules: Korvi's proposal in a chat, approval, edits, pausing, running now, deleting, and the
// changes Korvi proposes to confirm or cancel, and the clock that runs schedules when they are due.
#include <gtest/gtest.h>

#include <ctime>

#include "harness.hpp"

using namespace korvi_test;

namespace {

// A plain struct and not a GoogleTest fixture, so a test can build as many as it needs, each with
// its own account. The OneAccount base is set up before chat, which is why the chat can be made in
// the initializer.
struct Fixture : OneAccount {
  std::string chat = new_chat();
  // Makes a new schedule, or a change to an existing one when extra holds schedule_id and change.
  // extra is taken by value, so adding the conversation id does not touch the caller's object.
  json propose(json extra = json::object()) {
    extra["conversation_id"] = chat;
    Response r = control("/__control/schedules", extra);
    EXPECT_EQ(r.status, 200) << r.body;
    return r.json_body();
  }
  // s must be a schedule object with a string id; a const json does not add a key that is missing.
  std::string path(const json& s) const { return "/v1/schedules/" + s["id"].get<std::string>(); }
};

}  // namespace

TEST(Schedules, AProposalIsApprovedGetsItsChatAndRunsIntoIt) {
  Fixture f;
  // Days count from Monday as 0, so 5 and 6 are Saturday and Sunday, and the description reads as
  // a weekend.
  json made = f.propose({{"rule", {{"freq", "weekly"}, {"time", "09:00"}, {"days", {5, 6}}}}});
  json s = made["schedule"];
  // The whole card is compared: it holds just its type and the schedule's id, so the schedule's
  // details have to be read from the schedule itself.
  EXPECT_EQ(made["message"]["cards"][0], (json{{"type", "schedule"}, {"schedule_id", s["id"]}}));
  EXPECT_EQ(s["status"], "proposed");
  EXPECT_EQ(s["description"], "Every weekend day at 9:00 AM");
  EXPECT_EQ(s["next_runs"].size(), 3u);
  // A proposal can be read by its id but stays out of the list until it is activated.
  EXPECT_EQ(f.c.get("/v1/schedules").json_body(), json::array());

  Response on = f.c.send("POST", f.path(s) + "/activate", json::object());
  ASSERT_EQ(on.status, 200) << on.body;
  EXPECT_EQ(on.json_body()["status"], "active");
  json listed = f.c.get("/v1/schedules").json_body();
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0]["id"], s["id"]);

  Response ran = f.c.send("POST", f.path(s) + "/run", json::object());
  ASSERT_EQ(ran.status, 200) << ran.body;
  // The run is read back without waiting: it is already done by the first read after the call.
  json after = f.c.get(f.path(s)).json_body();
  EXPECT_EQ(after["last_run"]["status"], "done");
  EXPECT_EQ(f.c.get(f.path(s) + "/runs").json_body().size(), 1u);

  Response paused = f.c.send("PATCH", f.path(s), {{"enabled", false}});
  ASSERT_EQ(paused.status, 200) << paused.body;
  EXPECT_EQ(paused.json_body()["enabled"], false);

  EXPECT_EQ(f.c.send("DELETE", f.path(s), nullptr).status, 204);
  EXPECT_EQ(f.c.get(f.path(s)).status, 404);
}

TEST(Schedules, EditsWithImpossibleRulesOrCapsAreRefused) {
  Fixture f;
  json s = f.propose()["schedule"];
  // Each body breaks one rule: no weekday, a weekday past 6, a one-time rule with no date, an hour
  // past 23, day 0 of a month, an unknown frequency, a zero or negative cap, an unknown policy,
  // and an instruction of blanks only.
  json bad[] = {
      {{"rule", {{"freq", "weekly"}, {"time", "09:00"}, {"days", json::array()}}}},
      {{"rule", {{"freq", "weekly"}, {"time", "09:00"}, {"days", {7}}}}},
      {{"rule", {{"freq", "once"}}}},
      {{"rule", {{"freq", "daily"}, {"time", "25:00"}}}},
      {{"rule", {{"freq", "monthly"}, {"time", "09:00"}, {"day", 0}}}},
      {{"rule", {{"freq", "hourly"}, {"time", "09:00"}}}},
      {{"cost_cap_run_usd", 0}},
      {{"cost_cap_month_usd", -5}},
      {{"missed_policy", "later"}},
      {{"instruction", "  "}},
  };
  for (const auto& body : bad) {
    EXPECT_EQ(f.c.send("PATCH", f.path(s), body).status, 422) << body.dump();
    // Activation takes the same fields as an edit, so it has to refuse the same bodies. Otherwise
    // a bad rule could get in through approval.
    EXPECT_EQ(f.c.send("POST", f.path(s) + "/activate", body).status, 422) << body.dump();
  }
  // After all the refused activations the schedule is still only proposed.
  EXPECT_EQ(f.c.get(f.path(s)).json_body()["status"], "proposed");

  // Edge values that must pass: day -1 means the last day of the month, 00:30 is shown as 12:30
  // AM, one cent is enough for a cap, and skill_ids may be null.
  json good = {{"rule", {{"freq", "monthly"}, {"time", "00:30"}, {"day", -1}}}, {"cost_cap_run_usd", 0.01}, {"skill_ids", nullptr}};
  Response saved = f.c.send("PATCH", f.path(s), good);
  ASSERT_EQ(saved.status, 200) << saved.body;
  EXPECT_EQ(saved.json_body()["description"], "Last day of every month at 12:30 AM");
}

TEST(Schedules, AProposedChangeIsAppliedOnlyOnConfirm) {
  Fixture f;
  json s = f.propose()["schedule"];
  ASSERT_EQ(f.c.send("POST", f.path(s) + "/activate", json::object()).status, 200);
  // Returns the path of the change's card, ending in a slash, so the caller adds cancel or
  // confirm.
  auto change = [&](const char* summary) {
    json made = f.propose({{"schedule_id", s["id"]}, {"summary", summary}, {"change", {{"name", "Renamed"}}}});
    return "/v1/messages/" + made["message"]["id"].get<std::string>() + "/cards/0/";
  };
  std::string cancelled = change("Rename it");
  Response no = f.c.send("POST", cancelled + "cancel", json::object());
  ASSERT_EQ(no.status, 200) << no.body;
  EXPECT_EQ(no.json_body()["status"], "cancelled");
  EXPECT_EQ(f.c.get(f.path(s)).json_body()["name"], "Monday digest");
  // A cancelled change is settled and cannot be confirmed later, so the second half of the test
  // proposes the same change again.
  EXPECT_EQ(f.c.send("POST", cancelled + "confirm", json::object()).status, 409);

  std::string confirmed = change("Rename it");
  // An unknown action is refused without using up the card: the confirm that follows still works.
  EXPECT_EQ(f.c.send("POST", confirmed + "maybe", json::object()).status, 422);
  Response yes = f.c.send("POST", confirmed + "confirm", json::object());
  ASSERT_EQ(yes.status, 200) << yes.body;
  EXPECT_EQ(yes.json_body()["status"], "confirmed");
  EXPECT_EQ(f.c.get(f.path(s)).json_body()["name"], "Renamed");
}

namespace {

// Seconds since 1970 of a local date and time.
std::time_t local_time(int year, int month, int day, int hour, int minute) {
  std::tm t{};
  // std::tm counts years from 1900 and months from 0, so January 2030 is stored as 130 and 0.
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  // -1 makes mktime work out whether daylight saving time applies. A fixed 0 could put dates in
  // summer an hour off.
  t.tm_isdst = -1;
  return std::mktime(&t);
}

struct Clocked : Fixture {
  void clock(std::time_t at) {
    // A failed ASSERT here leaves only clock(), not the test that called it.
    Response r = request(server.port(), {"POST", "/__control/schedule-clock", {}, json({{"at", at}}).dump()});
    ASSERT_EQ(r.status, 200) << r.body;
  }
  // An active schedule every Monday at 9:00, switched on at `on`.
  json monday_schedule(std::time_t on, const std::string& missed = "catch_up") {
    // The clock is set before the proposal so that next runs are counted from `on` and not from
    // today's real date.
    clock(on);
    json s = propose({{"rule", {{"freq", "weekly"}, {"time", "09:00"}, {"days", {0}}}}})["schedule"];
    Response r = c.send("POST", path(s) + "/activate", {{"missed_policy", missed}});
    EXPECT_EQ(r.status, 200) << r.body;
    return r.json_body();
  }
  size_t runs(const json& s) { return c.get(path(s) + "/runs").json_body().size(); }
  std::string bell() { return c.get("/v1/notifications").body; }
};

}  // namespace

TEST(Schedules, ADueScheduleRunsOnTheClockIntoItsChatAndTheBell) {
  Clocked f;
  // 7 January 2030 is a Monday.
  json s = f.monday_schedule(local_time(2030, 1, 7, 8, 0));
  EXPECT_EQ(s["next_runs"][0]["label"], "Mon, Jan 7, 9:00 AM");

  // One minute early is not due. At 9:01 the first run is made.
  f.clock(local_time(2030, 1, 7, 8, 59));
  EXPECT_EQ(f.runs(s), 0u);

  f.clock(local_time(2030, 1, 7, 9, 1));
  ASSERT_EQ(f.runs(s), 1u);
  json after = f.c.get(f.path(s)).json_body();
  EXPECT_EQ(after["last_run"]["trigger"], "clock");
  EXPECT_EQ(after["next_runs"][0]["label"], "Mon, Jan 14, 9:00 AM");
  json messages = f.c.get("/v1/conversations/" + f.chat + "/messages").json_body();
  ASSERT_FALSE(messages.empty());
  // The run's record names the message it wrote, and that message is the last one in the chat.
  EXPECT_EQ(messages.back()["id"], after["last_run"]["message_id"]);
  EXPECT_NE(messages.back()["content"].get<std::string>().find("Scheduled run of"), std::string::npos);
  EXPECT_NE(f.bell().find("Schedule ran: Monday digest"), std::string::npos) << f.bell();

  // Checked again within the hour, it has already run; the next Monday it runs again.
  f.clock(local_time(2030, 1, 7, 9, 30));
  EXPECT_EQ(f.runs(s), 1u);
  // A check at exactly 9:00 already counts as due.
  f.clock(local_time(2030, 1, 14, 9, 0));
  EXPECT_EQ(f.runs(s), 2u);
}

TEST(Schedules, RunsMissedWhileOffAreMadeUpOnceOrSkippedAndNotWhilePaused) {
  struct Case {
    const char* missed;
    size_t runs;
  } cases[] = {{"catch_up", 1}, {"skip", 0}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.missed);
    // A new account and server state for each policy, so runs of one case are not counted in the
    // other.
    Clocked f;
    json s = f.monday_schedule(local_time(2030, 1, 7, 8, 0), k.missed);
    // Three Mondays pass with the computer off.
    f.clock(local_time(2030, 1, 23, 12, 0));
    // The Mondays passed are January 7, 14 and 21. Catching up gives one run for all three, not
    // three runs; skipping gives none.
    EXPECT_EQ(f.runs(s), k.runs);
  }
  Clocked f;
  // This schedule keeps the default catch_up policy, so the zero runs below come from the pause
  // and not from a skip policy.
  json s = f.monday_schedule(local_time(2030, 1, 7, 8, 0));
  ASSERT_EQ(f.c.send("PATCH", f.path(s), {{"enabled", false}}).status, 200);
  f.clock(local_time(2030, 1, 7, 10, 0));
  EXPECT_EQ(f.runs(s), 0u);
  f.clock(local_time(2030, 1, 8, 10, 0));
  ASSERT_EQ(f.c.send("PATCH", f.path(s), {{"enabled", true}}).status, 200);
  // Switched on again on Tuesday, it does not make up Monday's run, which fell in the pause. The
  // next run is on January 14.
  f.clock(local_time(2030, 1, 8, 11, 0));
  EXPECT_EQ(f.runs(s), 0u);
  f.clock(local_time(2030, 1, 14, 9, 0));
  EXPECT_EQ(f.runs(s), 1u);
}

TEST(Schedules, RunNowPostsIntoTheBellToo) {
  Fixture f;
  json s = f.propose()["schedule"];
  ASSERT_EQ(f.c.send("POST", f.path(s) + "/activate", json::object()).status, 200);
  ASSERT_EQ(f.c.send("POST", f.path(s) + "/run", json::object()).status, 200);
  // The same bell text as for a run started by the clock.
  EXPECT_NE(f.c.get("/v1/notifications").body.find("Schedule ran: Monday digest"), std::string::npos);
}
