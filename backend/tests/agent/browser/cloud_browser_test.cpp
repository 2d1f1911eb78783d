// Korvi's browsers: the cloud session with its pictures, control, input, viewport reports,
// approvals and end; where web tasks run; the local browser's state, sites it won't open and
// clearing its data.
#include <gtest/gtest.h>

#include "harness.hpp"

using namespace korvi_test;

namespace {

// Drives the cloud and local browser endpoints over HTTP against a test server and checks the
// statuses and JSON that come back. The fixture makes a chat, seeds a browser task for it through
// a control call and keeps the task's id, from which the cloud paths are built. Tests act through
// the public endpoints, then compare the polled live state with the session record that the
// control endpoint returns. Order matters: a session is started first, and input is accepted once
// the person has taken control. The local browser's live state is looked up by conversation
// instead of by task.
struct Fixture : OneAccount {
  std::string chat = new_chat();
  std::string task;
  // The chat is a member initialised before this body runs, so its id can be added to the seed. A
  // conversation_id passed in extra is overwritten. EXPECT is used because GoogleTest's ASSERT
  // macros cannot be used in a constructor.
  explicit Fixture(json extra = json::object()) {
    extra["conversation_id"] = chat;
    Response r = control("/__control/cloud-browser", extra);
    EXPECT_EQ(r.status, 200) << r.body;
    task = r.json_body()["task_id"].get<std::string>();
  }
  std::string path(const std::string& tail) const { return "/v1/cloudbrowser/" + task + tail; }
  // Polling is not a neutral read: the sequence number moves on and an unchanged picture is left
  // out of the next answer. An extra call in a test can therefore change what later checks see.
  json live() const { return c.get(path("/live")).json_body(); }
  int post(const std::string& tail, const json& body = json::object()) const { return c.send("POST", path(tail), body).status; }
  json session() const { return request(server.port(), {"GET", "/__control/cloud-browser?task_id=" + task}).json_body(); }
};

// The contains check comes first because indexing a const json with a missing key is undefined.
// Passing 0 to rfind allows a match at the very start and nowhere else.
bool is_png(const json& frame) { return frame.contains("jpeg") && frame["jpeg"].get<std::string>().rfind("iVBORw0KGgo", 0) == 0; }

}  // namespace

TEST(CloudBrowser, AStartedSessionStreamsPicturesTakesThePersonsClicksAndStops) {
  Fixture f;
  json before = f.live();
  EXPECT_EQ(before["running"], false);
  EXPECT_EQ(before["ended"], false);
  ASSERT_EQ(f.post("/start"), 200);
  EXPECT_EQ(f.session()["status"], "started");
  json messages = f.c.get("/v1/conversations/" + f.chat + "/messages").json_body();
  // Calling back() on an empty array is undefined, so the test must stop here if there are no
  // messages.
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.back()["cards"][0]["status"], "started") << "the chat's card reads started after a reload";

  // Declarators in one declaration are evaluated left to right, so first really is the earlier
  // poll.
  json first = f.live(), second = f.live();
  EXPECT_EQ(first["running"], true);
  EXPECT_GT(second["seq"].get<int>(), first["seq"].get<int>());
  EXPECT_TRUE(is_png(first));
  EXPECT_FALSE(second.contains("jpeg")) << "an unchanged picture is not sent again";

  // The click itself is well formed and inside its 200 by 125 picture, so the 409 comes from the
  // person not having control yet.
  EXPECT_EQ(f.post("/input", {{"t", "click"}, {"x", 10}, {"y", 10}, {"w", 200}, {"h", 125}, {"button", "left"}}), 409);
  ASSERT_EQ(f.post("/takeover"), 200);
  json mine = f.live();
  EXPECT_EQ(mine["person"], true);
  // No reason is given when the person takes over unasked; the approvals test seeds one and sees
  // it here.
  EXPECT_FALSE(mine.contains("reason"));
  // Kept in a variable so the same JSON can be compared with what the session recorded.
  json click = {{"t", "click"}, {"x", 100}, {"y", 50}, {"w", 200}, {"h", 125}, {"button", "left"}};
  ASSERT_EQ(f.post("/input", click), 200);
  ASSERT_EQ(f.post("/input", {{"t", "type"}, {"text", "two people"}}), 200);
  json after = f.live();
  EXPECT_TRUE(is_png(after)) << "input changes the picture";
  // Index 0 holds this click, at x 100, and not the earlier one at x 10, which shows that refused
  // input is not recorded.
  EXPECT_EQ(f.session()["inputs"][0], click);
  ASSERT_EQ(f.post("/handback"), 200);
  // After handing back, the person key is absent, not false, so the check is on its presence.
  EXPECT_FALSE(f.live().contains("person"));

  ASSERT_EQ(f.post("/stop"), 200);
  json ended = f.live();
  EXPECT_EQ(ended["ended"], true);
  EXPECT_EQ(ended["running"], false);
  // A known action on an ended session conflicts with its state (409), while an unknown action
  // name is not found (404).
  EXPECT_EQ(f.post("/takeover"), 409);
  EXPECT_EQ(f.post("/fly"), 404);

  // Sent directly instead of through post(), which returns the status alone, because the new
  // task's id is in the body. The reopened session is running without a separate start call.
  Response reopened = f.c.send("POST", f.path("/reopen"), json::object());
  ASSERT_EQ(reopened.status, 200);
  std::string fresh = reopened.json_body()["task_id"];
  EXPECT_NE(fresh, f.task);
  EXPECT_EQ(f.c.get("/v1/cloudbrowser/" + fresh + "/live").json_body()["running"], true);
}

TEST(CloudBrowser, InputAndViewportReportsOutsideTheirRangesAreRefused) {
  Fixture f;
  ASSERT_EQ(f.post("/start"), 200);
  ASSERT_EQ(f.post("/takeover"), 200);
  // Limits are tried on both sides where possible: scrolling by 3000 passes and 3001 fails, and
  // 300 typed characters pass while 301 fail. The refused left click has x 201 in a picture 200
  // wide. Start and takeover must come first, or even the valid rows would be refused.
  const std::pair<json, int> inputs[] = {
      {{{"t", "click"}, {"x", 5}, {"y", 5}, {"w", 200}, {"h", 125}, {"button", "right"}}, 200},
      {{{"t", "click"}, {"x", 201}, {"y", 5}, {"w", 200}, {"h", 125}, {"button", "left"}}, 422},
      {{{"t", "dblclick"}, {"x", 5}, {"y", 5}, {"w", 200}, {"h", 125}, {"button", "middle"}}, 422},
      {{{"t", "scroll"}, {"dy", 3000}, {"dx", -3000}}, 200},
      {{{"t", "scroll"}, {"dy", 3001}}, 422},
      {{{"t", "key"}, {"key", "PageDown"}}, 200},
      {{{"t", "key"}, {"key", "F5"}}, 422},
      {{{"t", "type"}, {"text", std::string(300, 'a')}}, 200},
      {{{"t", "type"}, {"text", std::string(301, 'a')}}, 422},
      {{{"t", "paste"}, {"text", std::string(5001, 'a')}}, 422},
      {{{"t", "wave"}}, 422},
  };
  // The body is cut to 80 characters so that a failing row with thousands of letters stays
  // readable.
  for (const auto& [body, status] : inputs) EXPECT_EQ(f.post("/input", body), status) << body.dump().substr(0, 80);
  // The 1.333 row is not about range, since it lies between the accepted 1 and 2.75. The other
  // refused rows go past a limit, such as width 1601 after 1600 was accepted.
  const std::pair<json, int> views[] = {
      {{{"width", 1600}, {"height", 900}, {"dpr", 1}}, 200},
      {{{"width", 320}, {"height", 200}, {"dpr", 2.75}}, 200},
      {{{"width", 1601}, {"height", 900}, {"dpr", 1}}, 422},
      {{{"width", 800}, {"height", 199}, {"dpr", 1}}, 422},
      {{{"width", 800}, {"height", 600}, {"dpr", 3.5}}, 422},
      {{{"width", 800}, {"height", 600}, {"dpr", 1.333}}, 422},
  };
  for (const auto& [body, status] : views) EXPECT_EQ(f.post("/view", body), status) << body.dump();
  // Two of the six reports were accepted, so refused ones leave no trace in the session.
  EXPECT_EQ(f.session()["views"].size(), 2u);
}

TEST(CloudBrowser, ApprovalsAreAnsweredOnceAndAFinishedTaskLingersOrEnds) {
  // Frames are counted in polls of the live state. With two frames, the first poll brings the
  // approval and the request for the person, and the second finds the task finished and lingering.
  Fixture f(json{{"frames", 2}, {"linger_s", 30}, {"approval_at", 1}, {"person_at", 1}, {"reason", "Sign in to the shop."}});
  ASSERT_EQ(f.post("/start"), 200);
  json asking = f.live();
  EXPECT_EQ(asking["person"], true);
  EXPECT_EQ(asking["reason"], "Sign in to the shop.");
  json approvals = f.c.get(f.path("/approvals")).json_body()["approvals"];
  ASSERT_EQ(approvals.size(), 1u);
  std::string a = f.path("/approvals/" + approvals[0]["id"].get<std::string>());
  // An unknown answer does not use up the approval, because approving it straight afterwards still
  // works.
  EXPECT_EQ(f.c.send("POST", a + "/maybe", json::object()).status, 422);
  EXPECT_EQ(f.c.send("POST", a + "/approve", json::object()).status, 200);
  // The second answer is refused and the first one stands, as the status read next confirms.
  EXPECT_EQ(f.c.send("POST", a + "/decline", json::object()).status, 409);
  EXPECT_EQ(f.c.get(f.path("/approvals")).json_body()["approvals"][0]["status"], "approved");

  json lingering = f.live();
  EXPECT_EQ(lingering["lingering"], true);
  // A lingering session still counts as running, so a caller must look at both fields to tell them
  // apart.
  EXPECT_EQ(lingering["running"], true);
  EXPECT_GT(lingering["linger_left"].get<int>(), 0);

  // One frame and no linger time: the first poll already reports the end.
  Fixture quick(json{{"frames", 1}, {"linger_s", 0}});
  ASSERT_EQ(quick.post("/start"), 200);
  EXPECT_EQ(quick.live()["ended"], true);
}

TEST(CloudBrowser, WhereWebTasksRunNeedsTheCloudAccountForCloudAndChrome) {
  OneAccount a;
  // The whole object is compared, so an added field would fail this too.
  EXPECT_EQ(a.c.get("/v1/cloudbrowser/where").json_body(), (json{{"where", "mac"}, {"signed_in", true}}));
  EXPECT_EQ(a.c.send("PUT", "/v1/cloudbrowser/where", {{"where", "cloud"}}).json_body()["where"], "cloud");
  EXPECT_EQ(a.c.send("PUT", "/v1/cloudbrowser/where", {{"where", "moon"}}).status, 422);
  ASSERT_EQ(a.control("/__control/cloud-browser", {{"signed_in", false}}).status, 200);
  // The value is known, unlike "moon" with its 422, but without the cloud account it gets a 409.
  EXPECT_EQ(a.c.send("PUT", "/v1/cloudbrowser/where", {{"where", "chrome"}}).status, 409);
  // "cloud" was chosen above, yet the answer goes back to "mac" once the account is signed out.
  EXPECT_EQ(a.c.get("/v1/cloudbrowser/where").json_body(), (json{{"where", "mac"}, {"signed_in", false}}));
}

TEST(LocalBrowser, TheChatsBrowserIsTakenOverStoppedAndClearedAndKeepsBlockedSites) {
  OneAccount a;
  std::string chat = a.new_chat();
  std::string live = "/v1/browser/live?conversation_id=" + chat;
  EXPECT_EQ(a.c.get(live).json_body(), (json{{"active", false}}));
  // Without an active browser in the chat there is nothing to take over.
  EXPECT_EQ(a.c.send("POST", "/v1/browser/takeover", {{"conversation_id", chat}}).status, 409);
  ASSERT_EQ(a.control("/__control/local-browser", {{"conversation_id", chat}, {"active", true}, {"url", "https://a.example/"}}).status, 200);
  json state = a.c.get(live).json_body();
  EXPECT_EQ(state["url"], "https://a.example/");
  EXPECT_EQ(state["frame"].get<std::string>().rfind("data:image/png;base64,", 0), 0u);
  ASSERT_EQ(a.c.send("POST", "/v1/browser/takeover", {{"conversation_id", chat}}).status, 200);
  EXPECT_EQ(a.c.get(live).json_body()["taken_over"], true);
  ASSERT_EQ(a.c.send("POST", "/v1/browser/stop", {{"conversation_id", chat}}).status, 200);
  json stopped = a.c.get(live).json_body();
  EXPECT_EQ(stopped["stopped"], true);
  // Stopping also ends the takeover, with no separate handback.
  EXPECT_EQ(stopped["taken_over"], false);

  // Entries are trimmed and blank ones dropped, so three strings go in and two come out, in the
  // same order.
  Response saved = a.c.send("PUT", "/v1/browser/settings", {{"blocked_sites", {" bank.example ", "", "shop.example"}}});
  EXPECT_EQ(saved.json_body()["blocked_sites"], (json{"bank.example", "shop.example"}));
  EXPECT_EQ(a.c.get("/v1/browser/settings").json_body()["blocked_sites"], (json{"bank.example", "shop.example"}));
  // The braces make a one-element array holding a number, which is refused because of its entry
  // and not for being no list.
  EXPECT_EQ(a.c.send("PUT", "/v1/browser/settings", {{"blocked_sites", {1}}}).status, 422);

  ASSERT_EQ(a.c.send("POST", "/v1/browser/clear", json::object()).status, 200);
  // Clearing removes the stopped state as well, so the chat reads exactly as it did before any
  // browser was active.
  EXPECT_EQ(a.c.get(live).json_body(), (json{{"active", false}}));
}
