// The films studio on the stand-in: a film works for a few reads and then moves on stage by stage,
// refuses steps out of turn with its {detail, kind} envelope, serves what it made as real media,
// and a stop leaves the film stopped.
#include <gtest/gtest.h>

#include "harness.hpp"

using namespace korvi_test;

namespace {

// GoogleTest builds a new fixture for each test, so every film starts from its own account. Tests
// call start(), then settled() after each step that sets the film working, because a film that is
// still working refuses steps.
struct Films : ::testing::Test, OneAccount {
  // A refused step still answers HTTP 200 here. Its real outcome is the envelope's status field,
  // so the tests look for 409, 422 and 404 there. A GET ignores body.
  json call(const std::string& method, const std::string& sub, const json& body = json::object()) {
    Response r = method == "GET" ? c.get("/v1/cloud-films" + sub) : c.send(method, "/v1/cloud-films" + sub, body);
    EXPECT_EQ(r.status, 200) << r.body;
    return r.json_body();
  }
  // Reads the film until Korvi is done with the step under way.
  json settled(const std::string& id) {
    json env;
    // There is no delay between reads: the number of reads is what counts, not the time. A reply
    // without a working field counts as finished.
    for (int i = 0; i < 10; ++i) {
      env = call("GET", "/" + id);
      if (!env["data"].value("working", false)) return env["data"];
    }
    // ADD_FAILURE marks the test failed but does not leave it, so the caller still gets the last
    // data read.
    ADD_FAILURE() << "still working: " << env.dump();
    return env["data"];
  }
  std::string start() {
    // Two polls stay well under the ten reads that settled() allows.
    c.send("PUT", "/__control/films", {{"email", email}, {"polls", 2}});
    json env = call("POST", "", {{"brief", "A keeper waits out a storm"}, {"seconds", 30}, {"aspect_ratio", "16:9"}});
    // These checks are EXPECT because GoogleTest's ASSERT macros return void and cannot be used in
    // a function that returns a string.
    EXPECT_EQ(env.value("status", 0), 200);
    EXPECT_TRUE(env["data"].value("working", false));
    return env["data"].value("id", "");
  }
};

}  // namespace

TEST_F(Films, AFilmMovesStageByStageOnlyWhenApproved) {
  std::string id = start();
  json film = settled(id);
  EXPECT_EQ(film.value("stage", ""), "plan");
  ASSERT_EQ(film["shots"].size(), 3u);

  // The film is still at plan, so approving characters is out of turn. The plan approval that
  // follows still works, which shows the refusal left the film where it was.
  json early = call("POST", "/" + id + "/approve", {{"stage", "characters"}});
  EXPECT_EQ(early.value("status", 0), 409);
  EXPECT_EQ(early["data"].value("kind", ""), "not_ready");

  call("POST", "/" + id + "/approve", {{"stage", "plan"}});
  film = settled(id);
  EXPECT_EQ(film.value("stage", ""), "look");
  // Choosing a look needs no settled(): the reply itself already shows the film at characters.
  film = call("POST", "/" + id + "/look", {{"key", film["looks"][0]["key"]}})["data"];
  EXPECT_EQ(film.value("stage", ""), "characters");

  std::string who = film["characters"][0].value("id", "");
  json refused = call("POST", "/" + id + "/approve", {{"stage", "characters"}});
  EXPECT_EQ(refused["data"].value("detail", ""), "Every character must be locked first.");
  call("POST", "/" + id + "/characters/" + who + "/options", {{"count", 3}});
  film = settled(id);
  json option = film["characters"][0]["options"][0];
  std::string url = option.value("image_url", "");
  // rfind with position 0 can match only at the very start, so this is a prefix test.
  ASSERT_EQ(url.rfind("/v1/files/", 0), 0u) << url;
  Response png = c.get("/v1/cloud-films-file/" + option.value("file_id", "") + "/image");
  EXPECT_EQ(png.status, 200);
  // A PNG file opens with one non-text byte followed by the letters PNG, hence the offset of 1.
  EXPECT_EQ(png.body.substr(1, 3), "PNG");
  // Picking an option is what locks the character: the approval refused above now passes and moves
  // the film to locations.
  call("POST", "/" + id + "/elements/" + who + "/pick", {{"file_id", option["file_id"]}});
  EXPECT_EQ(call("POST", "/" + id + "/approve", {{"stage", "characters"}})["data"].value("stage", ""), "locations");
}

TEST_F(Films, AStoppedFilmStopsWorkingAndABusyFilmRefusesSteps) {
  std::string id = start();
  // settled() is left out on purpose, so the film is still working when the edit arrives.
  json busy = call("PATCH", "/" + id, {{"title", "Storm"}});
  EXPECT_EQ(busy["data"].value("kind", ""), "busy");
  EXPECT_EQ(call("POST", "/" + id + "/stop")["data"].value("status", ""), "stopping");
  // The stop reply says only "stopping"; the film has to be read until it is no longer working
  // before its problem text can be checked.
  json film = settled(id);
  EXPECT_EQ(film.value("problem", "").rfind("Stopped", 0), 0u) << film.dump();

  // The refusal set here hits the next step only: the edit gets the 422, and the delete after it
  // goes through.
  c.send("PUT", "/__control/films", {{"email", email}, {"fail_next", {{"status", 422}, {"kind", "film_not_allowed"}}}});
  json refused = call("PATCH", "/" + id, {{"title", "Storm"}});
  EXPECT_EQ(refused.value("status", 0), 422);
  EXPECT_EQ(refused["data"].value("kind", ""), "film_not_allowed");
  EXPECT_EQ(call("DELETE", "/" + id)["data"].value("deleted", false), true);
  EXPECT_EQ(call("GET", "/" + id).value("status", 0), 404);
}

TEST_F(Films, ThePlanFollowsTheIdeaTypedAndSaysTheScriptIsASample) {
  c.send("PUT", "/__control/films", {{"email", email}, {"polls", 2}});
  json env = call("POST", "", {{"brief", "A fox learns to fish in winter"}, {"seconds", 30}, {"aspect_ratio", "16:9"}});
  ASSERT_EQ(env.value("status", 0), 200) << env;
  json film = settled(env["data"].value("id", ""));
  EXPECT_EQ(film["logline"], "A fox learns to fish in winter");
  std::string script = film.value("script", "");
  EXPECT_NE(script.find("A fox learns to fish in winter"), std::string::npos) << script;
  EXPECT_NE(script.find("A sample script"), std::string::npos) << script;
  // The script must come from the brief typed, so text from a fixed lighthouse story would be
  // wrong here.
  EXPECT_EQ(script.find("LIGHTHOUSE"), std::string::npos) << script;
  EXPECT_EQ(film["shots"][0]["action"], "Opening: A fox learns to fish in winter");
}
