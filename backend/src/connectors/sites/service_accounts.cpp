// Outlook accounts signed in through the user's own Microsoft app registration, and Wix accounts
// signed in by name or connected with an API key. Records live in the user's "service_accounts"
// and "wix" settings; tokens and keys go to the secrets file only.

#include "handlers/common.hpp"
#include "connectors/connector_accounts.hpp"
#include "connectors/custom/custom_store.hpp"
#include "handlers/index.hpp"
#include "connectors/sites/linked_accounts.hpp"
#include "handlers/secrets.hpp"
#include "text_scan.hpp"

namespace korvi_api::handlers {

namespace {

// Adds a signed-in account to the family's list and keeps its token; the first one is the default.
bool add_signed_in(App& app, const std::string& user, json& state, const char* prefix, json account) {
  json& list = list_in(state, "accounts");
  // The counter is shared with the flows: a first Outlook sign-in uses flow-1 and its account
  // becomes outlook-2. Both families store tokens under "token:", and the differing prefixes keep
  // outlook-2 and wix-2 apart there.
  std::string id = next_linked_id(state, prefix);
  account["id"] = id;
  // Must be read before the push, or the list would not be empty for the first account.
  account["is_default"] = list.empty();
  list.push_back(account);
  // Only the token is stored here. The new record is still just in `state`, so the caller has to
  // save the setting, and should not do so when this returns false.
  return write_secret(app, user, "token:" + id, "token-" + id);
}

// Takes a pending sign-in out of the family's state; none when it isn't pending (used or unknown).
std::optional<json> take_flow(json& state, const std::string& flow) {
  // Reading "flows" on a changeable object adds a null when the field is missing, hence the test
  // for an object before looking inside.
  if (!state["flows"].is_object() || !state["flows"].contains(flow)) return std::nullopt;
  json f = state["flows"][flow];
  // Removed from the loaded state only; the flow is really used up once the caller saves, which is
  // why a declined sign-in is saved too.
  state["flows"].erase(flow);
  return f;
}

// Runs once during static initialisation, as its value is needed by nothing else. It registers how
// the shared list reads and writes both families and how each kind of sign-in is finished.
const bool registered = [] {
  // Outlook accounts join the shared accounts list, so the Manage dialog and the projects reach them.
  add_account_family({[](App& app, const std::string& user) {
                        json s = load_linked(app, user, "service_accounts");
                        // With no accounts the family is left out of the shared list altogether
                        // instead of appearing empty.
                        json accounts = list_in(s, "accounts");
                        if (accounts.empty()) return json::object();
                        return json{{"outlook", {{"name", "Outlook"}, {"tools", 8}, {"accounts", accounts}}}};
                      },
                      [](App& app, const std::string& user, const std::string&, const json& accounts, const json* removed) {
                        json s = load_linked(app, user, "service_accounts");
                        // Only the accounts are replaced; the saved client ID, the counter and
                        // pending flows in the same setting are kept.
                        s["accounts"] = accounts;
                        if (removed && !write_secret(app, user, "token:" + removed->value("id", ""), std::nullopt)) return false;
                        return app.store->put_setting(user, "service_accounts", s);
                      }});
  // Wix accounts too, so a project can pick the Wix site it works on.
  add_account_family({[](App& app, const std::string& user) {
                        json w = load_linked(app, user, "wix");
                        json accounts = list_in(w, "accounts");
                        if (accounts.empty()) return json::object();
                        // Wix records have a nickname and no label, so one is made on this copy:
                        // "Bakery" shows as "Bakery (Wix)". The writing half below erases it
                        // before saving.
                        for (auto& a : accounts) a["label"] = a.value("nickname", "") + " (Wix)";
                        return json{{"wix", {{"name", "Wix"}, {"tools", 6}, {"accounts", accounts}}}};
                      },
                      [](App& app, const std::string& user, const std::string&, const json& accounts, const json* removed) {
                        json w = load_linked(app, user, "wix");
                        json kept = accounts;
                        for (auto& a : kept) a.erase("label");
                        w["accounts"] = kept;
                        // A failed deletion stops the save, so the account stays listed for as
                        // long as its token could not be removed.
                        if (removed && !write_secret(app, user, "token:" + removed->value("id", ""), std::nullopt)) return false;
                        return app.store->put_setting(user, "wix", w);
                      }});
  on_fake_sign_in("outlook", [](App& app, const std::string& user, const std::string& flow, bool approved) {
    json s = load_linked(app, user, "service_accounts");
    auto f = take_flow(s, flow);
    if (!f) return false;
    if (approved) {
      int n = static_cast<int>(list_in(s, "accounts").size());
      std::string label = n == 0 ? f->value("email", "you@outlook.com") : "you" + std::to_string(n + 1) + "@outlook.com";
      if (!add_signed_in(app, user, s, "outlook-", {{"service", "outlook"}, {"label", label}, {"nickname", nullptr}})) return false;
    }
    return app.store->put_setting(user, "service_accounts", s);
  });
  on_fake_sign_in("wix", [](App& app, const std::string& user, const std::string& flow, bool approved) {
    json w = load_linked(app, user, "wix");
    auto f = take_flow(w, flow);
    if (!f) return false;
    // The nickname was typed before the browser opened and comes back from the flow. If the user
    // declines, the first test is false, nothing is added and the save below just drops the flow.
    if (approved && !add_signed_in(app, user, w, "wix-", {{"nickname", f->value("nickname", "")}, {"via", "sign-in"}})) return false;
    return app.store->put_setting(user, "wix", w);
  });
  return true;
}();

}  // namespace

KORVI_HANDLER(service_accounts)(App& app, Request& req) {
  json s = load_linked(app, uid(req), "service_accounts");
  return ok_json(list_in(s, "accounts"));
}

KORVI_HANDLER(service_account_default)(App& app, Request& req) {
  json s = load_linked(app, uid(req), "service_accounts");
  // One default per service: the other services' defaults stay.
  if (!make_default(list_in(s, "accounts"), req.param("account"), "service")) return error_reply(404, "That account isn't connected.");
  if (!app.store->put_setting(uid(req), "service_accounts", s)) return store_failed();
  return ok_json({{"default", req.param("account")}});
}

KORVI_HANDLER(service_account_disconnect)(App& app, Request& req) {
  json s = load_linked(app, uid(req), "service_accounts");
  json& list = list_in(s, "accounts");
  // Nothing is written for an unknown id. Otherwise the default is settled first, then the token
  // is deleted, and the record leaves the settings last.
  if (!erase_from(list, req.param("account"))) return error_reply(404, "That account isn't connected.");
  keep_one_default(list);
  if (!write_secret(app, uid(req), "token:" + req.param("account"), std::nullopt)) return store_failed();
  if (!app.store->put_setting(uid(req), "service_accounts", s)) return store_failed();
  return ok_json({{"deleted", true}});
}

KORVI_HANDLER(set_outlook_client)(App& app, Request& req) {
  KORVI_BODY(body, req);
  // The case is lowered before the check, so an ID pasted in capitals is accepted and stored in
  // one form.
  std::string id = lower_ascii(trim_blanks(text_field(body, "client_id")));
  if (!text_scan::lower_guid(id))
    return invalid_reply({{json::array({"body", "client_id"}), "That isn't an Application (client) ID: it looks like 1a2b3c4d-…, 36 characters."}});
  json s = load_linked(app, uid(req), "service_accounts");
  s["outlook_client_id"] = id;
  if (!app.store->put_setting(uid(req), "service_accounts", s)) return store_failed();
  return ok_json({{"saved", true}});
}

KORVI_HANDLER(outlook_start)(App& app, Request& req) {
  json s = load_linked(app, uid(req), "service_accounts");
  if (s.value("outlook_client_id", "").empty()) return error_reply(409, "Save the Application (client) ID first.");
  std::string flow = next_linked_id(s, "flow-");
  // Saved before the sign-in starts, because the finishing step loads the settings again and
  // accepts only a flow it finds there.
  s["flows"][flow] = {{"email", req.user->email}};
  if (!app.store->put_setting(uid(req), "service_accounts", s)) return store_failed();
  return ok_json({{"auth_url", start_fake_sign_in(req, uid(req), "outlook:" + flow)}});
}

// Microsoft sends the browser back here; the stand-in finishes every browser sign-in in one place.
KORVI_HANDLER(outlook_callback)(App&, Request& req) {
  // Passes on just these three parameters, in this order. With code "abc" and state "x1" the
  // target ends in "?code=abc&state=x1"; with none of them it has no query.
  std::string query;
  for (const char* name : {"code", "state", "error"}) {
    std::string v = req.query_one(name).value_or("");
    // The values go into the Location header without escaping, so one with any other character,
    // such as "&", "%" or a line break, is dropped whole. An empty one is dropped too.
    if (v.empty() || v.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_.") != std::string::npos) continue;
    query += (query.empty() ? "?" : "&") + std::string(name) + "=" + v;
  }
  Reply r;
  // 303 makes the browser fetch the target with GET, whatever method brought it here.
  r.status = 303;
  r.content_type = "text/plain; charset=utf-8";
  r.headers.emplace_back("Location", "/v1/mcp/oauth/callback" + query);
  // The redirect can carry the sign-in code, so it must not be kept in a cache.
  r.headers.emplace_back("Cache-Control", "no-store");
  r.body = "Finishing the sign-in…";
  return r;
}

KORVI_HANDLER(refresh_wix_sites)(App& app, Request& req) {
  json w = load_linked(app, uid(req), "wix");
  // The list is rebuilt from the accounts on each call and replaces the stored one, so sites of
  // accounts that have left disappear. Account wix-2 gives the site wix-site-wix-2, the same id
  // every time.
  json sites = json::array();
  for (const auto& a : list_in(w, "accounts"))
    sites.push_back({{"id", "wix-site-" + a.value("id", "")}, {"account_id", a["id"]}, {"label", a.value("nickname", "") + " site"}});
  w["sites"] = sites;
  if (!app.store->put_setting(uid(req), "wix", w)) return store_failed();
  return ok_json({{"sites", sites}});
}

KORVI_HANDLER(add_wix_account)(App& app, Request& req) {
  KORVI_BODY(body, req);
  std::string nickname = trim_blanks(text_field(body, "nickname"));
  if (nickname.empty() || nickname.size() > 60)
    return invalid_reply({{json::array({"body", "nickname"}), "Type a name for this account, at most 60 characters."}});
  json w = load_linked(app, uid(req), "wix");
  std::string flow = next_linked_id(w, "flow-");
  // No account exists yet. The nickname waits in the flow and becomes a record only when the
  // sign-in is approved.
  w["flows"][flow] = {{"nickname", nickname}};
  if (!app.store->put_setting(uid(req), "wix", w)) return store_failed();
  return ok_json({{"auth_url", start_fake_sign_in(req, uid(req), "wix:" + flow)}});
}

KORVI_HANDLER(wix_api_key)(App& app, Request& req) {
  KORVI_BODY(body, req);
  std::string key = trim_blanks(text_field(body, "api_key"));
  std::string account = trim_blanks(text_field(body, "account_id"));
  if (key.empty() || account.empty())
    return invalid_reply({{json::array({"body", key.empty() ? "api_key" : "account_id"}), "Paste both the API key and the account ID."}});
  json w = load_linked(app, uid(req), "wix");
  // An API key needs no browser step, so the account is added at once, with the typed account ID
  // as its nickname and "api_key" as the mark of how it was connected.
  if (!add_signed_in(app, uid(req), w, "wix-", {{"nickname", account}, {"via", "api_key"}})) return store_failed();
  // The key is filed under the typed account ID, not under the record's own id. If it can't be
  // written, the || skips the save and the new account is not recorded.
  if (!write_secret(app, uid(req), "wix-key:" + account, key) || !app.store->put_setting(uid(req), "wix", w)) return store_failed();
  return ok_json({{"status", "connected"}});
}

}  // namespace korvi_api::handlers
