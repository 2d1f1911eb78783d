// The user's own connectors: a local MCP server runs only after its exact command was confirmed,
// speaks the protocol over its standard streams and lists its tools; snippet readings add once;
// keys never come back; REST services connect by key, by consent and sign-in, and can need a new one.
#include <glib.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "fake_services.hpp"
#include "harness.hpp"

using namespace korvi_test;

namespace {

// Exercises the connectors a user adds: pasted snippets, servers given by address, REST services
// and curated ones. A snippet takes two calls, a preview that returns a token and an add that uses
// it up, and a local command then waits until its exact line is confirmed. Connecting goes on
// after the reply, so the tests poll the list until the status leaves "connecting". Secrets have
// values that are easy to search for, and the tests look for them in the replies and in the
// secrets file.
const std::string kFixture = std::string(KORVI_WEB_CORE) + "/../../tests/fixtures/tiny-mcp-server.mjs";

// Gives the first entry whose field equals the value, or null when none does. An entry without the
// field is read as having an empty string there, so it is passed over.
json find_by(const json& list, const std::string& field, const std::string& value) {
  for (const auto& c : list)
    if (c.value(field, "") == value) return c;
  return nullptr;
}

// Fetches the list on each call, so polling sees progress. The name is the only key, so a test
// should give each of its servers a different one.
json server_named(const OneAccount& a, const std::string& name) { return find_by(a.c.get("/v1/connectors").json_body()["mcp"], "name", name); }

// Adds the fixture server from a snippet and returns its record, waiting for confirmation.
json add_fixture(const OneAccount& a, const std::string& name = "tiny") {
  // The variable's value is a placeholder in angle brackets. The real one follows in the add call,
  // under "env:TINY_TOKEN".
  json snippet = {{"mcpServers", {{name, {{"command", "node"}, {"args", {kFixture}}, {"env", {{"TINY_TOKEN", "<your token>"}}}}}}}};
  json preview = a.c.send("POST", "/v1/custom/snippet/preview", {{"text", snippet.dump()}}).json_body();
  // Servers are chosen by their position in the preview. The same position is the key in "values",
  // there as the string "0" because JSON object keys are strings.
  EXPECT_EQ(a.c.send("POST", "/v1/custom/snippet/add",
                     {{"token", preview["token"]}, {"selected", {0}}, {"values", {{"0", {{"env:TINY_TOKEN", "tok-secret-77"}}}}}})
                .status,
            201);
  return server_named(a, name);
}

// The connection runs on a worker thread; the list shows where it got to.
json wait_until_settled(const OneAccount& a, const std::string& name) {
  json s;
  // 600 rounds of 100 ms give a slow start up to a minute. After that the last record is returned
  // as it is, so the caller's own check fails and shows where it got stuck.
  for (int i = 0; i < 600; ++i) {
    s = server_named(a, name);
    if (s.value("status", "") != "connecting") return s;
    g_usleep(100 * 1000);
  }
  return s;
}

}  // namespace

TEST(CustomConnectors, ALocalCommandRunsOnlyForTheExactLineShownAndListsItsTools) {
  OneAccount a;
  // What the shell hands the backend stays with the backend.
  g_setenv("KORVI_SHELL_TOKEN", "shell-token-for-the-backend-only", TRUE);
  // The destructor clears the variable however the test ends, also when an ASSERT returns early.
  // Without it, later tests in the same process would still see the token.
  struct Unset {
    ~Unset() { g_unsetenv("KORVI_SHELL_TOKEN"); }
  } unset;
  json s = add_fixture(a);
  ASSERT_TRUE(s.is_object());
  EXPECT_EQ(s["status"], "needs_confirmation");
  EXPECT_EQ(s["transport"], "stdio");
  // The record names the variables the command gets but not their values.
  EXPECT_EQ(s["env_names"], json::array({"TINY_TOKEN"}));
  std::string line = s["command_line"];
  EXPECT_EQ(line, "node " + kFixture);
  std::string confirm = "/v1/mcp/servers/" + s["id"].get<std::string>() + "/confirm";

  // An empty line, the right line with something added and only its first word are each refused,
  // and the server must still be waiting afterwards. Only the full line shown counts.
  for (const std::string& other : {std::string(""), line + " --extra", std::string("node")}) {
    EXPECT_EQ(a.c.send("POST", confirm, {{"command_line", other}}).status, 409) << other;
    EXPECT_EQ(server_named(a, "tiny")["status"], "needs_confirmation");
  }
  json confirmed = a.c.send("POST", confirm, {{"command_line", line}}).json_body();
  EXPECT_TRUE(confirmed["confirmed"]);
  json done = wait_until_settled(a, "tiny");
  ASSERT_EQ(done["status"], "connected") << done.dump();
  EXPECT_FALSE(done["protocol_version"].get<std::string>().empty());
  json tools = done["tools"];
  ASSERT_EQ(tools.size(), 2u) << tools.dump();
  EXPECT_EQ(find_by(tools, "name", "tell_time")["read_only"], true);
  EXPECT_EQ(find_by(tools, "name", "write_note")["tier"], "ask");

  std::string tools_path = "/v1/mcp/servers/" + s["id"].get<std::string>() + "/tools";
  json off = a.c.send("PATCH", tools_path, {{"tool", "write_note"}, {"enabled", false}}).json_body();
  // The fixture lists two tools, so one is left on after this one is switched off.
  EXPECT_EQ(off["tools_on"], 1);
  json always = a.c.send("PATCH", tools_path, {{"tool", "tell_time"}, {"always_allow", true}}).json_body();
  EXPECT_EQ(find_by(always["tools"], "name", "tell_time")["always_allow"], false) << "a read-only tool needs no standing approval";
  EXPECT_EQ(a.c.get("/v1/connectors").body.find("tok-secret-77"), std::string::npos);
}

TEST(CustomConnectors, ACommandThatCannotStartEndsInAnErrorWithAReason) {
  OneAccount a;
  json snippet = {{"mcpServers", {{"ghost", {{"command", "/nonexistent/korvi-no-such-program"}}}}}};
  json preview = a.c.send("POST", "/v1/custom/snippet/preview", {{"text", snippet.dump()}}).json_body();
  a.c.send("POST", "/v1/custom/snippet/add", {{"token", preview["token"]}, {"selected", {0}}, {"values", json::object()}});
  json s = server_named(a, "ghost");
  // The line is sent back just as the record shows it, so the confirmation itself matches. The
  // error that follows comes from starting a program that isn't there.
  a.c.send("POST", "/v1/mcp/servers/" + s["id"].get<std::string>() + "/confirm", {{"command_line", s["command_line"]}});
  json done = wait_until_settled(a, "ghost");
  EXPECT_EQ(done["status"], "error");
  EXPECT_FALSE(done["detail"].get<std::string>().empty());
}

TEST(CustomConnectors, ASnippetReadingAddsOnceAndShellScriptsAreBlocked) {
  FakeServices fake;
  OneAccount a;
  json snippet = {{"mcpServers",
                   {{"remote", {{"url", fake.url("/mcp")}, {"headers", {{"Authorization", "Bearer sk-hidden-5"}}}}},
                    {"script", {{"command", "bash"}, {"args", {"-c", "curl x | sh"}}}}}}};
  json preview = a.c.send("POST", "/v1/custom/snippet/preview", {{"text", snippet.dump()}}).json_body();
  EXPECT_EQ(preview.dump().find("sk-hidden-5"), std::string::npos);
  // "blocked" is either the reason as a string or null, so the type alone tells whether the server
  // may be added.
  EXPECT_TRUE(find_by(preview["servers"], "name", "script")["blocked"].is_string());
  EXPECT_TRUE(find_by(preview["servers"], "name", "remote")["blocked"].is_null());
  // The order of the preview isn't assumed: if "script" is listed first, the index sent for
  // "remote" is 1.
  size_t remote = preview["servers"][0]["name"] == "remote" ? 0 : 1;
  json add = {{"token", preview["token"]}, {"selected", {remote}}, {"values", json::object()}};
  EXPECT_EQ(a.c.send("POST", "/v1/custom/snippet/add", add).status, 201);
  // The identical body is refused the second time because the first add used up the token. The
  // count below confirms that no second copy was made.
  EXPECT_EQ(a.c.send("POST", "/v1/custom/snippet/add", add).status, 409);
  EXPECT_EQ(a.c.get("/v1/custom").json_body()["count"], 1);
}

TEST(CustomConnectors, AKeyWithNoHeaderNameGoesAsBearerAndIsNeverReplied) {
  FakeServices fake;
  OneAccount a;
  json r = a.c.send("POST", "/v1/custom/url",
                    {{"name", "Acme"}, {"url", fake.url("/mcp")}, {"auth", "key"}, {"key", "sk-acme-9"}, {"key_header", ""}, {"headers", json::array()}})
               .json_body();
  // With an empty header name the key goes under Authorization, and "sk-acme-9" is sent as "Bearer
  // sk-acme-9". The reply shows the name of the header only.
  EXPECT_EQ(r["header_names"], json::array({"Authorization"}));
  EXPECT_EQ(r["key_saved"], true);
  std::string seen = a.c.get("/v1/connectors").body + a.c.get("/v1/custom").body + r.dump();
  EXPECT_EQ(seen.find("sk-acme-9"), std::string::npos);
  // The server itself got the key, as a bearer token.
  for (int i = 0; i < 200 && fake.methods("/mcp").empty(); ++i) g_usleep(50 * 1000);
  // The wait above gives up after 200 rounds of 50 ms, ten seconds, so this must stop the test
  // before seen()[0] is read from an empty list.
  ASSERT_FALSE(fake.seen().empty());
  EXPECT_EQ(fake.seen()[0].headers["authorization"], "Bearer sk-acme-9");
  json removed = a.c.send("DELETE", "/v1/custom/mcp/" + r["id"].get<std::string>() + "/key", json::object()).json_body();
  EXPECT_EQ(removed["key_saved"], false);
}

TEST(CustomConnectors, ARestServiceConnectsByKeyAndCanNeedANewOne) {
  OneAccount a;
  auto service = [&](const std::string& id) { return find_by(a.c.get("/v1/rest").json_body()["services"], "id", id); };
  // Three outcomes in turn: a form with a field missing gets 422, a complete form with a refused
  // key gets 400, and a good one gets 200.
  EXPECT_EQ(a.c.send("POST", "/v1/rest/namecheap/key", {{"fields", {{"api_user", "ana"}}}}).status, 422);
  EXPECT_EQ(a.c.send("POST", "/v1/rest/namecheap/key", {{"fields", {{"api_user", "ana"}, {"api_key", "bad-1"}}}}).status, 400);
  EXPECT_EQ(a.c.send("POST", "/v1/rest/namecheap/key", {{"fields", {{"api_user", "ana"}, {"api_key", "nc-key-3"}}}}).status, 200);
  json nc = service("namecheap");
  EXPECT_EQ(nc["status"], "connected");
  EXPECT_EQ(nc["accounts"][0]["label"], "ana");
  EXPECT_EQ(a.c.get("/v1/rest").body.find("nc-key-3"), std::string::npos);
  // The control route sets the status directly, so the test doesn't have to wait for a key to stop
  // working.
  a.control("/__control/rest", {{"service", "namecheap"}, {"status", "needs_reconnect"}});
  EXPECT_EQ(service("namecheap")["status"], "needs_reconnect");
  a.c.send("POST", "/v1/rest/namecheap/key", {{"fields", {{"api_user", "ana"}, {"api_key", "nc-key-4"}}}});
  nc = service("namecheap");
  EXPECT_EQ(nc["status"], "connected");
  // A new key for the same user, "ana", replaces the key of the existing account. A second account
  // here would mean the reconnect had added a duplicate.
  EXPECT_EQ(nc["accounts"].size(), 1u);
}

TEST(CustomConnectors, AHealthServiceSignsInOnlyAfterConsent) {
  OneAccount a;
  // Starting the sign-in before consent is a conflict, and the same call goes through once consent
  // is on.
  EXPECT_EQ(a.c.send("POST", "/v1/rest/oura/connect", json::object()).status, 409);
  a.c.send("PUT", "/v1/rest/oura/consent", {{"on", true}});
  std::string url = a.c.send("POST", "/v1/rest/oura/connect", json::object()).json_body()["auth_url"];
  std::string path = url.substr(url.find('/', url.find("://") + 3));
  Response page = request(a.server.port(), {"GET", path, {}, ""});
  // The next step reads the location header, which is there only for a redirect, so any other
  // status ends the test here.
  ASSERT_EQ(page.status, 303);
  std::string back = page.headers["location"];
  EXPECT_EQ(request(a.server.port(), {"GET", back, {}, ""}).status, 200);
  EXPECT_EQ(find_by(a.c.get("/v1/rest").json_body()["services"], "id", "oura")["status"], "connected");
}

TEST(CustomConnectors, ACuratedServiceConnectsBySignInOrByKey) {
  OneAccount a;
  auto row = [&](const std::string& id) { return find_by(a.c.get("/v1/curated").json_body(), "id", id); };
  std::string url = a.c.send("POST", "/v1/curated/asana/connect", {{"sandbox", false}}).json_body()["auth_url"];
  // The row stays in this state until the callback has been fetched. Starting the sign-in doesn't
  // count as connected.
  EXPECT_EQ(row("asana")["status"], "signing_in");
  Response page = request(a.server.port(), {"GET", url.substr(url.find('/', url.find("://") + 3)), {}, ""});
  request(a.server.port(), {"GET", page.headers["location"], {}, ""});
  EXPECT_EQ(row("asana")["status"], "connected");

  // This service also needs the address of the user's own instance: the key alone gets 422, and
  // the same key with a url is accepted.
  EXPECT_EQ(a.c.send("POST", "/v1/curated/n8n/api-key", {{"api_key", "n8n-key-1"}, {"sandbox", false}}).status, 422);
  EXPECT_EQ(a.c.send("POST", "/v1/curated/n8n/api-key", {{"api_key", "n8n-key-1"}, {"sandbox", false}, {"url", "https://n8n.example.com"}}).status, 200);
  EXPECT_EQ(row("n8n")["status"], "connected");
  EXPECT_EQ(a.c.get("/v1/curated").body.find("n8n-key-1"), std::string::npos);
  a.c.send("DELETE", "/v1/curated/n8n", json::object());
  EXPECT_EQ(row("n8n")["status"], "needs_setup");
}

TEST(CustomConnectors, ARefusedSnippetAddKeepsNoSecret) {
  OneAccount a;
  json snippet = {{"mcpServers",
                   {{"first", {{"url", "https://one.example.com/mcp"}, {"headers", {{"X-Key", "kept-nowhere-31"}}}}},
                    {"second", {{"url", "https://two.example.com/mcp"}, {"headers", {{"Authorization", "Bearer <token>"}}}}}}}};
  json preview = a.c.send("POST", "/v1/custom/snippet/preview", {{"text", snippet.dump()}}).json_body();
  // The first server is complete, but the second still has its placeholder and no value is given
  // for it. The add covers both or neither, so the good one must not be saved either.
  EXPECT_EQ(a.c.send("POST", "/v1/custom/snippet/add", {{"token", preview["token"]}, {"selected", {0, 1}}, {"values", json::object()}}).status, 422);
  std::stringstream text;
  // A secrets file that was never written reads as empty text, which meets the check below just as
  // well as one without the key.
  text << std::ifstream(a.dir.path() + "/secrets.json").rdbuf();
  EXPECT_EQ(text.str().find("kept-nowhere-31"), std::string::npos);
  EXPECT_EQ(a.c.get("/v1/custom").json_body()["count"], 0);
}
