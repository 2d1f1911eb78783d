// Picture and video jobs on the stand-in: a started picture job leaves its result with real PNG
// files in the chat, a cloud video moves queued -> making -> saving -> done with its clip kept
// before it reads done, and a stop is honoured only while the job is queued.
#include <gtest/gtest.h>

#include "harness.hpp"

using namespace korvi_test;

namespace {

struct StudioJobs : ::testing::Test, OneAccount {
  // Set by message_with() and read by messages(), so a chat must be seeded first. Seeding another
  // chat points it at the new one.
  std::string conv;
  // A chat whose one message holds the card; that message's id.
  std::string message_with(const json& card, const std::string& title) {
    // One chat, one assistant message and one card, which is why the start calls below use card
    // index 0.
    control("/__control/seed", {{"conversations", json::array({{{"title", title},
                                                                {"messages", json::array({{{"role", "assistant"},
                                                                                           {"content", "Shall I?"},
                                                                                           {"cards", json::array({card})}}})}}})}});
    // The new chat is found by its title, so each title must be used once per test. With two
    // alike, the last one listed would win.
    for (auto& chat : c.get("/v1/conversations").json_body())
      if (chat.value("title", "") == title) conv = chat["id"];
    return c.get("/v1/conversations/" + conv + "/messages").json_body()[0]["id"];
  }
  json messages() { return c.get("/v1/conversations/" + conv + "/messages").json_body(); }
  std::string start_cloud_video(const std::string& title) {
    std::string msg = message_with({{"type", "video_estimate"}, {"source", "cloud"}, {"title", title}, {"seconds", 5}, {"status", "waiting"}}, title);
    // The video call names the card's position "index", while the picture call below names it
    // "card_index".
    Response r = c.send("POST", "/v1/videos/start", {{"message_id", msg}, {"index", 0}});
    EXPECT_EQ(r.status, 200) << r.body;
    return r.json_body().value("task_id", "");
  }
  // Reading the stage also moves the job on: in the test below four reads in a row give four
  // different stages. An extra read would shift what the next check sees.
  std::string stage(const std::string& job) { return c.get("/v1/videos/" + job + "/stage").json_body().value("stage", ""); }
};

}  // namespace

TEST_F(StudioJobs, AStartedPictureJobLeavesItsPicturesInTheChat) {
  std::string msg = message_with({{"type", "image_estimate"}, {"title", "Lighthouse"}, {"count", 2}, {"size", "512"}, {"status", "waiting"}}, "Pictures");
  EXPECT_EQ(c.send("POST", "/v1/images/start", {{"message_id", msg}, {"card_index", 0}}).status, 200);
  EXPECT_EQ(c.send("POST", "/v1/images/start", {{"message_id", msg}, {"card_index", 0}}).status, 409) << "a job starts once";
  // Two messages are expected: the seeded one, whose card now reads started, and a new one that
  // carries the result.
  json all = messages();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0]["cards"][0]["status"], "started");
  // The result is the second card of the new message, at index 1.
  const json& result = all[1]["cards"][1];
  ASSERT_EQ(result.value("type", ""), "image_result");
  ASSERT_EQ(result["images"].size(), 2u);
  Response png = c.get("/uploads/" + result["images"][0].value("storage_key", ""));
  EXPECT_EQ(png.status, 200);
  EXPECT_EQ(png.body.substr(1, 3), "PNG");
}

TEST_F(StudioJobs, ACloudVideoGoesThroughItsStagesAndStopsOnlyWhileQueued) {
  std::string job = start_cloud_video("Waves");
  std::vector<std::string> seen;
  // Exactly four reads walk the job from queued to done.
  for (int i = 0; i < 4; ++i) seen.push_back(stage(job));
  EXPECT_EQ(seen, (std::vector<std::string>{"queued", "making", "saving", "done"}));
  // This must come before the second video is started, since that changes conv to the "Rain" chat.
  EXPECT_EQ(messages().back()["cards"][0].value("type", ""), "video_result");
  // The default is the opposite of the expected value, so a reply without the field fails the
  // check. The queued case below defaults to false for the same reason.
  EXPECT_EQ(c.send("POST", "/v1/videos/" + job + "/cancel", json::object()).json_body().value("stopped", true), false);

  std::string queued = start_cloud_video("Rain");
  // This single read leaves the job where a stop is still honoured; the cancel right after it
  // succeeds.
  EXPECT_EQ(stage(queued), "queued");
  EXPECT_EQ(c.send("POST", "/v1/videos/" + queued + "/cancel", json::object()).json_body().value("stopped", false), true);
  EXPECT_EQ(stage(queued), "cancelled");
}
