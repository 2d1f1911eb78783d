// Google accounts sign in through the user's own client and keep their products per account;
// WordPress sites connect over https only, Shopify stores by their store address; Outlook accounts
// need the user's app registration; secrets never come back in a reply.
#include <gtest/gtest.h>

#include "harness.hpp"

using namespace korvi_test;

namespace {

// Follows a stand-in sign-in address through its page and back to the callback.
int finish_sign_in(const OneAccount& a, const std::string& url) {
  Response page = request(a.server.port(), {"GET", url.substr(url.find('/', url.find("://") + 3)), {}, ""});
  // A link that is refused doesn't redirect. Its own status is returned, so a caller can tell a
  // used or unknown link from a finished sign-in.
  if (page.status != 303) return page.status;
  std::string back = page.headers["location"];
  Response done = request(a.server.port(), {"GET", back, {}, ""});
  // Follows one more redirect, from the callback to the page the user ends on. A result of 200
  // therefore means that the whole chain worked, and a callback that fails gives its own status.
  return done.status == 303 ? request(a.server.port(), {"GET", done.headers["location"], {}, ""}).status : done.status;
}

// A null account asks for a new sign-in, while an id adds products to that account. It returns
// just the body, so tests that expect a refusal send the request themselves to see the status.
json google_connect(const OneAccount& a, const json& products, const json& account = nullptr) {
  return a.c.send("POST", "/v1/google/connect", {{"products", products}, {"account_id", account}}).json_body();
}

// The secret's first letters are what a test below searches for in the reply, so a change here
// must keep that search in step.
const json kClient = {{"client_id", "123-abc.apps.googleusercontent.com"}, {"client_secret", "GOCSPX-secret-1"}};

}  // namespace

TEST(GoogleSites, GoogleAccountsSignInThroughTheUsersClientAndKeepTheirOwnProducts) {
  OneAccount a;
  // The steps go from no client (409) through a malformed client id (400) to a saved one. The same
  // connect request can work only after the last of these.
  EXPECT_EQ(a.c.send("POST", "/v1/google/connect", {{"products", {"gmail"}}, {"account_id", nullptr}}).status, 409);
  EXPECT_EQ(a.c.send("PUT", "/v1/google/client", {{"client_id", "not-a-google-id"}, {"client_secret", "s"}}).status, 400);
  ASSERT_EQ(a.c.send("PUT", "/v1/google/client", kClient).status, 200);
  json view = a.c.get("/v1/google").json_body();
  EXPECT_TRUE(view["configured"].get<bool>());
  EXPECT_EQ(view.dump().find("GOCSPX"), std::string::npos);
  // An empty product list is refused, and one unknown product spoils the whole request even beside
  // a valid one.
  EXPECT_EQ(a.c.send("POST", "/v1/google/connect", {{"products", json::array()}, {"account_id", nullptr}}).status, 422);
  EXPECT_EQ(a.c.send("POST", "/v1/google/connect", {{"products", {"gmail", "fax"}}, {"account_id", nullptr}}).status, 422);

  EXPECT_EQ(finish_sign_in(a, google_connect(a, {"gmail", "calendar"})["auth_url"]), 200);
  json first = a.c.get("/v1/google").json_body()["accounts"][0];
  EXPECT_EQ(first["status"], "connected");
  // The first account becomes the default without being asked to. The second one, added further
  // down, must not take that over.
  EXPECT_TRUE(first["is_default"].get<bool>());
  // Adding products to the same account keeps what it had and signs no new account in.
  EXPECT_EQ(finish_sign_in(a, google_connect(a, {"drive"}, first["id"])["auth_url"]), 200);
  json accounts = a.c.get("/v1/google").json_body()["accounts"];
  ASSERT_EQ(accounts.size(), 1u);
  // The comparison depends on order: the products held before come first and the added one last.
  EXPECT_EQ(accounts[0]["products"], json({"gmail", "calendar", "drive"}));
  // A used sign-in link does nothing a second time.
  std::string url = google_connect(a, {"contacts"})["auth_url"];
  EXPECT_EQ(finish_sign_in(a, url), 200);
  EXPECT_NE(finish_sign_in(a, url), 200);

  accounts = a.c.get("/v1/google").json_body()["accounts"];
  ASSERT_EQ(accounts.size(), 2u);
  EXPECT_FALSE(accounts[1]["is_default"].get<bool>());
  // The second account is made the default just so that deleting it leaves none. The first account
  // must then take the role back.
  EXPECT_EQ(a.c.send("POST", "/v1/google/accounts/" + accounts[1]["id"].get<std::string>() + "/default", json::object()).status, 200);
  EXPECT_EQ(a.c.send("DELETE", "/v1/google/accounts/" + accounts[1]["id"].get<std::string>(), json::object()).status, 200);
  accounts = a.c.get("/v1/google").json_body()["accounts"];
  ASSERT_EQ(accounts.size(), 1u);
  EXPECT_TRUE(accounts[0]["is_default"].get<bool>()) << "the default moves to the account that is left";
  EXPECT_EQ(a.c.send("DELETE", "/v1/google/accounts/nobody", json::object()).status, 404);

  // Tokens of the old client can't be refreshed by a new one: the account must sign in again.
  a.c.send("PUT", "/v1/google/client", {{"client_id", "456-def.apps.googleusercontent.com"}, {"client_secret", "GOCSPX-2"}});
  EXPECT_EQ(a.c.get("/v1/google").json_body()["accounts"][0]["status"], "needs_reconnect");
  // Signing in with the existing id repairs the account under the new client. The id read before
  // the client changed is still valid.
  EXPECT_EQ(finish_sign_in(a, google_connect(a, {"gmail"}, accounts[0]["id"])["auth_url"]), 200);
  EXPECT_EQ(a.c.get("/v1/google").json_body()["accounts"][0]["status"], "connected");
}

TEST(GoogleSites, AWordPressSiteConnectsOverHttpsOnlyAndIsTestedAndRemoved) {
  OneAccount a;
  // The password starts with "abcd", which is the text searched for below to check that the reply
  // doesn't repeat it.
  const std::string pw = "abcd EFGH 1234 ijkl MNOP 5678";
  struct Case {
    std::string url, password;
    int status;
  };
  // A plain http address and a password that is too short give 400, and an empty address gives
  // 422. The last row is well formed but its site can't be reached, which is 502.
  for (const Case& c : {Case{"http://blog.example.com", pw, 400}, Case{"", pw, 422}, Case{"https://blog.example.com", "short", 400},
                        Case{"https://gone.invalid", pw, 502}}) {
    Response r = a.c.send("POST", "/v1/sites/wordpress", {{"url", c.url}, {"username", "ann"}, {"app_password", c.password}});
    EXPECT_EQ(r.status, c.status) << c.url << " " << c.password;
  }
  EXPECT_TRUE(a.c.get("/v1/sites").json_body()["connections"].empty()) << "a refused site is not kept";

  Response ok = a.c.send("POST", "/v1/sites/wordpress", {{"url", "HTTPS://shop.example.com/"}, {"username", " ann "}, {"app_password", pw}});
  ASSERT_EQ(ok.status, 200);
  EXPECT_EQ(ok.body.find("abcd"), std::string::npos);
  // The same address again replaces the connection instead of adding a second one.
  a.c.send("POST", "/v1/sites/wordpress", {{"url", "https://shop.example.com"}, {"username", "ann"}, {"app_password", pw}});
  json list = a.c.get("/v1/sites").json_body()["connections"];
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["url"], "https://shop.example.com");
  EXPECT_EQ(list[0]["status"], "connected");
  EXPECT_TRUE(list[0]["info"]["woocommerce"].get<bool>());
  std::string id = list[0]["id"];
  Response tested = a.c.send("POST", "/v1/sites/" + id + "/test", json::object());
  EXPECT_EQ(tested.status, 200);
  EXPECT_EQ(tested.json_body()["status"], "connected");
  EXPECT_EQ(a.c.send("DELETE", "/v1/sites/" + id, json::object()).status, 200);
  // The id is unknown after the delete, so testing it gives 404 and not a failed connection.
  EXPECT_EQ(a.c.send("POST", "/v1/sites/" + id + "/test", json::object()).status, 404);
}

TEST(GoogleSites, AShopifyStoreConnectsByItsStoreAddressWithAnAppOrAToken) {
  OneAccount a;
  struct Case {
    json body;
    int status;
  };
  // The first row has a plausible token, so its 422 comes from the underscore in the store name. A
  // client id without its secret is also 422, and a token that is refused is 400. The last two
  // rows show both accepted ways in: a token, or a client id with its secret.
  for (const Case& c : {Case{{{"shop", "my_store.myshopify.com"}, {"access_token", "shpat_1"}}, 422},
                        Case{{{"shop", "mystore.myshopify.com"}, {"client_id", "id"}}, 422},
                        Case{{{"shop", "mystore.myshopify.com"}, {"access_token", "wrong"}}, 400},
                        Case{{{"shop", "mystore.myshopify.com"}, {"access_token", "shpat_abc"}}, 200},
                        Case{{{"shop", "other.myshopify.com"}, {"client_id", "id"}, {"client_secret", "sec"}}, 200}})
    EXPECT_EQ(a.c.send("POST", "/v1/sites/shopify", c.body).status, c.status) << c.body.dump();
  json list = a.c.get("/v1/sites").json_body()["connections"];
  // Two different stores make two connections, listed in the order they were added. The three
  // refused rows left nothing behind.
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]["platform"], "shopify");
  EXPECT_EQ(list[0]["url"], "https://mystore.myshopify.com");
  // The whole list is searched as text, so the token would be found under whatever field it
  // appeared.
  EXPECT_EQ(list.dump().find("shpat_"), std::string::npos);
}

TEST(GoogleSites, OutlookSignsInOnlyWithTheUsersAppAndCallsBackToTheStandIn) {
  OneAccount a;
  // Starting without a saved client id is 409. An id of the wrong form is 422, while the long one
  // is accepted with spaces around it.
  EXPECT_EQ(a.c.send("POST", "/v1/connect/outlook/start", json::object()).status, 409);
  EXPECT_EQ(a.c.send("PUT", "/v1/connect/outlook/client", {{"client_id", "abc"}}).status, 422);
  ASSERT_EQ(a.c.send("PUT", "/v1/connect/outlook/client", {{"client_id", " 1A2B3C4D-0000-1111-2222-333344445555 "}}).status, 200);
  // Each sign-in here adds an account, unlike a WordPress site, where the same address replaces
  // the earlier one. The first stays the default until it is deleted, and then the other takes
  // over.
  for (int i = 0; i < 2; ++i)
    EXPECT_EQ(finish_sign_in(a, a.c.send("POST", "/v1/connect/outlook/start", json::object()).json_body()["auth_url"]), 200);
  json list = a.c.get("/v1/connect/accounts").json_body();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]["service"], "outlook");
  EXPECT_TRUE(list[0]["is_default"].get<bool>());
  EXPECT_EQ(a.c.send("DELETE", "/v1/connect/accounts/" + list[0]["id"].get<std::string>(), json::object()).status, 200);
  list = a.c.get("/v1/connect/accounts").json_body();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_TRUE(list[0]["is_default"].get<bool>());

  // Microsoft's redirect lands on the Outlook callback, which finishes the same pending sign-in.
  std::string url = a.c.send("POST", "/v1/connect/outlook/start", json::object()).json_body()["auth_url"];
  // Skips the six characters of "state=" and takes the rest of the address, so this relies on
  // state being the last parameter.
  std::string state = url.substr(url.find("state=") + 6);
  // The helper ignores the host "x" and starts at the callback itself, passing over the provider's
  // page. One account was left above, so a finished sign-in brings the list to two.
  EXPECT_EQ(finish_sign_in(a, "http://x/v1/connect/outlook/callback?code=ok&state=" + state), 200);
  EXPECT_EQ(a.c.get("/v1/connect/accounts").json_body().size(), 2u);
}

TEST(GoogleSites, WixConnectsByANamedSignInOrAnApiKey) {
  OneAccount a;
  // A nickname of blanks counts as missing. The key route likewise needs its account id, so an
  // empty one is 422.
  EXPECT_EQ(a.c.send("POST", "/v1/connectors/wix/add-account", {{"nickname", " "}}).status, 422);
  EXPECT_EQ(finish_sign_in(a, a.c.send("POST", "/v1/connectors/wix/add-account", {{"nickname", "Bakery"}}).json_body()["auth_url"]), 200);
  EXPECT_EQ(a.c.send("POST", "/v1/connectors/wix/api-key", {{"api_key", "IST.k"}, {"account_id", ""}}).status, 422);
  Response keyed = a.c.send("POST", "/v1/connectors/wix/api-key", {{"api_key", "IST.k"}, {"account_id", "acc-1"}});
  EXPECT_EQ(keyed.json_body()["status"], "connected");
  // The list is refreshed before it is read. Its text must not contain the key that was just
  // saved.
  json sites = a.c.send("POST", "/v1/connectors/wix/sites/refresh", json::object()).json_body()["sites"];
  EXPECT_EQ(sites.size(), 2u);
  EXPECT_EQ(sites.dump().find("IST.k"), std::string::npos);
  // A project picks among them.
  json project = a.c.send("POST", "/v1/projects", {{"name", "Shop"}}).json_body();
  json wix = a.c.get("/v1/projects/" + project["id"].get<std::string>() + "/sites").json_body()["platforms"]["wix"];
  // The project is offered the same number of sites as the refresh returned.
  EXPECT_EQ(wix["options"].size(), 2u);
}

TEST(GoogleSites, GoogleAccountsAndSitesJoinTheSharedAccountsList) {
  OneAccount a;
  // The results of these set-up calls aren't checked here. If one of them fails, the checks on the
  // shared list further down show it.
  a.c.send("PUT", "/v1/google/client", kClient);
  finish_sign_in(a, google_connect(a, {"gmail"})["auth_url"]);
  a.c.send("POST", "/v1/sites/wordpress", {{"url", "https://blog.example.com"}, {"username", "ann"}, {"app_password", "abcd EFGH 1234 ijkl MNOP 5678"}});
  json lists = a.c.get("/v1/connector-accounts").json_body()["connectors"];
  // Both start as null, so a connector missing from the list fails at the is_object checks instead
  // of being compared as an empty row.
  json google = nullptr, wordpress = nullptr;
  for (const auto& c : lists) {
    if (c["connector"] == "google") google = c["accounts"][0];
    if (c["connector"] == "wordpress") wordpress = c["accounts"][0];
  }
  ASSERT_TRUE(google.is_object());
  ASSERT_TRUE(wordpress.is_object());
  EXPECT_EQ(google["label"], "user@korvi.test");
  EXPECT_EQ(wordpress["url"], "https://blog.example.com");
  // A nickname given in the Manage dialog stays with the account's own record.
  EXPECT_EQ(a.c.send("PATCH", "/v1/connector-accounts/" + google["ref"].get<std::string>(), {{"nickname", "Work"}}).status, 200);
  // Reads the account through its own route to see that the nickname changed neither its email nor
  // its products.
  json account = a.c.get("/v1/google").json_body()["accounts"][0];
  EXPECT_EQ(account["email"], "user@korvi.test");
  EXPECT_EQ(account["products"], json({"gmail"}));
  // The ref from the shared list is enough to remove the site itself, so it must be gone from the
  // sites route too and not just from this list.
  EXPECT_EQ(a.c.send("DELETE", "/v1/connector-accounts/" + wordpress["ref"].get<std::string>(), json::object()).status, 200);
  EXPECT_TRUE(a.c.get("/v1/sites").json_body()["connections"].empty());
}
