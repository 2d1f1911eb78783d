// Google accounts (one sign-in client of the user's own, several accounts, products granted per
// account) and the user's WordPress sites and Shopify stores. Each user's records live in the
// "google" and "sites" settings; the client secret, account tokens and site passwords go to the
// secrets file only and never come back in a reply.

#include "handlers/common.hpp"
#include "connectors/connector_accounts.hpp"
#include "connectors/custom/custom_store.hpp"
#include "handlers/index.hpp"
#include "connectors/sites/linked_accounts.hpp"
#include "handlers/secrets.hpp"
#include "text_scan.hpp"

namespace korvi_api::handlers {

namespace {

// Room for any real site's address; a longer text is refused before it is read.
constexpr size_t kMaxAddress = 2048;

// Where Google sends the browser back to; Desktop clients accept any loopback address.
const char* const kRedirectUri = "http://127.0.0.1:8000/v1/mcp/oauth/callback";

// The one table of Google services, built on the first call and shared by reference afterwards.
// The key of a row is what google_connect accepts and what an account's products list stores, so
// renaming a key orphans the accounts that already hold it. A missing note is null, and a row
// without a class has an empty array, so every row has the same fields.
const json& products() {
  static const json rows = json::array({
      {{"key", "gmail"}, {"label", "Gmail"}, {"classes", {"restricted"}}, {"allows", "Read, search and draft mail."},
       {"asks_first", "sending, forwarding and deleting mail"},
       {"note", "Google checks apps that read mail closely; in Testing mode only your test users can sign in."}},
      {{"key", "calendar"}, {"label", "Calendar"}, {"classes", {"sensitive"}}, {"allows", "See your calendars and events."},
       {"asks_first", "adding, changing or deleting events and inviting people"}, {"note", nullptr}},
      {{"key", "drive"}, {"label", "Drive & Docs"}, {"classes", {"sensitive", "restricted"}},
       {"allows", "Find, read and create files in Drive, Docs, Sheets and Slides."}, {"asks_first", "sharing, moving or deleting files"},
       {"note", nullptr}},
      {{"key", "contacts"}, {"label", "Contacts"}, {"classes", {"sensitive"}}, {"allows", "Look up people and their addresses."},
       {"asks_first", "adding, changing or deleting contacts"}, {"note", nullptr}},
      {{"key", "search_console"}, {"label", "Search Console"}, {"classes", {"sensitive"}},
       {"allows", "Clicks, queries and indexing of your sites."}, {"asks_first", "submitting sitemaps or removing pages"}, {"note", nullptr}},
      {{"key", "analytics"}, {"label", "Analytics"}, {"classes", json::array()}, {"allows", "Reports of your Analytics properties."},
       {"asks_first", "changing properties and their settings"}, {"note", nullptr}},
      {{"key", "business_profile"}, {"label", "Business Profile"}, {"classes", {"sensitive"}},
       {"allows", "Your locations, reviews and questions."}, {"asks_first", "replying to reviews and changing your listing"},
       {"note", "Google grants this API on request; ask for access in your cloud project first."}},
      {{"key", "youtube"}, {"label", "YouTube"}, {"classes", {"sensitive"}}, {"allows", "Your channel, videos and their analytics."},
       {"asks_first", "uploading, editing or deleting videos and replying to comments"}, {"note", nullptr}},
      {{"key", "ads"}, {"label", "Google Ads"}, {"classes", {"sensitive"}}, {"allows", "Campaigns, budgets and results."},
       {"asks_first", "changing campaigns, budgets or bids"}, {"note", "Needs a developer token from your Ads manager account."}},
  });
  return rows;
}

// Compares with the key only, exactly and case-sensitively: "gmail" is known, "Gmail" is not.
bool known_product(const std::string& key) {
  return std::any_of(products().begin(), products().end(), [&](const json& p) { return p["key"] == key; });
}

// Both halves are needed, and they live in different places: the ID in the settings, the secret in
// the secrets file. If either one is gone, google_connect answers 409 until the client is saved
// again.
bool google_configured(App& app, const std::string& user, const json& g) {
  return !g.value("client_id", "").empty() && has_secret(app, user, "google:client_secret");
}

// Google accounts and each site platform join the shared accounts list, so the Manage dialog and
// the projects pick among them; what it changes comes back to these records.
json site_family(App& app, const std::string& user) {
  json s = load_linked(app, user, "sites");
  json out = json::object();
  // WordPress and Shopify share one connections list, so it is split here by platform. With two
  // WordPress sites and no store, the result holds only "wordpress" with two accounts; a platform
  // without connections is left out.
  for (const auto& [platform, name] : {std::pair{"wordpress", "WordPress"}, std::pair{"shopify", "Shopify"}}) {
    json accounts = json::array();
    for (const auto& c : list_in(s, "connections"))
      if (c.value("platform", "") == platform) accounts.push_back(c);
    if (!accounts.empty()) out[platform] = {{"name", name}, {"tools", 12}, {"accounts", accounts}};
  }
  return out;
}

// Takes back the list of one platform, as site_family handed it out. Records of the other platform
// must be carried over from the stored list, because the caller knows nothing of them and the
// whole list is replaced below.
bool store_sites(App& app, const std::string& user, const std::string& platform, const json& accounts, const json* removed) {
  json s = load_linked(app, user, "sites");
  json kept = json::array();
  for (const auto& c : list_in(s, "connections"))
    if (c.value("platform", "") != platform) kept.push_back(c);
  for (const auto& a : accounts) kept.push_back(a);
  s["connections"] = kept;
  // The secret goes before the records are saved, and a failure here stops the save, so the stored
  // list still shows the site whose password could not be deleted. A null `removed` means that
  // nothing was disconnected and no secret is touched.
  if (removed && !write_secret(app, user, "site:" + removed->value("id", ""), std::nullopt)) return false;
  return app.store->put_setting(user, "sites", s);
}

json google_family(App& app, const std::string& user) {
  json g = load_linked(app, user, "google");
  json accounts = list_in(g, "accounts");
  if (accounts.empty()) return json::object();
  // Google records have an email but no label, so the label is filled in on this copy.
  // store_google takes it off again, which keeps the stored records free of it.
  for (auto& a : accounts) a["label"] = a.value("email", "");
  return {{"google", {{"name", "Google"}, {"tools", products().size()}, {"accounts", accounts}}}};
}

bool store_google(App& app, const std::string& user, const std::string&, const json& accounts, const json* removed) {
  json g = load_linked(app, user, "google");
  json kept = accounts;
  for (auto& a : kept) a.erase("label");
  // Only the accounts are replaced. The client ID, the id counter and the pending flows stay as
  // loaded, and a sign-in in progress would be lost if a fresh object were saved here.
  g["accounts"] = kept;
  if (removed && !write_secret(app, user, "google:account:" + removed->value("id", ""), std::nullopt)) return false;
  return app.store->put_setting(user, "google", g);
}

// The lambda runs once while static objects are initialised, and the bool exists just to make that
// happen. It hooks up the two account families and the step that finishes a Google sign-in started
// by google_connect.
const bool registered = [] {
  add_account_family({site_family, store_sites});
  add_account_family({google_family, store_google});
  on_fake_sign_in("google", [](App& app, const std::string& user, const std::string& flow, bool approved) {
    json g = load_linked(app, user, "google");
    json flows = g.value("flows", json::object());
    // A flow id works once: it is erased below, so a repeated or unknown callback ends here with
    // false.
    if (!flows.contains(flow)) return false;
    json f = flows[flow];
    // A declined sign-in skips the block below but still reaches the save at the end, which is
    // what drops its flow from the settings.
    g["flows"].erase(flow);
    if (approved) {
      json& accounts = list_in(g, "accounts");
      // A string account_id means more products for an existing account, and null means a new
      // account. The account may have been disconnected while the browser was open, so it is
      // looked up again here and not recreated.
      json* account = f["account_id"].is_string() ? find_in(accounts, f["account_id"]) : nullptr;
      if (f["account_id"].is_string() && !account) return false;
      if (!account) {
        std::string id = next_linked_id(g, "g");
        std::string email = accounts.empty() ? f.value("email", "you@gmail.com") : "you+" + id + "@gmail.com";
        accounts.push_back({{"id", id}, {"email", email}, {"is_default", accounts.empty()}, {"products", json::array()}});
        account = &accounts.back();
      }
      // Products are merged, not replaced. An account with gmail that signs in again for gmail and
      // drive ends up with gmail and drive, each listed once.
      for (const auto& p : f["products"])
        if (std::find((*account)["products"].begin(), (*account)["products"].end(), p) == (*account)["products"].end())
          (*account)["products"].push_back(p);
      (*account)["status"] = "connected";
      // The token is stored under the account's id, so signing in again overwrites the old one. It
      // is written before the records, and on failure the account is not saved as connected.
      if (!write_secret(app, user, "google:account:" + (*account)["id"].get<std::string>(), "token-" + flow)) return false;
    }
    return app.store->put_setting(user, "google", g);
  });
  return true;
}();

// A WordPress address: https only, no trailing slash, a host made of name characters.
std::optional<std::string> https_site(const std::string& typed) {
  std::string url = trim_blanks(typed);
  while (!url.empty() && url.back() == '/') url.pop_back();
  if (lower_ascii(url.substr(0, 8)) != "https://") return std::nullopt;
  // The scheme may be typed in any case and is rewritten in lower case; the host and path keep the
  // case they were typed in.
  url = "https://" + url.substr(8);
  // The host, then an optional port of up to five digits, then an optional path without blanks.
  auto host_char = [](char c) { return text_scan::is_alnum(c) || c == '.' || c == '-'; };
  size_t at = 8;
  while (at < url.size() && host_char(url[at])) ++at;
  if (at == 8) return std::nullopt;
  if (at < url.size() && url[at] == ':') {
    size_t port = ++at;
    while (at < url.size() && text_scan::is_digit(url[at])) ++at;
    // Refuses a colon with no digits after it and a port of six digits or more.
    if (at == port || at - port > 5) return std::nullopt;
  }
  if (at < url.size() && url[at] != '/') return std::nullopt;
  for (; at < url.size(); ++at)
    if (text_scan::is_space(url[at])) return std::nullopt;
  return url;
}

std::string host_of(const std::string& url) {
  std::string rest = url.substr(url.find("://") + 3);
  rest = rest.substr(0, rest.find_first_of(":/"));
  return lower_ascii(rest.rfind("www.", 0) == 0 ? rest.substr(4) : rest);
}

bool ends_with(const std::string& s, const std::string& tail) {
  // The length is compared first because the sizes are unsigned: with a shorter `s` the
  // subtraction would wrap to a huge offset and compare would throw.
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Adds the connection, or replaces the one already kept for the same platform and address.
Reply save_site(App& app, const std::string& user, json connection, const std::string& secret) {
  json s = load_linked(app, user, "sites");
  json& list = list_in(s, "connections");
  json* same = nullptr;
  for (auto& c : list)
    if (c["platform"] == connection["platform"] && c["url"] == connection["url"]) same = &c;
  // A replaced connection keeps its id, so whatever refers to the site stays valid and the new
  // secret overwrites the old one under the same key. The counter moves on only for a site that is
  // new.
  connection["id"] = same ? (*same)["id"].get<std::string>() : next_linked_id(s, "site-");
  connection["status"] = "connected";
  connection["detail"] = nullptr;
  // Written before the record, so a connection is not listed as connected when its secret could
  // not be stored.
  if (!write_secret(app, user, "site:" + connection["id"].get<std::string>(), secret)) return store_failed();
  if (same)
    *same = connection;
  else
    list.push_back(connection);
  if (!app.store->put_setting(user, "sites", s)) return store_failed();
  return ok_json(connection);
}

// The stand-in reaches no outside site; names under the reserved .invalid domain never answer.
std::optional<Reply> unreachable(const std::string& url) {
  if (ends_with(host_of(url), ".invalid")) return error_reply(502, "Korvi couldn't reach " + url + ". Check the address.");
  return std::nullopt;
}

}  // namespace

KORVI_HANDLER(google_view)(App& app, Request& req) {
  json g = load_linked(app, uid(req), "google");
  // The reply is built field by field instead of returning the stored object, which also holds the
  // pending flows. Records without a status count as connected and those without a default mark as
  // not default.
  json accounts = json::array();
  for (const auto& a : list_in(g, "accounts"))
    accounts.push_back({{"id", a["id"]}, {"email", a["email"]}, {"is_default", a.value("is_default", false)},
                        {"status", a.value("status", "connected")}, {"products", a.value("products", json::array())}});
  return ok_json({{"configured", google_configured(app, uid(req), g)},
                  {"redirect_uri", kRedirectUri},
                  {"products", products()},
                  {"accounts", accounts}});
}

KORVI_HANDLER(set_google_client)(App& app, Request& req) {
  KORVI_BODY(body, req);
  std::string id = trim_blanks(text_field(body, "client_id"));
  std::string secret = trim_blanks(text_field(body, "client_secret"));
  // The error points at the first empty field, so the form can mark it; with both empty that is
  // the Client ID.
  if (id.empty() || secret.empty())
    return invalid_reply({{json::array({"body", id.empty() ? "client_id" : "client_secret"}), "Paste both the Client ID and the Client secret."}});
  if (!ends_with(id, ".apps.googleusercontent.com"))
    return error_reply(400, "That isn't a Google Client ID: it ends in .apps.googleusercontent.com.");
  json g = load_linked(app, uid(req), "google");
  // Accounts signed in through another client can't be refreshed by this one.
  if (g.value("client_id", "") != id)
    for (auto& a : list_in(g, "accounts")) a["status"] = "needs_reconnect";
  // Up to here the changes exist only in the loaded copy. If the secret can't be written, the old
  // client ID and the accounts' statuses stay as stored. Saving a new secret for the same ID
  // leaves the statuses alone.
  if (!write_secret(app, uid(req), "google:client_secret", secret)) return store_failed();
  g["client_id"] = id;
  if (!app.store->put_setting(uid(req), "google", g)) return store_failed();
  return ok_json({{"configured", true}});
}

KORVI_HANDLER(google_connect)(App& app, Request& req) {
  KORVI_BODY(body, req);
  json g = load_linked(app, uid(req), "google");
  if (!google_configured(app, uid(req), g)) return error_reply(409, "Save your Google sign-in client first.");
  // A missing field becomes null here, which is not an array and gets the same answer as an empty
  // list.
  const json& wanted = body.contains("products") ? body["products"] : json();
  if (!wanted.is_array() || wanted.empty()) return invalid_reply({{json::array({"body", "products"}), "Tick at least one Google service."}});
  // The type test must come first: converting a number or an object to the string known_product
  // takes would throw.
  for (const auto& p : wanted)
    if (!p.is_string() || !known_product(p)) return invalid_reply({{json::array({"body", "products"}), "Korvi doesn't know that Google service."}});
  // Null or absent asks for a new account; an id asks for more products on that account and has to
  // exist already.
  json account = body.contains("account_id") ? body["account_id"] : json();
  if (!account.is_null() && (!account.is_string() || !find_in(list_in(g, "accounts"), account)))
    return error_reply(404, "That Google account isn't connected.");
  std::string flow = next_linked_id(g, "flow-");
  // The choices are kept on the server and only the flow id travels with the sign-in. They must be
  // saved before the sign-in starts, because the step that finishes it loads the settings afresh
  // and looks the flow up there.
  g["flows"][flow] = {{"account_id", account}, {"products", wanted}, {"email", req.user->email}};
  if (!app.store->put_setting(uid(req), "google", g)) return store_failed();
  return ok_json({{"auth_url", start_fake_sign_in(req, uid(req), "google:" + flow)}});
}

KORVI_HANDLER(google_make_default)(App& app, Request& req) {
  json g = load_linked(app, uid(req), "google");
  // No kind is passed, so the mark is cleared on all the user's other Google accounts.
  if (!make_default(list_in(g, "accounts"), req.param("account"))) return error_reply(404, "That Google account isn't connected.");
  if (!app.store->put_setting(uid(req), "google", g)) return store_failed();
  return ok_json({{"default", req.param("account")}});
}

KORVI_HANDLER(google_disconnect)(App& app, Request& req) {
  json g = load_linked(app, uid(req), "google");
  json& accounts = list_in(g, "accounts");
  if (!erase_from(accounts, req.param("account"))) return error_reply(404, "That Google account isn't connected.");
  // If g2 was the default and g4 and g6 remain, g4 takes over, being first in the list. Removing
  // an account that wasn't the default changes no mark.
  keep_one_default(accounts);
  if (!write_secret(app, uid(req), "google:account:" + req.param("account"), std::nullopt)) return store_failed();
  if (!app.store->put_setting(uid(req), "google", g)) return store_failed();
  return ok_json({{"deleted", true}});
}

KORVI_HANDLER(list_sites)(App& app, Request& req) {
  json s = load_linked(app, uid(req), "sites");
  // The records can be returned whole because save_site puts the password or token in the secrets
  // file, not in the record.
  return ok_json({{"connections", list_in(s, "connections")}});
}

KORVI_HANDLER(connect_wordpress)(App& app, Request& req) {
  KORVI_BODY(body, req);
  std::string typed = trim_blanks(text_field(body, "url"));
  std::string username = trim_blanks(text_field(body, "username"));
  // Not trimmed like the other fields, since all spaces are taken out further down.
  std::string password = text_field(body, "app_password");
  if (typed.empty() || username.empty() || password.empty())
    return invalid_reply({{json::array({"body", typed.empty() ? "url" : username.empty() ? "username" : "app_password"}),
                           "Fill in the site address, the username and the Application Password."}});
  if (typed.size() > kMaxAddress)
    return invalid_reply({{json::array({"body", "url"}), "That address is too long: a site address is at most 2,048 characters."}});
  auto url = https_site(typed);
  if (!url) return error_reply(400, "Korvi only connects over https://.");
  if (auto bad = unreachable(*url)) return *bad;
  // WordPress shows an Application Password in groups of four, such as "abcd efgh ijkl mnop qrst
  // uvwx". Those 29 characters become 24 here, and typing it without spaces gives the same result.
  std::string bare;
  for (char c : password)
    if (c != ' ') bare.push_back(c);
  if (bare.size() != 24 || !std::all_of(bare.begin(), bare.end(), [](unsigned char c) { return std::isalnum(c); }))
    return error_reply(400, "WordPress didn't accept that username and Application Password.");
  std::string host = host_of(*url);
  // The shop details are made up from the host name alone: "shop.example.com" gets WooCommerce and
  // EUR, while "example.com/shop" gets neither because the path is not looked at.
  bool shop = host.find("shop") != std::string::npos || host.find("store") != std::string::npos;
  json info = {{"woocommerce", shop}, {"seo", "yoast"}, {"currency", shop ? json("EUR") : json(nullptr)}, {"woocommerce_error", nullptr}};
  return save_site(app, uid(req), {{"platform", "wordpress"}, {"label", host}, {"url", *url}, {"username", username}, {"info", info}},
                   bare);
}

KORVI_HANDLER(connect_shopify)(App& app, Request& req) {
  KORVI_BODY(body, req);
  std::string shop = lower_ascii(trim_blanks(text_field(body, "shop")));
  // A store's address is a host name: at most 255 characters, "<name>.myshopify.com".
  const std::string_view domain = ".myshopify.com";
  // The name is what precedes the 14 characters of the domain: "my-shop.myshopify.com" has 21,
  // which leaves the 7 of "my-shop". A text shorter than the domain gives an empty name and is
  // refused below. Both views point into `shop`, which must not change while they are in use.
  const std::string_view name = std::string_view(shop).substr(0, shop.size() >= domain.size() ? shop.size() - domain.size() : 0);
  auto name_char = [](char c) { return (c >= 'a' && c <= 'z') || text_scan::is_digit(c) || c == '-'; };
  if (shop.size() > 255 || name.empty() || name[0] == '-' || !std::all_of(name.begin(), name.end(), name_char) ||
      std::string_view(shop).substr(name.size()) != domain)
    return invalid_reply({{json::array({"body", "shop"}), "Type the store's address, like your-store.myshopify.com."}});
  std::string token = trim_blanks(text_field(body, "access_token"));
  std::string id = trim_blanks(text_field(body, "client_id"));
  std::string secret = trim_blanks(text_field(body, "client_secret"));
  // Either an access token or the full pair is enough. When all three are given, the token is the
  // one that is kept.
  if (token.empty() && (id.empty() || secret.empty()))
    return invalid_reply({{json::array({"body", id.empty() ? "client_id" : "client_secret"}), "Paste the Client ID and the Client secret, or an access token."}});
  if (!token.empty() && token.rfind("shpat_", 0) != 0) return error_reply(400, "Shopify didn't accept that access token.");
  json info = {{"plan", "Basic"}, {"currency", "USD"}};
  std::string label = shop.substr(0, shop.find('.'));
  // One secret is stored per site, so the pair is joined into a single text with a line break
  // between ID and secret.
  return save_site(app, uid(req), {{"platform", "shopify"}, {"label", label}, {"url", "https://" + shop}, {"info", info}},
                   token.empty() ? id + "\n" + secret : token);
}

KORVI_HANDLER(test_site)(App& app, Request& req) {
  json s = load_linked(app, uid(req), "sites");
  json* c = find_in(list_in(s, "connections"), req.param("site"));
  if (!c) return error_reply(404, "That site isn't connected.");
  // The status depends only on whether the secret is still stored; no request goes to the site.
  // `c` points into `s`, so the save below keeps the new status and list_sites shows it later.
  if (!has_secret(app, uid(req), "site:" + req.param("site"))) {
    (*c)["status"] = "error";
    (*c)["detail"] = "Its password is no longer on this computer. Disconnect it and connect it again.";
  } else {
    (*c)["status"] = "connected";
    (*c)["detail"] = "Checked just now: it answers.";
  }
  if (!app.store->put_setting(uid(req), "sites", s)) return store_failed();
  return ok_json(*c);
}

KORVI_HANDLER(disconnect_site)(App& app, Request& req) {
  json s = load_linked(app, uid(req), "sites");
  json& list = list_in(s, "connections");
  // An unknown id ends here, before any secret is touched.
  if (!erase_from(list, req.param("site"))) return error_reply(404, "That site isn't connected.");
  if (!write_secret(app, uid(req), "site:" + req.param("site"), std::nullopt)) return store_failed();
  if (!app.store->put_setting(uid(req), "sites", s)) return store_failed();
  return ok_json({{"deleted", true}});
}

}  // namespace korvi_api::handlers
