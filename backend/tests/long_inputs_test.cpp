// Long text and deep nesting where users paste or type it: every form is answered (read, or refused
// with a clear 422) and the backend is still there afterwards. Each of these once took the whole
// process down by exhausting its stack.
#include <glib.h>
#include <gtest/gtest.h>

#include "harness.hpp"

using namespace korvi_test;

namespace {

// nested(3) is "[[[]]]": balanced, so a refusal is about depth and not about syntax.
std::string nested(size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// Reads both error shapes: the first msg of a list, or a plain string; anything else gives "". The
// reply must be a JSON object, since value() throws on other types.
std::string detail_text(const Response& r) {
  json d = r.json_body().value("detail", json());
  return d.is_array() && !d.empty() ? d[0].value("msg", "") : d.is_string() ? d.get<std::string>() : "";
}

}  // namespace

TEST(LongInputs, ALongMessageCanStillBeCheckedForSharing) {
  TempDir dir;
  TestServer server(TestServer::options(dir.path()));
  // The long run has no space or @, so a search for addresses has 60,000 letters to get through
  // before the real findings.
  const std::string message = std::string(60000, 'a') + " write to ana@example.com or call +351 912 345 678";
  auto seeded = request(server.port(), {"POST", "/__control/seed", {},
                                        json{{"conversations", json::array({{{"title", "Long"},
                                                                             {"messages", json::array({{{"role", "user"}, {"content", message}}})}}})}}
                                            .dump()});
  // The token comes from the seed reply, because the seeded conversation belongs to that account.
  Client c{server.port(), seeded.json_body().value("token", "")};
  std::string conv = seeded.json_body()["conversation_ids"][0];
  Response r = c.send("POST", "/v1/conversations/" + conv + "/share-chat-check", json::object());
  ASSERT_EQ(r.status, 200) << r.body.substr(0, 300);
  // Exact equality also fixes the order of the findings and shows that the long run is not
  // reported as one.
  EXPECT_EQ(r.json_body()["messages"][0]["findings"],
            (json::array({{{"text", "ana@example.com"}, {"kind", "email address"}}, {{"text", "+351 912 345 678"}, {"kind", "phone number"}}})));
  EXPECT_EQ(c.get("/health").status, 200);
}

TEST(LongInputs, LongAndDeepFieldsAreAnsweredNotFatal) {
  OneAccount a;
  const std::string pw = "abcd EFGH 1234 ijkl MNOP 5678";
  const std::string run(90000, 'a');
  // The configuration is dumped to a string first, because the endpoint takes JSON text inside a
  // JSON field.
  auto snippet = [](const json& server) { return json{{"text", json{{"mcpServers", {{"svc", server}}}}.dump()}}; };
  // Sizes are chosen to meet one limit at a time. The accepted site address is 25 + 1,900 = 1,925
  // characters, under 2,048, and 45,000 nested pairs make 90,000 brackets, under the 100,000
  // character limit, so only depth can refuse them. Rows 3 and 4 are used again by index below, so
  // new rows belong at the end.
  struct Case {
    const char* what;
    std::string method, path;
    json body;
    int status;
    const char* says;  // part of the error's text, or "" for a reply that is not an error
  } cases[] = {
      {"a store name past any host name", "POST", "/v1/sites/shopify",
       {{"shop", run + ".myshopify.com"}, {"access_token", "shpat_x"}}, 422, "store's address"},
      {"a site address past the longest kept", "POST", "/v1/sites/wordpress",
       {{"url", "https://" + run}, {"username", "ann"}, {"app_password", pw}}, 422, "at most 2,048 characters"},
      {"a long site address that is still one", "POST", "/v1/sites/wordpress",
       {{"url", "https://blog.example.com/" + std::string(1900, 'p')}, {"username", "ann"}, {"app_password", pw}}, 200, ""},
      {"a header left to fill in, very long", "POST", "/v1/custom/snippet/preview",
       snippet({{"url", "https://mcp.example.com"}, {"headers", {{"Authorization", "<" + run}}}}), 200, ""},
      {"a setting that names a long placeholder", "POST", "/v1/custom/snippet/preview",
       snippet({{"command", "npx"}, {"args", {"tool"}}, {"env", {{"API_KEY", "Bearer <" + run + ">"}}}}), 200, ""},
      {"a snippet longer than any block", "POST", "/v1/custom/snippet/preview",
       {{"text", std::string(200000, ' ') + "{}"}}, 422, "at most 100,000 characters"},
      {"arguments nested far down", "POST", "/v1/custom/snippet/preview",
       {{"text", R"({"mcpServers":{"svc":{"command":"npx","args":)" + nested(45000) + "}}}"}}, 422, "nests its brackets too deeply"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Response r = a.c.send(c.method, c.path, c.body);
    ASSERT_EQ(r.status, c.status) << r.body.substr(0, 300);
    if (*c.says) {
      EXPECT_NE(detail_text(r).find(c.says), std::string::npos) << r.body.substr(0, 300);
    }
  }
  // What the long placeholders were read as.
  Response header = a.c.send("POST", "/v1/custom/snippet/preview", cases[3].body);
  json h = header.json_body()["servers"][0]["headers"][0];
  EXPECT_TRUE(h["placeholder"].get<bool>());
  // This placeholder has no closing bracket, so the hint keeps the opening one.
  EXPECT_EQ(h["hint"], "<" + run);
  Response env = a.c.send("POST", "/v1/custom/snippet/preview", cases[4].body);
  json e = env.json_body()["servers"][0]["env"][0];
  EXPECT_TRUE(e["placeholder"].get<bool>());
  // Here the brackets are closed, so the hint is only the text between them, without "Bearer ".
  EXPECT_EQ(e["hint"], run);
  EXPECT_TRUE(e["secret"].get<bool>());

  // A body whose fields are stored as sent is refused when nested past reason.
  Response film = a.c.send_raw("POST", "/v1/cloud-films/status", R"({"title":)" + nested(200000) + "}");
  // The body was sent as raw text, so the test itself never builds a value 200,000 levels deep.
  EXPECT_EQ(film.status, 422);
  EXPECT_EQ(a.c.get("/health").status, 200);
}

TEST(LongInputs, ChatTitlesKeepTwoHundredCharacters) {
  OneAccount a;
  std::string long_title;
  // Each round adds two characters but three bytes, so 300 characters take 450 bytes.
  for (int i = 0; i < 150; ++i) long_title += "aé";  // 300 characters, a cut may fall inside "é"
  // Counts characters, where size() would count bytes: the 200 kept here take 300 bytes.
  auto chars = [](const std::string& s) { return g_utf8_strlen(s.c_str(), static_cast<gssize>(s.size())); };
  json made = a.c.send("POST", "/v1/conversations", {{"title", long_title}}).json_body();
  std::string id = made.value("id", "");
  EXPECT_EQ(chars(made["title"]), 200);
  // The extra "é" moves everything by two bytes, so a cut at a fixed byte offset would meet the
  // characters at a different point than on creation.
  Response renamed = a.c.send("PATCH", "/v1/conversations/" + id, {{"title", "é" + long_title}});
  ASSERT_EQ(renamed.status, 200) << renamed.body;
  std::string title = a.c.get("/v1/conversations/" + id).json_body()["title"];
  EXPECT_EQ(chars(title), 200);
  EXPECT_TRUE(g_utf8_validate(title.c_str(), static_cast<gssize>(title.size()), nullptr));
  // The kept title must be a prefix of what was sent, with nothing replaced or appended at the
  // cut.
  EXPECT_EQ(("é" + long_title).rfind(title, 0), 0u);
}
