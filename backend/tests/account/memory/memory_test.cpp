// Undo on a reply's "Saved to memory" note forgets the fact and marks it on the note.
#include <gtest/gtest.h>

#include "harness.hpp"

using namespace korvi_test;

// Ann gets a chat whose note lists two saved facts, and Bob is a second account on the same
// server. Each step posts one undo, then both facts' marks are read back from the note, so a step
// that touches the wrong fact is caught too.
TEST(Memory, UndoForgetsEachSavedFactOnce) {
  TempDir dir;
  TestServer server(TestServer::options(dir.path()));
  Client c = sign_in(server.port(), "ann@korvi.test");
  Client other = sign_in(server.port(), "bob@korvi.test");
  std::string conv = c.send("POST", "/v1/conversations", json::object()).json_body()["id"];
  Response made = request(
      server.port(),
      {"POST",
       "/__control/memories",
       {},
       json{{"email", "ann@korvi.test"}, {"conversation_id", conv}, {"contents", {"Likes tea", "Lives in Oslo"}}}
           .dump()});
  ASSERT_EQ(made.status, 200) << made.body;
  std::string message = made.json_body()["message_id"];
  std::string tea = made.json_body()["memories"][0]["id"], oslo = made.json_body()["memories"][1]["id"];
  // Always reads through Ann's session, even after a step sent by Bob, because the note is in her
  // chat.
  auto undone = [&](const std::string& id) {
    for (const auto& m : c.get("/v1/conversations/" + conv + "/messages").json_body())
      if (m["id"] == message)
        for (const auto& fact : m["cards"][0]["memories"])
          if (fact["id"] == id) return fact["undone"].get<bool>();
    // Several steps expect false, so a missing note or fact has to fail by itself and not pass as
    // "not undone".
    ADD_FAILURE() << "no note lists " << id;
    return false;
  };

  struct Step {
    const char* what;
    const Client* who;
    std::string path;
    int status;
    bool tea_undone, oslo_undone;
  } steps[] = {
      {"a malformed message id", &c, "/v1/memories/" + tea + "/undo?message_id=a.b", 422, false, false},
      {"someone else's fact", &other, "/v1/memories/" + tea + "/undo?message_id=" + message, 404, false, false},
      {"undo one fact", &c, "/v1/memories/" + tea + "/undo?message_id=" + message, 200, true, false},
      {"undo it again", &c, "/v1/memories/" + tea + "/undo?message_id=" + message, 404, true, false},
      // Forgotten without naming the note, the fact still shows there until Undo is pressed on it.
      {"forget without the note", &c, "/v1/memories/" + oslo + "/undo", 200, true, false},
      {"undo on the note afterwards", &c, "/v1/memories/" + oslo + "/undo?message_id=" + message, 200, true, true},
  };
  // The steps share their state and must run in this order. Tea is undone once with 200, and the
  // repeat gives 404 with the mark kept. Oslo is forgotten without a message id, which leaves its
  // mark false until the last step names the note.
  for (const auto& s : steps) {
    SCOPED_TRACE(s.what);
    Response r = s.who->send_raw("POST", s.path, "");
    EXPECT_EQ(r.status, s.status) << r.body;
    EXPECT_EQ(undone(tea), s.tea_undone);
    EXPECT_EQ(undone(oslo), s.oslo_undone);
  }
}
