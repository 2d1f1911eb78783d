// The accounts of a multi-account connector as the Manage dialog drives them: listed with one
// default, renamed, made the default and disconnected, each account the user's own.
#include <gtest/gtest.h>

#include "harness.hpp"

using namespace korvi_test;

namespace {

// Drives the connector-account routes over HTTP with two accounts of one connector already added.
// The constructor posts two keys and keeps the refs from the replies, and the readers fetch the
// list afresh on each call, so an expectation made after a change sees the server's state and not
// a cached copy. The tests take the pair through its whole life, try changes that must be refused,
// and repeat the calls as a second signed-in user.
struct TwoLinearAccounts : OneAccount {
  std::string first, second;
  TwoLinearAccounts() {
    first = c.send("POST", "/v1/rest/linear/key", {{"fields", {{"api_key", "lin-1"}}}}).json_body()["account"];
    second = c.send("POST", "/v1/rest/linear/key", {{"fields", {{"api_key", "lin-2"}}}}).json_body()["account"];
  }
  json accounts() const {
    json list = c.get("/v1/connector-accounts").json_body()["connectors"];
    // A connector with no entry in the list gives an empty array, so size() and empty() still work
    // once its last account is gone.
    for (const auto& e : list)
      if (e["connector"] == "linear") return e["accounts"];
    return json::array();
  }
  json account(const std::string& ref) const {
    for (const auto& a : accounts())
      if (a["ref"] == ref) return a;
    // An unknown ref gives null. Reading a field of that null gives null again, so a comparison
    // with true or a string fails as a plain mismatch instead of throwing.
    return nullptr;
  }
  int patch(const std::string& ref, const json& body) const {
    return c.send("PATCH", "/v1/connector-accounts/" + ref, body).status;
  }
};

}  // namespace

TEST(ConnectorAccounts, ListedWithOneDefaultThenRenamedMadeDefaultAndRemoved) {
  TwoLinearAccounts a;
  ASSERT_EQ(a.accounts().size(), 2u);
  EXPECT_EQ(a.account(a.first)["is_default"], true);
  EXPECT_EQ(a.account(a.second)["is_default"], false);
  EXPECT_EQ(a.account(a.second)["status"], "connected");
  EXPECT_TRUE(a.account(a.second)["nickname"].is_null());

  EXPECT_EQ(a.patch(a.second, {{"nickname", "  Work  "}}), 200);
  EXPECT_EQ(a.account(a.second)["nickname"], "Work");
  // Names are compared without regard to case: "WORK" for the first account clashes with the
  // trimmed "Work" that the second now holds.
  Response clash = a.c.send("PATCH", "/v1/connector-accounts/" + a.first, {{"nickname", "WORK"}});
  EXPECT_EQ(clash.status, 409);
  EXPECT_NE(clash.json_body()["detail"].get<std::string>().find("already called"), std::string::npos);
  EXPECT_EQ(a.patch(a.second, {{"nickname", "work"}}), 200) << "its own name in another case is fine";
  // A name of spaces only trims to nothing, which clears the nickname to null and doesn't store an
  // empty string.
  EXPECT_EQ(a.patch(a.second, {{"nickname", " "}}), 200);
  EXPECT_TRUE(a.account(a.second)["nickname"].is_null());

  EXPECT_EQ(a.patch(a.second, {{"is_default", true}}), 200);
  EXPECT_EQ(a.account(a.first)["is_default"], false);
  EXPECT_EQ(a.account(a.second)["is_default"], true);

  // Removing the default hands it to the account that stays.
  EXPECT_EQ(a.c.send("DELETE", "/v1/connector-accounts/" + a.second, json::object()).status, 200);
  ASSERT_EQ(a.accounts().size(), 1u);
  EXPECT_EQ(a.account(a.first)["is_default"], true);
  EXPECT_EQ(a.c.send("DELETE", "/v1/connector-accounts/" + a.second, json::object()).status, 404);

  EXPECT_EQ(a.c.send("DELETE", "/v1/connector-accounts/" + a.first, json::object()).status, 200);
  EXPECT_TRUE(a.accounts().empty());
  json services = a.c.get("/v1/rest").json_body()["services"];
  for (const auto& s : services)
    if (s["id"] == "linear") EXPECT_EQ(s["status"], "not_connected");
}

TEST(ConnectorAccounts, AChangeThatCannotBeMadeIsRefusedAndChangesNothing) {
  TwoLinearAccounts a;
  // The bodies are an empty change, a default switched off, two wrong types and a name one
  // character too long. The default moves by setting true on another account, so false is refused.
  const struct {
    json body;
    int status;
  } cases[] = {
      {json::object(), 422},
      {{{"is_default", false}}, 422},
      {{{"is_default", "yes"}}, 422},
      {{{"nickname", 7}}, 422},
      {{{"nickname", std::string(81, 'n')}}, 422},
  };
  for (const auto& c : cases) EXPECT_EQ(a.patch(a.second, c.body), c.status) << c.body.dump();
  EXPECT_EQ(a.patch("no-such-account", {{"nickname", "Home"}}), 404);
  // 80 characters pass where 81 were refused above, which fixes the limit at 80.
  EXPECT_EQ(a.patch(a.second, {{"nickname", std::string(80, 'n')}}), 200);
  EXPECT_EQ(a.account(a.first)["is_default"], true);
}

TEST(ConnectorAccounts, AnotherUserNeitherSeesNorChangesThem) {
  TwoLinearAccounts a;
  Client other = sign_in(a.server.port(), "other@korvi.test");
  EXPECT_TRUE(other.get("/v1/connector-accounts").json_body()["connectors"].empty());
  // The answer is the same 404 that an unknown ref gets, so the reply doesn't tell another user
  // that the account exists.
  EXPECT_EQ(other.send("PATCH", "/v1/connector-accounts/" + a.first, {{"is_default", true}}).status, 404);
  EXPECT_EQ(other.send("DELETE", "/v1/connector-accounts/" + a.first, json::object()).status, 404);
  EXPECT_EQ(a.accounts().size(), 2u);
}
