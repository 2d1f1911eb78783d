// Coding sessions on the stand-in: Start runs the scripted session to its end record with a preview
// page served here, hosting names are checked and published, and a push raises an approval.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "harness.hpp"

using namespace korvi_test;

namespace {

// Runs scripted coding sessions over HTTP and checks their events, preview, hosting and push
// approvals. Each test starts a run from a proposal card seeded in the chat, then polls the task's
// events until a given type appears before asserting on the result. The outcome passed at the
// start decides how the run ends. Hosting and push checks wait for the end record first.
struct Coding : ::testing::Test, OneAccount {
  std::string chat = new_chat();

  // Puts a proposal in the chat and starts it; the task id.
  std::string start(const std::string& outcome) {
    // The control call returns the seeded message, whose id and first card (index 0) identify the
    // proposal to start.
    json msg = control("/__control/coding", {{"conversation_id", chat}, {"outcome", outcome}, {"tick_ms", 5}}).json_body()["message"];
    Response r = c.send("POST", "/v1/coding/start", {{"message_id", msg["id"]}, {"card_index", 0}, {"budget_usd", 3}});
    EXPECT_EQ(r.status, 200) << r.body;
    std::string id = r.json_body().value("task_id", "");
    // Sending the identical request again must give back the same task id, so a double press does
    // not begin a second run.
    Response again = c.send("POST", "/v1/coding/start", {{"message_id", msg["id"]}, {"card_index", 0}, {"budget_usd", 3}});
    EXPECT_EQ(again.json_body().value("task_id", ""), id) << "a second Start follows the same run";
    return id;
  }
  json events_until(const std::string& task, const std::string& type) {
    json events;
    // Up to 1500 tries with 10 ms pauses give about 15 seconds plus request time. On timeout the
    // failure is recorded but the last list is still returned, so callers must cope with the event
    // being absent.
    for (int i = 0; i < 1500; ++i) {
      events = c.get("/v1/tasks/" + task + "/events").json_body();
      for (const auto& e : events)
        if (e.value("event_type", "") == type) return events;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ADD_FAILURE() << "no " << type << " in " << events.dump();
    return events;
  }
};

// The pointer refers into the caller's array, so that array must outlive it and stay unchanged;
// passing a temporary would leave it dangling. Without a match the result is nullptr.
const json* find_event(const json& events, const std::string& type) {
  for (const auto& e : events)
    if (e.value("event_type", "") == type) return &e;
  return nullptr;
}

}  // namespace

TEST_F(Coding, AFinishedRunEndsWithItsZipAndAPreviewServedHere) {
  std::string task = start("finished");
  json events = events_until(task, "coding.done");
  const json* done = find_event(events, "coding.done");
  ASSERT_NE(done, nullptr);
  const json& end = (*done)["payload"];
  EXPECT_EQ(end.value("stop_reason", ""), "finished");
  EXPECT_FALSE(end.value("project_id", "").empty());
  // The fallback is true, so a missing field fails instead of passing as false.
  EXPECT_EQ(end.value("private", true), false);
  Response zip = c.send("POST", "/v1/viewer/artifact/" + end.value("zip_artifact_id", "") + "/save", json::object());
  EXPECT_EQ(zip.status, 200) << zip.body;

  std::string url = end.value("preview_url", "");
  // The request helper takes a port and a path, so the host part is cut off. If "/v1/" were
  // absent, substr would throw.
  std::string path = url.substr(url.find("/v1/"));
  Response page = request(server.port(), {"GET", path, {}, ""});
  EXPECT_EQ(page.status, 200);
  EXPECT_NE(page.body.find("Fresh bread daily"), std::string::npos);

  // The second edit of a file carries the earlier text the page compares against.
  int edits = 0;
  // Each comparison adds 0 or 1, which counts the edit events.
  for (const auto& e : events) edits += e.value("event_type", "") == "coding.file_edit";
  EXPECT_EQ(edits, 3);
}

TEST_F(Coding, AFailedRunEndsAsAFailedTaskWithoutAnEndRecord) {
  std::string task = start("failed");
  json events = events_until(task, "task.failed");
  // The list was fetched once the failure event was in it, so this covers the events up to that
  // point.
  EXPECT_EQ(find_event(events, "coding.done"), nullptr);
}

TEST_F(Coding, SiteNamesAreCheckedAndAPublishedSiteStaysLive) {
  std::string task = start("finished");
  events_until(task, "coding.done");
  struct Case {
    const char* name;
    bool ok;
  };
  // The fallback is the opposite of the expected value, so an answer without "ok" fails for good
  // and bad names alike.
  for (const Case& k : {Case{"bakery", false}, Case{"a--b", false}, Case{"ab", false}, Case{"my-bakery", true}})
    EXPECT_EQ(c.get(std::string("/v1/hosting/sites/check-name?name=") + k.name).json_body().value("ok", !k.ok), k.ok) << k.name;

  EXPECT_TRUE(c.get("/v1/coding/" + task + "/hosting").json_body()["site"].is_null());
  // The name refused by the check is refused at publishing too, and the failed try does not stop
  // the same task from publishing under another name.
  EXPECT_EQ(c.send("POST", "/v1/coding/" + task + "/hosting/publish", {{"name", "bakery"}}).status, 409);
  Response published = c.send("POST", "/v1/coding/" + task + "/hosting/publish", {{"name", "my-bakery"}});
  ASSERT_EQ(published.status, 200) << published.body;
  EXPECT_EQ(published.json_body().value("address", ""), "https://my-bakery.korvi.site");
  EXPECT_EQ(c.get("/v1/coding/" + task + "/hosting").json_body()["site"].value("address", ""), "https://my-bakery.korvi.site");
}

TEST_F(Coding, PushingAsksForAnApprovalAndAPrivateRunHasNothingToPush) {
  std::string task = start("finished");
  events_until(task, "coding.done");
  EXPECT_EQ(c.send("POST", "/v1/coding/" + task + "/github", json::object()).status, 200);
  json approvals = c.get("/v1/dashboard").json_body()["pending_approvals"];
  // The size must be asserted before index 0 is read below.
  ASSERT_EQ(approvals.size(), 1u);
  EXPECT_EQ(approvals[0].value("task_id", ""), task);

  std::string hidden = start("private");
  events_until(hidden, "coding.done");
  // The private run also reaches its end record, so the 409 is not about it being unfinished.
  EXPECT_EQ(c.send("POST", "/v1/coding/" + hidden + "/github", json::object()).status, 409);
}
