// What a project's chats may use: the connectors ticked for it, the home devices, one account per
// kind, one site per platform, its Google choices and its skill packs; Everyday chats keep the
// defaults and one project's choices never reach another.
#include <gtest/gtest.h>

#include "harness.hpp"

using namespace korvi_test;

namespace {

// The base OneAccount is built first, so the client c is ready when the member initialisers call
// project(). The members are then filled in the order declared, and the constructor body runs
// last. It connects openweather and linear, so each test starts with two connectors, two new
// projects and the id of the Everyday project.
struct Projects : OneAccount {
  std::string shop = project("Shop website");
  std::string other = project("Taxes");
  std::string everyday = c.get("/v1/context").json_body()["project"]["id"];
  Projects() {
    c.send("POST", "/v1/settings/secrets/openweather", {{"value", "ow-key"}});
    c.send("POST", "/v1/connectors/openweather/test", json::object());
    c.send("POST", "/v1/rest/linear/key", {{"fields", {{"api_key", "lin-1"}}}});
  }
  std::string project(const std::string& name) const { return c.send("POST", "/v1/projects", {{"name", name}}).json_body()["id"]; }
  std::string path(const std::string& id, const std::string& part) const { return "/v1/projects/" + id + "/" + part; }
  // Returns the ids that are switched on, in the order the server lists them, so tests can compare
  // whole vectors. Inside the loop c is a row of the list and hides the client of the same name,
  // which is why the request is made before the loop.
  std::vector<std::string> on(const std::string& id) const {
    std::vector<std::string> out;
    json list = c.get(path(id, "connectors")).json_body()["connectors"];
    for (const auto& c : list)
      if (c["on"] == true) out.push_back(c["id"]);
    return out;
  }
};

}  // namespace

TEST(ProjectLinks, AProjectGetsOnlyTheConnectorsTickedForIt) {
  Projects p;
  json view = p.c.get(p.path(p.shop, "connectors")).json_body();
  EXPECT_EQ(view["general"], false);
  // Both connected services are listed for a new project although neither is on. The list shows
  // what can be ticked, and the "on" field shows what is.
  ASSERT_EQ(view["connectors"].size(), 2u) << view.dump();
  EXPECT_TRUE(p.on(p.shop).empty());
  EXPECT_EQ(p.on(p.everyday), (std::vector<std::string>{"openweather", "linear"}));

  // Unknown and repeated ids are dropped without an error: "linear", "no-such", "linear" ends up
  // as linear alone. Row 1 is linear because the list keeps the order seen for the Everyday
  // project, openweather first.
  json saved = p.c.send("PUT", p.path(p.shop, "connectors"), {{"connectors", {"linear", "no-such", "linear"}}}).json_body();
  EXPECT_EQ(saved["connectors"][1]["on"], true);
  EXPECT_EQ(p.on(p.shop), std::vector<std::string>{"linear"});
  EXPECT_TRUE(p.on(p.other).empty());
  // The Everyday project's set can't be edited, so even a well-formed empty list gives 409. A list
  // holding a number is malformed and gives 422.
  EXPECT_EQ(p.c.send("PUT", p.path(p.everyday, "connectors"), {{"connectors", json::array()}}).status, 409);
  EXPECT_EQ(p.c.send("PUT", p.path(p.shop, "connectors"), {{"connectors", {1}}}).status, 422);
}

TEST(ProjectLinks, HomeDevicesAreOnInEverydayChatsAndChosenPerProject) {
  Projects p;
  EXPECT_EQ(p.c.get(p.path(p.everyday, "home")).json_body()["enabled"], true);
  EXPECT_EQ(p.c.get(p.path(p.shop, "home")).json_body()["enabled"], false);
  // The new value must appear in the reply and again in a separate read, while the other project
  // stays off.
  EXPECT_EQ(p.c.send("PUT", p.path(p.shop, "home"), {{"enabled", true}}).json_body()["enabled"], true);
  EXPECT_EQ(p.c.get(p.path(p.shop, "home")).json_body()["enabled"], true);
  EXPECT_EQ(p.c.get(p.path(p.other, "home")).json_body()["enabled"], false);
  // A string is not taken as a boolean, so "yes" gives 422.
  EXPECT_EQ(p.c.send("PUT", p.path(p.shop, "home"), {{"enabled", "yes"}}).status, 422);
}

TEST(ProjectLinks, AccountsAreChosenFromWhatIsConnectedOrTypedWhenTheKindAsks) {
  Projects p;
  auto put = [&](const json& body) { return p.c.send("PUT", p.path(p.shop, "accounts"), body); };
  json kinds = p.c.get(p.path(p.shop, "accounts")).json_body()["accounts"];
  // This kind accepts a typed reference, whereas linear offers the one account connected by the
  // fixture's key.
  EXPECT_EQ(kinds["mcp:meta_ads"]["free_text"], true);
  ASSERT_EQ(kinds["linear"]["options"].size(), 1u);
  // The rows run in order on one project. A typed reference must have the right form, so "my
  // account" is 422. One that is not among the connected options is 409, an unknown kind is 404
  // and a missing kind is 422.
  const struct {
    json body;
    int status;
  } cases[] = {
      {{{"kind", "mcp:meta_ads"}, {"ref", "act_1234567890"}}, 200},
      {{{"kind", "mcp:meta_ads"}, {"ref", "my account"}}, 422},
      {{{"kind", "linear"}, {"ref", "linear-9"}}, 409},
      {{{"kind", "nothing"}, {"ref", nullptr}}, 404},
      {{{"ref", nullptr}}, 422},
      {{{"kind", "linear"}, {"ref", "linear-1"}, {"label", "Linear key"}}, 200},
  };
  for (const auto& c : cases) EXPECT_EQ(put(c.body).status, c.status) << c.body.dump();
  // Read again after all the rows: act_1234567890 is still chosen, so the refused "my account"
  // that followed it did not overwrite or clear it.
  kinds = p.c.get(p.path(p.shop, "accounts")).json_body()["accounts"];
  EXPECT_EQ(kinds["mcp:meta_ads"]["chosen"]["ref"], "act_1234567890");
  EXPECT_EQ(kinds["linear"]["chosen"]["ref"], "linear-1");
  EXPECT_TRUE(p.c.get(p.path(p.other, "accounts")).json_body()["accounts"]["linear"]["chosen"].is_null());
  // A null ref clears the choice. It is the way back from linear-1 to no chosen account.
  EXPECT_TRUE(put({{"kind", "linear"}, {"ref", nullptr}}).json_body()["accounts"]["linear"]["chosen"].is_null());
}

TEST(ProjectLinks, SitesAndGoogleOfferOnlyWhatIsConnected) {
  Projects p;
  json sites = p.c.get(p.path(p.shop, "sites")).json_body()["platforms"];
  EXPECT_EQ(sites["wordpress"]["name"], "WordPress");
  // A platform is listed even when no site of it is connected, with an empty set of options.
  EXPECT_TRUE(sites["shopify"]["options"].empty());
  // A known platform with a site that isn't connected is 409, and an unknown platform is 422. A
  // null site_ref means no choice, so it is accepted for wix although no wix site exists.
  EXPECT_EQ(p.c.send("PUT", p.path(p.shop, "sites"), {{"platform", "shopify"}, {"site_ref", "shop-1"}, {"label", "Shop"}}).status, 409);
  EXPECT_EQ(p.c.send("PUT", p.path(p.shop, "sites"), {{"platform", "myspace"}, {"site_ref", nullptr}}).status, 422);
  EXPECT_EQ(p.c.send("PUT", p.path(p.shop, "sites"), {{"platform", "wix"}, {"site_ref", nullptr}, {"label", ""}}).status, 200);

  json google = p.c.get(p.path(p.everyday, "google")).json_body();
  EXPECT_EQ(google["is_general"], true);
  // No Google account is connected here, so the Everyday project has neither a chosen account nor
  // one that would be used in its place.
  EXPECT_TRUE(google["effective_account"].is_null());
  EXPECT_TRUE(google["settings"]["account_id"].is_null());
  EXPECT_EQ(p.c.send("PUT", p.path(p.shop, "google"), {{"account_id", "nobody@example.com"}}).status, 422);
  // The property is kept although the account is null, so the two settings don't depend on each
  // other. An account that isn't connected is refused above with 422.
  EXPECT_EQ(p.c.send("PUT", p.path(p.shop, "google"), {{"account_id", nullptr}, {"ga_property", "properties/1"}}).status, 200);
  EXPECT_EQ(p.c.get(p.path(p.shop, "google")).json_body()["settings"]["ga_property"], "properties/1");
}

TEST(ProjectLinks, APacksSwitchTicksItsSkillsInThatProjectOnly) {
  Projects p;
  // Fetches the packs anew on each call and returns the matching row, or null when there is none.
  // The null is wrapped in json because both returns of the lambda must have the same type.
  auto pack = [&](const std::string& project, const std::string& id) {
    json rows = p.c.get("/v1/skill-packs?project_id=" + project).json_body();
    for (const auto& row : rows)
      if (row["id"] == id) return row;
    return json(nullptr);
  };
  json business = pack(p.shop, "business");
  ASSERT_TRUE(business.is_object());
  EXPECT_EQ(business["ticked"], 0);
  EXPECT_EQ(business["on"], false);
  EXPECT_EQ(pack(p.other, "business")["suggested"], false);
  json packs = p.c.send("PUT", p.path(p.shop, "packs/business"), {{"on", true}}).json_body();
  ASSERT_TRUE(packs.is_array());
  // Switching a pack on must tick every skill in it, so the ticked number has to equal the pack's
  // own count, whatever that count is.
  EXPECT_EQ(pack(p.shop, "business")["ticked"], pack(p.shop, "business")["count"]);
  EXPECT_EQ(pack(p.shop, "business")["on"], true);
  EXPECT_EQ(pack(p.other, "business")["on"], false);

  // Looks for a skill that belongs to no pack, so that it can be switched by itself. If there are
  // several, the last one is used.
  json skills = p.c.get(p.path(p.shop, "skills")).json_body();
  std::string loose;
  for (const auto& s : skills)
    if (s["pack"].is_null()) loose = s["id"];
  // Without this stop an empty id would send the next request to a path with no skill in it.
  ASSERT_FALSE(loose.empty());
  json after = p.c.send("PUT", p.path(p.shop, "skills/" + loose), {{"ticked", false}}).json_body();
  ASSERT_TRUE(after.is_array()) << "the reply is the project's skills list";
  for (const auto& s : after)
    if (s["id"] == loose) EXPECT_EQ(s["ticked"], false);
}

TEST(ProjectLinks, AnUnknownProjectIsNotFoundEverywhere) {
  Projects p;
  // Every part must check the project before it answers. Falling back to defaults for an unknown
  // id would show here as a 200, and the part's name is printed to tell which one did.
  for (const char* part : {"google", "sites", "accounts", "home", "connectors"})
    EXPECT_EQ(p.c.get(p.path("proj_missing", part)).status, 404) << part;
  EXPECT_EQ(p.c.get("/v1/skill-packs?project_id=proj_missing").status, 404);
}
