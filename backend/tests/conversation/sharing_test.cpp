// Share links (check, create, update, stop, the page and its expiry), importing a shared chat,
// branches, ratings and the named cloud models, as the page calls them.
#include <gtest/gtest.h>

#include "harness.hpp"

using namespace korvi_test;

namespace {

// Seeds a chat for a user and takes it through sharing, import, branching and rating over HTTP,
// along with the cloud model list and the files a message carries. Message ids are read back after
// seeding, because share and branch requests name messages by id. A share link is followed by its
// token, the last part of its URL, which opens the public page and lets another account import the
// chat. Each test has its own directory and server, and tests that need several accounts give each
// its own address.
struct Seeded {
  Client client;
  std::string conversation;
  json messages;
};

// A signed-in user with one chat holding the given [role, content] messages.
Seeded seed_chat(unsigned port, const std::string& email,
                 const std::vector<std::pair<std::string, std::string>>& msgs) {
  // The messages are sent in the given order, so tests can refer to them by position afterwards.
  json list = json::array();
  for (auto& [role, content] : msgs) list.push_back({{"role", role}, {"content", content}});
  auto r = request(
      port,
      {"POST",
       "/__control/seed",
       {},
       json{{"email", email}, {"conversations", json::array({{{"title", "Trip plans"}, {"messages", list}}})}}.dump()});
  Client c{port, r.json_body().value("token", "")};
  std::string conv = r.json_body()["conversation_ids"][0];
  // The seeding response gives only conversation ids, so the messages are fetched to learn theirs.
  return {c, conv, c.get("/v1/conversations/" + conv + "/messages").json_body()};
}

// Selects the whole chat for sharing; tests that share only a part build their own array.
json ids_of(const json& messages) {
  json out = json::array();
  for (const auto& m : messages) out.push_back(m["id"]);
  return out;
}

// Takes what follows the last slash. Without a slash, rfind gives npos, npos + 1 wraps to 0 and
// the whole string comes back.
std::string token_of(const std::string& url) { return url.substr(url.rfind('/') + 1); }

class Sharing : public ::testing::Test {
 protected:
  TempDir dir;
  TestServer server{TestServer::options(dir.path())};
};

}  // namespace

TEST_F(Sharing, CheckFlagsPersonalDetailsAndCreateNeedsConfirmation) {
  auto s =
      seed_chat(server.port(), "a@korvi.test",
                {{"user", "Plan a trip to Lisbon"}, {"assistant", "Sure."}, {"user", "Mail me at ana@example.com"}});
  json check =
      s.client.send("POST", "/v1/conversations/" + s.conversation + "/share-chat-check", json::object()).json_body();
  EXPECT_FALSE(check["private"]);
  // Findings alone don't rule out a link; they only make the create request ask for confirmation.
  EXPECT_TRUE(check["can_link"]);
  ASSERT_EQ(check["messages"].size(), 3u);
  EXPECT_TRUE(check["messages"][0]["findings"].empty());
  EXPECT_EQ(check["messages"][2]["findings"][0], (json{{"text", "ana@example.com"}, {"kind", "email address"}}));

  std::string path = "/v1/conversations/" + s.conversation + "/share-chat";
  // Includes the message with the e-mail address and is not confirmed, so creating the link
  // answers 409.
  json all = {{"message_ids", ids_of(s.messages)}, {"expires_days", nullptr}, {"confirmed", false}};
  EXPECT_EQ(s.client.send("POST", path, all).status, 409);
  // Leaves out the third message, so no confirmation is needed even though the chat contains a
  // detail. It also leaves out expires_days, which gives a link without an expiry, just as null
  // does.
  json clean = {{"message_ids", json::array({s.messages[0]["id"], s.messages[1]["id"]})}, {"confirmed", false}};
  auto made = s.client.send("POST", path, clean);
  ASSERT_EQ(made.status, 201) << made.body;
  EXPECT_EQ(made.json_body()["messages"], 2);
  EXPECT_TRUE(made.json_body()["expires_at"].is_null());
  // The same request that was refused above now passes; only the confirmation has changed.
  all["confirmed"] = true;
  EXPECT_EQ(s.client.send("POST", path, all).status, 201);
}

TEST_F(Sharing, CreateRejectsBadRequests) {
  auto s = seed_chat(server.port(), "b@korvi.test", {{"user", "Hi"}, {"assistant", "Hello"}});
  std::string path = "/v1/conversations/" + s.conversation + "/share-chat";
  // An empty selection, an unsupported period and a number sent as text are all 422. A well-formed
  // message id that is not in the chat is 400, while "../x" fails on its form and is 422.
  struct Case {
    json body;
    int status;
  } cases[] = {
      {{{"message_ids", json::array()}}, 422},
      {{{"message_ids", ids_of(s.messages)}, {"expires_days", 14}}, 422},
      {{{"message_ids", ids_of(s.messages)}, {"expires_days", "7"}}, 422},
      {{{"message_ids", json::array({"msg_not_here"})}}, 400},
      {{{"message_ids", json::array({"../x"})}}, 422},
  };
  // None of the bodies sets "confirmed", and the seeded messages hold no personal details, so the
  // refusals come from the fields under test.
  for (const auto& c : cases) EXPECT_EQ(s.client.send("POST", path, c.body).status, c.status) << c.body.dump();
  auto priv = s.client.send("POST", "/v1/conversations", {{"title", "Secret"}, {"private", true}}).json_body();
  json check =
      s.client.send("POST", "/v1/conversations/" + priv["id"].get<std::string>() + "/share-chat-check", json::object())
          .json_body();
  // The check on a private chat still answers normally; it reports that no link can be made
  // instead of failing.
  EXPECT_TRUE(check["private"]);
  EXPECT_FALSE(check["can_link"]);
}

TEST_F(Sharing, PageShowsTheSnapshotCountsViewsAndOffersTheImportLink) {
  auto s =
      seed_chat(server.port(), "c@korvi.test", {{"user", "What is <b>bold</b>?"}, {"assistant", "A weight of type."}});
  json made = s.client
                  .send("POST", "/v1/conversations/" + s.conversation + "/share-chat",
                        {{"message_ids", ids_of(s.messages)}, {"expires_days", 7}})
                  .json_body();
  std::string token = token_of(made["url"]);
  EXPECT_FALSE(made["expires_at"].is_null());
  // Fetched without an Authorization header: the token in the address is enough to read the page.
  auto page = request(server.port(), {"GET", "/shared/" + token});
  EXPECT_EQ(page.status, 200);
  // Message text has to be escaped, or markup typed in a chat would become part of the page.
  EXPECT_NE(page.body.find("What is &lt;b&gt;bold&lt;/b&gt;?"), std::string::npos);
  EXPECT_NE(page.body.find("korvi://import?token=" + token), std::string::npos);
  // The policy starts from nothing allowed, so the browser loads only what the page's other
  // directives permit.
  EXPECT_NE(page.headers["content-security-policy"].find("default-src 'none'"), std::string::npos);
  json links = s.client.get("/v1/shares").json_body()["chats"];
  ASSERT_EQ(links.size(), 1u);
  // The page was opened once above; the owner listing the links adds no view.
  EXPECT_EQ(links[0]["views"], 1);
  EXPECT_EQ(links[0]["messages"], 2);
  EXPECT_EQ(request(server.port(), {"GET", "/shared/nosuchtoken123"}).status, 404);
}

TEST_F(Sharing, UpdateAddsNewMessagesAndAsksWhenTheyHaveDetails) {
  auto s = seed_chat(server.port(), "d@korvi.test", {{"user", "One"}, {"assistant", "Two"}});
  auto conv_path = "/v1/conversations/" + s.conversation;
  s.client.send("POST", conv_path + "/share-chat", {{"message_ids", ids_of(s.messages)}});
  // The share's own id, used to update and stop it, comes from the owner's list; the token from
  // the URL is for readers.
  std::string id = s.client.get("/v1/shares").json_body()["chats"][0]["id"];
  json none = s.client.send("POST", "/v1/share-chats/" + id + "/update-check", json::object()).json_body();
  EXPECT_FALSE(none["needs_confirm"]);
  EXPECT_TRUE(none["new_messages"].empty());

  // A later message with a phone number: the update asks first.
  s.client.send("POST", "/v1/chat/stream", {{"conversation_id", s.conversation}, {"message", "Call +44 20 7946 0958"}});
  json check = s.client.send("POST", "/v1/share-chats/" + id + "/update-check", json::object()).json_body();
  EXPECT_TRUE(check["needs_confirm"]);
  // At least one, because the reply to the new message may count as new too; the user's message
  // comes first.
  ASSERT_GE(check["new_messages"].size(), 1u);
  EXPECT_EQ(check["new_messages"][0]["findings"][0]["kind"], "phone number");
  EXPECT_EQ(s.client.send("POST", "/v1/share-chats/" + id + "/update", {{"confirmed", false}}).status, 409);
  auto updated = s.client.send("POST", "/v1/share-chats/" + id + "/update", {{"confirmed", true}});
  ASSERT_EQ(updated.status, 200);
  // The two messages shared at first plus the one with the phone number make 3; a reply may add to
  // that.
  EXPECT_GE(updated.json_body()["messages"].get<int>(), 3);

  EXPECT_EQ(s.client.send("DELETE", "/v1/share-chats/" + id, json()).status, 204);
  EXPECT_TRUE(s.client.get("/v1/shares").json_body()["chats"].empty());
  // Stopping twice is not silent: the link is already gone, so the second call answers 404.
  EXPECT_EQ(s.client.send("DELETE", "/v1/share-chats/" + id, json()).status, 404);
}

TEST_F(Sharing, ImportMakesANewChatForAnotherUser) {
  auto s =
      seed_chat(server.port(), "e@korvi.test", {{"user", "Recipe for bread"}, {"assistant", "Flour, water, salt."}});
  json made =
      s.client
          .send("POST", "/v1/conversations/" + s.conversation + "/share-chat", {{"message_ids", ids_of(s.messages)}})
          .json_body();
  // A second account, so the imported chat is a copy under another user and not the owner's chat
  // opened again.
  Client other = sign_in(server.port(), "f@korvi.test");
  // "short12" and the token with dots fail on their form and give 422. "validbutunknown1" has an
  // acceptable form but no link behind it, so it gives 404. The real token comes last and is the
  // only one to create a chat.
  struct Case {
    std::string token;
    int status;
  } cases[] = {{"short12", 422}, {"has.dots.in.it", 422}, {"validbutunknown1", 404}, {token_of(made["url"]), 201}};
  for (const auto& c : cases) {
    auto r = other.send("POST", "/v1/chat-imports/import", {{"token", c.token}});
    ASSERT_EQ(r.status, c.status) << c.token << " " << r.body;
    if (c.status != 201) continue;
    std::string conv = r.json_body()["conversation_id"];
    EXPECT_EQ(r.json_body()["title"], "Trip plans");
    // Read with the importing client, which shows that the messages now belong to a chat this
    // account can open.
    json msgs = other.get("/v1/conversations/" + conv + "/messages").json_body();
    ASSERT_EQ(msgs.size(), 2u);
    EXPECT_EQ(msgs[1]["content"], "Flour, water, salt.");
  }
  // Stopping sharing ends imports too.
  std::string id = s.client.get("/v1/shares").json_body()["chats"][0]["id"];
  // The token imported fine a moment ago, so the 404 below can only come from the link being
  // stopped.
  s.client.send("DELETE", "/v1/share-chats/" + id, json());
  EXPECT_EQ(other.send("POST", "/v1/chat-imports/import", {{"token", token_of(made["url"])}}).status, 404);
}

TEST_F(Sharing, BranchCopiesUpToTheMessageAndForgetsAGoneOriginal) {
  auto s =
      seed_chat(server.port(), "g@korvi.test", {{"user", "A"}, {"assistant", "B"}, {"user", "C"}, {"assistant", "D"}});
  // Branches at index 1, the first answer, so "A" and "B" are copied and "C" and "D" are not;
  // hence the count of 2.
  auto r =
      s.client.send("POST", "/v1/conversations/" + s.conversation + "/branch", {{"message_id", s.messages[1]["id"]}});
  ASSERT_EQ(r.status, 201) << r.body;
  std::string branch = r.json_body()["id"];
  EXPECT_EQ(r.json_body()["branched_from"]["title"], "Trip plans");
  EXPECT_EQ(r.json_body()["message_count"], 2);
  EXPECT_EQ(
      s.client.send("POST", "/v1/conversations/" + s.conversation + "/branch", {{"message_id", "msg_none"}}).status,
      404);
  // Deleting the original must leave the branch readable, as it holds its own copies.
  s.client.send("DELETE", "/v1/conversations/" + s.conversation, json());
  json after = s.client.get("/v1/conversations/" + branch).json_body();
  // The title is looked up from the original and is null once that is gone, while the stored id
  // stays.
  EXPECT_TRUE(after["branched_from"]["title"].is_null());
  EXPECT_EQ(after["branched_from"]["id"], s.conversation);
}

TEST_F(Sharing, RatingStateFollowsCountsAndAnswers) {
  // The first chat has one answer. The second has the same number of messages as the third, but
  // its last answer is empty and doesn't count. Only the third, with two answers that have text,
  // may be rated.
  struct Case {
    std::vector<std::pair<std::string, std::string>> msgs;
    bool eligible;
  } cases[] = {
      {{{"user", "a"}, {"assistant", "b"}, {"user", "c"}}, false},
      {{{"user", "a"}, {"assistant", "b"}, {"user", "c"}, {"assistant", ""}}, false},
      {{{"user", "a"}, {"assistant", "b"}, {"user", "c"}, {"assistant", "d"}}, true},
  };
  // Gives each case its own address, r0, r1 and r2, so a prompt shown to one account can't affect
  // the state of another.
  int n = 0;
  for (const auto& c : cases) {
    auto s = seed_chat(server.port(), "r" + std::to_string(n++) + "@korvi.test", c.msgs);
    json state = s.client.get("/v1/ratings/state?conversation_id=" + s.conversation).json_body();
    EXPECT_EQ(state["eligible"], c.eligible);
    EXPECT_FALSE(state["asked"]);
    if (!c.eligible) continue;
    // Reporting that the prompt was shown is what sets "asked" and the time; reading the state
    // does not.
    EXPECT_EQ(s.client.send("POST", "/v1/ratings/shown", {{"conversation_id", s.conversation}}).status, 204);
    state = s.client.get("/v1/ratings/state?conversation_id=" + s.conversation).json_body();
    EXPECT_TRUE(state["asked"]);
    EXPECT_GT(state["last_prompt_at"].get<double>(), 0);
    json rating = {{"conversation_id", s.conversation}, {"rating", "down"}, {"reasons", {"slow"}}, {"comment", "ok"}};
    EXPECT_EQ(s.client.send("POST", "/v1/ratings", rating).status, 204);
    // Each entry spoils one field of a rating that was just accepted, so a 422 points to that
    // field. The comment is 1001 characters long.
    for (json bad : {json{{"rating", "meh"}}, json{{"reasons", {"nope"}}}, json{{"comment", std::string(1001, 'x')}}}) {
      json body = rating;
      body.update(bad);
      EXPECT_EQ(s.client.send("POST", "/v1/ratings", body).status, 422) << bad.dump();
    }
  }
}

TEST_F(Sharing, CloudModelsCarryWhatThePickerKeeps) {
  Client c = sign_in(server.port());
  json providers = c.get("/v1/cloud-models").json_body()["providers"];
  ASSERT_TRUE(providers.is_object());
  for (auto& [key, models] : providers.items())
    for (const auto& m : models) {
      // value() supplies an empty id or a zero cost when a field is missing, so a missing field
      // fails the check just as an empty one does.
      EXPECT_FALSE(m.value("id", "").empty()) << key;
      EXPECT_GT(m.value("reply_cost_usd", 0.0), 0) << key;
      EXPECT_TRUE(m["cost_tier"] == 1 || m["cost_tier"] == 2 || m["cost_tier"] == 3) << key;
    }
}

TEST_F(Sharing, ShareFilesNameTheMessagesOwnStoredFiles) {
  Client c = sign_in(server.port());
  std::string conv = c.get("/v1/context").json_body()["conversation"]["id"];
  // The boundary must not occur in the file's content, or the part would end early.
  std::string b = "XyZbOuNdArY";
  // Multipart bodies need CRLF line ends and a blank line between a part's headers and its
  // content. Each boundary is preceded by two dashes, and the last one is also followed by two.
  std::string body = "--" + b +
                     "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"notes.txt\"\r\n"
                     "Content-Type: text/plain\r\n\r\nhello\r\n--" +
                     b + "--\r\n";
  // Uses the plain request because this body is not json, so the token and content type have to be
  // set by hand.
  json file = request(server.port(),
                      {"POST",
                       "/v1/conversations/" + conv + "/files",
                       {{"Authorization", "Bearer " + c.token}, {"Content-Type", "multipart/form-data; boundary=" + b}},
                       body})
                  .json_body();
  std::string file_id = file["id"];
  // The second id belongs to no stored file. The message still goes through, and the unknown id
  // must not show up among its files.
  c.send("POST", "/v1/chat/stream",
         {{"conversation_id", conv}, {"message", "Read this"}, {"file_ids", {file_id, "file_of_nobody"}}});
  json msgs = c.get("/v1/conversations/" + conv + "/messages").json_body();
  json files = c.get("/v1/messages/" + msgs[0]["id"].get<std::string>() + "/share-files").json_body()["files"];
  ASSERT_EQ(files.size(), 1u);
  // The entry is a path, and its last part must be the id returned by the upload.
  EXPECT_EQ(files[0].get<std::string>().substr(files[0].get<std::string>().rfind('/') + 1), file_id);
  // The reply has no files of its own and gives an empty list, whereas an unknown message below
  // gives 404.
  EXPECT_TRUE(c.get("/v1/messages/" + msgs[1]["id"].get<std::string>() + "/share-files").json_body()["files"].empty());
  EXPECT_EQ(c.get("/v1/messages/msg_none/share-files").status, 404);
}
