// Built-in connectors as the Connectors page drives them: keys kept out of every reply and stored
// in a file only the user can read, the key test, and a preset's sign-in through the fake page.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "fake_ai.hpp"
#include "harness.hpp"

using namespace korvi_test;

namespace {

// Checks the built-in connectors through a running test server, reading the card lists again after
// each step because the status kept there matters as much as the direct reply. One helper picks an
// entry by its id, or gives null, and the other turns a sign-in address into something the local
// request helper can fetch. The key tests run against a fake AI service whose answer is set for
// each case. The sign-in tests walk the steps by hand: start, authorize, callback and removal.
json find_by_id(const json& list, const std::string& id) {
  for (const auto& c : list)
    if (c.value("id", "") == id) return c;
  return nullptr;
}

std::string path_and_query(const std::string& url) {
  auto scheme = url.find("://");
  return url.substr(url.find('/', scheme + 3));
}

}  // namespace

TEST(Connectors, ATypedKeyIsNeverRepliedAndLivesInAPrivateFile) {
  OneAccount a;
  const std::string secret = "sk-live-very-private-42";
  EXPECT_EQ(a.c.send("POST", "/v1/settings/secrets/openweather", {{"value", secret}}).status, 200);
  // The replies are joined so that one search covers the key test, both connector lists and the
  // providers.
  std::string seen = a.c.send("POST", "/v1/connectors/openweather/test", json::object()).body +
                     a.c.get("/v1/connectors").body + a.c.get("/v1/connectors/overview").body +
                     a.c.get("/v1/providers").body;
  EXPECT_EQ(seen.find(secret), std::string::npos);

  std::string file = a.dir.path() + "/secrets.json";
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  // The mask drops the file-type bits that st_mode also carries, leaving the permissions: read and
  // write for the owner, nothing for group or others.
  EXPECT_EQ(st.st_mode & 0777, 0600);
  std::stringstream text;
  text << std::ifstream(file).rdbuf();
  // Finding the key in the file shows that it was really saved, so its absence from the replies
  // above means something.
  EXPECT_NE(text.str().find(secret), std::string::npos);
}

TEST(Connectors, AnAiKeyIsTestedByAskingTheServiceWithIt) {
  FakeAi ai;
  TempDir dir;
  auto o = TestServer::options(dir.path());
  // The address has to be set before the server is built from these options.
  o.ai_base_url = ai.base();
  TestServer server(o);
  Client c = sign_in(server.port());
  auto status = [&] { return find_by_id(c.get("/v1/connectors").json_body()["api"], "anthropic")["status"]; };
  EXPECT_EQ(status(), "not_connected");
  // Each row holds the key to save, the answer the fake gives, and the status and piece of detail
  // expected from it. The empty behaviour in the middle row is the fake's ordinary answer.
  struct Case {
    const char* key;
    FakeAi::Behaviour answer;
    const char* status;
    const char* detail;
  } cases[] = {
      {"sk-refused", {{}, 401, R"({"error":{"message":"invalid x-api-key"}})"}, "error", "Anthropic refused the key"},
      {"sk-good", {}, "connected", "Anthropic answered and offers 2 models."},
      {"sk-busy", {{}, 503, R"({"error":{"message":"overloaded"}})"}, "error", "(error 503): overloaded"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.key);
    ai.behave(k.answer);
    c.send("POST", "/v1/settings/secrets/anthropic", {{"value", k.key}});
    // Counted after the key is saved, so the comparison below covers just the request that the key
    // test itself makes.
    size_t asked = ai.seen().size();
    json tested = c.send("POST", "/v1/connectors/anthropic/test", json::object()).json_body();
    EXPECT_EQ(tested["status"], k.status);
    EXPECT_NE(tested["detail"].get<std::string>().find(k.detail), std::string::npos) << tested["detail"];
    ASSERT_EQ(ai.seen().size(), asked + 1) << "each test asks the service again";
    EXPECT_EQ(ai.seen().back().path, "/v1/models");
    EXPECT_EQ(ai.seen().back().headers["x-api-key"], k.key);
    EXPECT_EQ(status(), k.status) << "the card keeps the result";
  }
  json providers = c.get("/v1/providers").json_body();
  for (const auto& p : providers)
    if (p["provider"] == "anthropic") EXPECT_TRUE(p["configured"]);

  // Nothing answers where the service should be: the card says so rather than "connected".
  {
    // A second server with its own directory keeps this case apart from the keys and results of
    // the first.
    TempDir other;
    auto gone = TestServer::options(other.path());
    gone.ai_base_url = "http://127.0.0.1:" + std::to_string(closed_port());
    TestServer elsewhere(gone);
    Client e = sign_in(elsewhere.port());
    e.send("POST", "/v1/settings/secrets/openai", {{"value", "sk-anything"}});
    json tested = e.send("POST", "/v1/connectors/openai/test", json::object()).json_body();
    EXPECT_EQ(tested["status"], "error");
    EXPECT_NE(tested["detail"].get<std::string>().find("can't be reached"), std::string::npos) << tested["detail"];
  }

  c.send("DELETE", "/v1/settings/secrets/anthropic", json::object());
  // The last row left the card at "error". Deleting the key must drop that result as well, not
  // only the key.
  EXPECT_EQ(status(), "not_connected");
}

TEST(Connectors, APresetSignsInThroughTheFakePageOnce) {
  OneAccount a;
  json started = a.c.send("POST", "/v1/connectors/notion/connect-mcp", json::object()).json_body();
  std::string url = started["auth_url"];
  EXPECT_NE(url.find("127.0.0.1:" + std::to_string(a.server.port()) + "/_fake/authorize"), std::string::npos);
  json card = find_by_id(a.c.get("/v1/connectors").json_body()["api"], "notion");
  EXPECT_EQ(card["status"], "connecting");
  // The card points to the managed server by the id the start call returned, the same id that
  // removes it further down.
  EXPECT_EQ(card["mcp"]["server_id"], started["id"]);

  // The redirect isn't followed by the helper: the 303 comes back as it is, and the test makes the
  // next request itself, as a browser would.
  auto authorize = request(a.server.port(), {"GET", path_and_query(url), {}, ""});
  ASSERT_EQ(authorize.status, 303);
  auto callback = request(a.server.port(), {"GET", authorize.headers["location"], {}, ""});
  EXPECT_EQ(callback.status, 200);
  card = find_by_id(a.c.get("/v1/connectors").json_body()["api"], "notion");
  EXPECT_EQ(card["status"], "connected");
  // No Notion server stands behind the stand-in's sign-in: no tools are counted, and the card says why.
  EXPECT_TRUE(card["mcp"]["tools"].is_null()) << card.dump();
  EXPECT_NE(card["detail"].get<std::string>().find("No Notion server stands behind"), std::string::npos);
  // The same callback a second time is refused, so one sign-in can be completed only once.
  EXPECT_EQ(request(a.server.port(), {"GET", authorize.headers["location"], {}, ""}).status, 400);

  EXPECT_EQ(a.c.send("DELETE", "/v1/mcp/servers/nobody", json::object()).status, 404);
  EXPECT_EQ(a.c.send("DELETE", "/v1/mcp/servers/" + started["id"].get<std::string>(), json::object()).status, 200);
  // Removing the managed server doesn't remove the preset: its card stays in the list and goes
  // back to its starting status.
  EXPECT_EQ(find_by_id(a.c.get("/v1/connectors").json_body()["api"], "notion")["status"], "not_connected");
}

TEST(Connectors, TestControlKeepsASignInPendingOrFailsTheNextCall) {
  OneAccount a;
  request(a.server.port(), {"POST", "/__control/connectors", {}, json{{"keep_pending", true}}.dump()});
  std::string url = a.c.send("POST", "/v1/connectors/notion/connect-mcp", json::object()).json_body()["auth_url"];
  // With the sign-in kept pending the authorize page answers 200 where it otherwise redirects with
  // 303, so there is no callback to follow and the card stays at "connecting".
  EXPECT_EQ(request(a.server.port(), {"GET", path_and_query(url), {}, ""}).status, 200);
  EXPECT_EQ(find_by_id(a.c.get("/v1/connectors").json_body()["api"], "notion")["status"], "connecting");
  request(a.server.port(), {"POST", "/__control/connectors", {}, json{{"keep_pending", false}, {"fail_next", true}}.dump()});
  // The failure is used up by one call: this one gets 502 and the same call right after it
  // succeeds.
  EXPECT_EQ(a.c.send("POST", "/v1/connectors/notion/connect-mcp", json::object()).status, 502);
  EXPECT_EQ(a.c.send("POST", "/v1/connectors/notion/connect-mcp", json::object()).status, 200);
}

TEST(Connectors, WixCountsAsConnectedThroughItsServerOrAnAccountAddedByKey) {
  OneAccount a;
  EXPECT_EQ(find_by_id(a.c.get("/v1/connectors").json_body()["api"], "wix")["status"], "not_connected");
  // The preset's managed server carries the official address the page recognises Wix by.
  json started = a.c.send("POST", "/v1/connectors/wix/connect-mcp", json::object()).json_body();
  json servers = a.c.get("/v1/connectors").json_body()["mcp"];
  json wix = find_by_id(servers, started["id"]);
  EXPECT_EQ(wix["url"], "https://mcp.wix.com/mcp");
  EXPECT_EQ(find_by_id(servers, started["id"])["name"], "Wix");
  // The managed server is removed first, so the "connected" expected below can come only from the
  // account added by key.
  EXPECT_EQ(a.c.send("DELETE", "/v1/mcp/servers/" + started["id"].get<std::string>(), json::object()).status, 200);

  ASSERT_EQ(a.c.send("POST", "/v1/connectors/wix/api-key", {{"api_key", "IST.k"}, {"account_id", "acc-1"}}).status, 200);
  EXPECT_EQ(find_by_id(a.c.get("/v1/connectors").json_body()["api"], "wix")["status"], "connected");
  // Notion serves as the comparison: a key saved for one connector must leave the others as they
  // were.
  EXPECT_EQ(find_by_id(a.c.get("/v1/connectors").json_body()["api"], "notion")["status"], "not_connected");
}
