// Chat search as the sidebar calls it, archiving and bringing chats back, the announcement polls, and
// the notifications finished tasks leave for the bell.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <thread>

#include "harness.hpp"
#include "store.hpp"

using namespace korvi_test;

namespace {

// Seeds accounts with chats through a control route, then checks over HTTP what search, archiving
// and notifications return to the signed-in client. One test skips the server and works on the
// store itself, following its text index through writes, a rollback and a database file stripped
// of the index. Seeding returns the chat ids in the order given, so tests name their chats by
// position. Where order is not under test, both sides are sorted before they are compared.
struct Chat {
  const char* title;
  std::vector<std::pair<const char*, std::string>> messages;
};

// Seeds chats for one account; returns the client and the chat ids in the given order.
std::pair<Client, std::vector<std::string>> seed(unsigned port, const std::string& email,
                                                 const std::vector<Chat>& chats) {
  // Builds the request from the list of chats; one without messages is sent with an empty array,
  // so only its title can match a search.
  json list = json::array();
  for (const auto& c : chats) {
    json msgs = json::array();
    for (const auto& [role, content] : c.messages) msgs.push_back({{"role", role}, {"content", content}});
    list.push_back({{"title", c.title}, {"messages", msgs}});
  }
  auto r = request(port, {"POST", "/__control/seed", {}, json{{"email", email}, {"conversations", list}}.dump()});
  EXPECT_EQ(r.status, 200) << r.body;
  // The client is built straight from the returned token, with no separate sign-in. The ids come
  // back in request order, so ids[0] belongs to chats[0].
  return {Client{port, r.json_body().value("token", "")},
          r.json_body()["conversation_ids"].get<std::vector<std::string>>()};
}

// Keeps the order of the response; callers sort when they compare sets.
std::vector<std::string> hit_ids(const json& hits) {
  std::vector<std::string> out;
  for (const auto& h : hits) out.push_back(h["id"]);
  return out;
}

// The directory is declared first so that it exists before the server starts and is removed only
// after the server is gone.
class Search : public ::testing::Test {
 protected:
  TempDir dir;
  TestServer server{TestServer::options(dir.path())};
};

}  // namespace

TEST_F(Search, FindsTitlesAndMessagesWithoutCaseAndOnlyTheUsersOwn) {
  // The match sits between two runs of 60 letters, so a snippet around it has to be cut from a
  // longer text.
  std::string long_text = std::string(60, 'x') + " the quarterly TAX return is due " + std::string(60, 'y');
  auto [client, ids] =
      seed(server.port(), "a@korvi.test",
           {{"Tax return 2025", {}}, {"Groceries", {{"user", long_text}}}, {"Holiday", {{"user", "Lisbon in May"}}}});
  // Holds the same word under another account; if searches crossed accounts, the "tax" case would
  // return a third id.
  seed(server.port(), "b@korvi.test", {{"Tax secrets of someone else", {}}});

  // The q values are already percent-encoded. "%20%20LISBON%20" is "  LISBON ", found despite the
  // spaces and the capitals. "n%20i" matches across words, in "return is" and "Lisbon in". "%25"
  // is a plain percent sign and finds nothing, so it does not act as a wildcard.
  struct Case {
    const char* q;
    std::vector<std::string> expect;
  } cases[] = {
      {"tax", {ids[0], ids[1]}}, {"%20%20LISBON%20", {ids[2]}}, {"nothing%20like%20this", {}}, {"", {}},
      {"%20%20%20", {}},
      // Shorter than the index's pieces, and texts the index's own query language would read.
      {"X", {ids[0], ids[1]}}, {"is", {ids[1], ids[2]}}, {"%22tax", {}}, {"tax%22%20OR%20%22lisbon", {}},
      {"n%20i", {ids[1], ids[2]}}, {"%25", {}},
  };
  for (const auto& c : cases) {
    auto r = client.get(std::string("/v1/conversations/search?q=") + c.q);
    ASSERT_EQ(r.status, 200) << c.q;
    auto got = hit_ids(r.json_body());
    // The ids are made by the server, so their order can't be known beforehand; both sides are
    // sorted.
    std::sort(got.begin(), got.end());
    auto want = c.expect;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want) << "q=" << c.q;
  }

  json hits = client.get("/v1/conversations/search?q=tax%20return").json_body();
  for (const auto& h : hits) {
    EXPECT_EQ(h["archived"], false);
    if (h["id"] == ids[1]) {
      std::string snippet = h["snippet"];
      // The search is in lower case, but the snippet keeps the capitals of the stored text.
      EXPECT_NE(snippet.find("TAX return"), std::string::npos) << snippet;
      // rfind with position 0 looks only at the start, so this checks that the snippet begins with
      // the ellipsis of a cut text.
      EXPECT_EQ(snippet.rfind("…", 0), 0u) << snippet;
      EXPECT_LT(snippet.size(), long_text.size());
    } else {
      EXPECT_EQ(h["title"], "Tax return 2025");
    }
  }
}

// The text index answers every search, so it must follow each change of the documents, and a store
// written before it existed must be found in full.
TEST(SearchIndex, FollowsEveryChangeAndAnOlderStoreGetsOne) {
  TempDir dir;
  const std::string path = dir.path() + "/store.sqlite3";
  // Joins kind and id, so one comparison covers both which documents were found and what they are.
  auto hits = [](korvi_api::Store& s, const char* user, const char* text) {
    std::vector<std::string> out;
    for (const auto& h : s.text_hits(user, text)) out.push_back(h.kind + ":" + h.id);
    return out;
  };
  using Ids = std::vector<std::string>;
  {
    auto store = korvi_api::Store::open(path);
    ASSERT_TRUE(store) << store.err();
    auto& s = **store;
    // The arguments are kind, user, id, parent and data; a conversation has an empty parent, a
    // message has its conversation's id.
    ASSERT_TRUE(s.put("conversation", "u1", "c1", "", {{"title", "Zebra plans"}}));
    ASSERT_TRUE(s.put("message", "u1", "m1", "c1", {{"content", "a zebra crossing"}}));
    // Content that is an array and not a string is not found, so m2 is missing from the hits
    // below.
    ASSERT_TRUE(s.put("message", "u1", "m2", "c1", {{"content", json::array({"zebra"})}}));
    ASSERT_TRUE(s.put("message", "u2", "m3", "c2", {{"content", "zebra of someone else"}}));
    EXPECT_EQ(hits(s, "u1", "ZEBRA"), (Ids{"conversation:c1", "message:m1"}));
    // Writing under an existing id replaces the document. The old word must leave the index and
    // the new one must enter it, for titles and messages alike.
    ASSERT_TRUE(s.put("conversation", "u1", "c1", "", {{"title", "Renamed"}}));
    ASSERT_TRUE(s.put("message", "u1", "m1", "c1", {{"content", "a horse crossing"}}));
    EXPECT_EQ(hits(s, "u1", "zebra"), Ids{});
    EXPECT_EQ(hits(s, "u1", "horse"), Ids{"message:m1"});
    EXPECT_EQ(hits(s, "u1", "renamed"), Ids{"conversation:c1"});
    ASSERT_TRUE(s.remove("message", "u1", "m1"));
    EXPECT_EQ(hits(s, "u1", "horse"), Ids{});
    // A rolled-back write leaves the index as it was.
    {
      // The transaction is never committed, so leaving this block rolls the write back before the
      // index is checked.
      korvi_api::Store::Tx tx(s);
      ASSERT_TRUE(s.put("message", "u1", "m4", "c1", {{"content", "a lost horse"}}));
    }
    EXPECT_EQ(hits(s, "u1", "horse"), Ids{});
  }
  // The same file as a store made before the index: the index and its triggers gone.
  sqlite3* db = nullptr;
  // Opened with plain SQLite once the block above has released the store, so the file can be
  // changed without the store's own code.
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  // The triggers go first, so the row inserted last reaches only docs and no index ever sees m5.
  ASSERT_EQ(sqlite3_exec(db,
                         "DROP TRIGGER chat_text_added; DROP TRIGGER chat_text_changed; "
                         "DROP TRIGGER chat_text_removed; DROP TABLE chat_text; INSERT INTO docs(kind,id,user_id,parent,data) "
                         "VALUES('message','m5','u1','c1','{\"content\":\"an old horse\"}')",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  // Opening has to notice the missing index and build it from the rows in docs.
  auto store = korvi_api::Store::open(path);
  ASSERT_TRUE(store) << store.err();
  // m5 was written while no index existed, so only a rebuild can find it; c1 below shows that
  // older rows are picked up as well.
  EXPECT_EQ(hits(**store, "u1", "horse"), Ids{"message:m5"});
  EXPECT_EQ(hits(**store, "u1", "renamed"), Ids{"conversation:c1"});
}

TEST_F(Search, MarksArchivedChatsLeavesOutPrivateOnesAndFiltersByProject) {
  auto [client, ids] = seed(server.port(), "a@korvi.test", {{"Budget", {}}, {"Budget old", {}}});
  ASSERT_EQ(client.send("PATCH", "/v1/conversations/" + ids[1], {{"archived", true}}).status, 200);
  auto priv = client.send("POST", "/v1/conversations", {{"title", "Budget secret"}, {"private", true}}).json_body();
  auto project = client.send("POST", "/v1/projects", {{"name", "Work"}}).json_body();
  auto in_project =
      client.send("POST", "/v1/conversations", {{"title", "Budget at work"}, {"project_id", project["id"]}})
          .json_body();

  json all = client.get("/v1/conversations/search?q=budget").json_body();
  // Four chats have "Budget" in the title; the private one is left out and the archived one stays
  // in.
  ASSERT_EQ(all.size(), 3u);
  for (const auto& h : all) {
    EXPECT_NE(h["id"], priv["id"]);
    // Compares two truth values, so the archived chat must be marked and the other two must not.
    EXPECT_EQ(h["archived"], h["id"] == ids[1]) << h.dump();
  }
  json scoped =
      client.get("/v1/conversations/search?q=budget&project_id=" + project["id"].get<std::string>()).json_body();
  EXPECT_EQ(hit_ids(scoped), std::vector<std::string>{in_project["id"].get<std::string>()});
  // An id with a dot is refused as malformed instead of giving an empty result.
  EXPECT_EQ(client.get("/v1/conversations/search?q=budget&project_id=a.b").status, 422);
}

TEST_F(Search, ArchivingMovesChatsToTheArchivedListAndBack) {
  auto [client, ids] = seed(server.port(), "a@korvi.test", {{"One", {}}, {"Two", {}}, {"Three", {}}});
  // Captured by name: the checked build's clang takes no structured binding in a plain [&].
  auto listed = [&, &client = client](bool archived) {
    auto got = hit_ids(client.get(archived ? "/v1/conversations?archived=only" : "/v1/conversations").json_body());
    std::sort(got.begin(), got.end());
    return got;
  };
  auto sorted = [](std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
  };
  ASSERT_EQ(
      client.send("POST", "/v1/conversations/bulk-archive", {{"ids", {ids[0], ids[1]}}, {"archived", true}}).status,
      200);
  // Both lists are checked after each change, so a chat that showed up in both or in neither would
  // be noticed.
  EXPECT_EQ(listed(true), sorted({ids[0], ids[1]}));
  EXPECT_EQ(listed(false), std::vector<std::string>{ids[2]});
  // Undo brings both back; a single one goes through its own row.
  ASSERT_EQ(
      client.send("POST", "/v1/conversations/bulk-archive", {{"ids", {ids[0], ids[1]}}, {"archived", false}}).status,
      200);
  ASSERT_EQ(client.send("PATCH", "/v1/conversations/" + ids[2], {{"archived", true}}).status, 200);
  EXPECT_EQ(listed(true), std::vector<std::string>{ids[2]});
  EXPECT_EQ(listed(false), sorted({ids[0], ids[1]}));
}

TEST_F(Search, NothingWaitsToBeAnnounced) {
  auto [client, ids] = seed(server.port(), "a@korvi.test", {});
  auto brief = client.get("/v1/life/brief/pending");
  auto mail = client.get("/v1/mail/pending");
  ASSERT_EQ(brief.status, 200);
  ASSERT_EQ(mail.status, 200);
  // The key is checked first because reading a missing key with [] can also give null, which would
  // hide a field that was left out.
  EXPECT_TRUE(brief.json_body().contains("brief") && brief.json_body()["brief"].is_null());
  EXPECT_TRUE(mail.json_body().contains("announcement") && mail.json_body()["announcement"].is_null());
}

TEST_F(Search, FinishedTasksLeaveNotificationsThatCanBeReadAndCleared) {
  auto [client, ids] = seed(server.port(), "a@korvi.test", {{"Work", {}}});
  for (const char* title : {"One", "Two", "Three"})
    ASSERT_EQ(client.send("POST", "/v1/tasks", {{"title", title}, {"conversation_id", ids[0]}}).status, 201);
  // Starts as null, whose size is 0, so the loop below runs at least once.
  json notes;
  // Tasks finish in the background, so the list is polled every 25 ms, up to 200 times or about 5
  // seconds.
  for (int i = 0; i < 200 && notes.size() < 3; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
    notes = client.get("/v1/notifications").json_body();
  }
  ASSERT_EQ(notes.size(), 3u);
  for (const auto& n : notes) {
    EXPECT_EQ(n["kind"], "task_done");
    EXPECT_EQ(n["read"], false);
    EXPECT_EQ(n["conversation_id"], ids[0]);
  }
  std::string first = notes[0]["id"];
  auto unread = [&client = client] { return client.get("/v1/notifications?unread=true").json_body().size(); };
  auto count = [&client = client] { return client.get("/v1/notifications").json_body().size(); };

  EXPECT_EQ(client.send("POST", "/v1/notifications/read", {{"ids", {first}}}).json_body()["changed"], 1);
  EXPECT_EQ(unread(), 2u);
  // Null in place of a list means all notifications. The count is 3, so the one already read is
  // counted again.
  EXPECT_EQ(client.send("POST", "/v1/notifications/read", {{"ids", nullptr}}).json_body()["changed"], 3);
  EXPECT_EQ(unread(), 0u);
  EXPECT_EQ(client.send("POST", "/v1/notifications/read", {{"ids", {"a.b"}}}).status, 422);

  EXPECT_EQ(client.send("POST", "/v1/notifications/clear", {{"ids", {first}}}).json_body()["changed"], 1);
  EXPECT_EQ(count(), 2u);
  // Only two are left after the first one was cleared, so clearing all reports 2.
  EXPECT_EQ(client.send("POST", "/v1/notifications/clear", {{"ids", nullptr}}).json_body()["changed"], 2);
  EXPECT_EQ(count(), 0u);
}
