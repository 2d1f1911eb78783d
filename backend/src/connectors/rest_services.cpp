// Services Korvi calls over their plain web APIs, in five groups: connected by a browser sign-in,
// by key fields, or after a consent for sensitive data. Each user's accounts, consents and "Your
// day" choices live in the "rest_services" setting; keys go to the secrets file only.
#include "handlers/common.hpp"
#include "connectors/connector_accounts.hpp"
#include "connectors/custom/custom_store.hpp"
#include "handlers/index.hpp"
#include "handlers/secrets.hpp"

namespace korvi_api::handlers {

namespace {

// Offers a fixed catalogue of services and joins it with what each user has stored about them. A
// user's state is one JSON object keyed by service id, and each entry can hold accounts, an id
// counter, a consent and a day choice. Handlers load it with rest_state, change their entry and
// write the whole object back with save_rest. Accounts arrive in two ways, through the sign-in
// hook that rest_connect leads to or directly in rest_key, and both end in add_account.
// service_record builds the view of a service that the page gets and that the connecting handlers
// check against.
struct Service {
  const char* id;
  const char* name;
  const char* group;
  const char* description;
  json extra;  // every other field of the record, as the page reads it
};

// Built on the first call and constant afterwards, so the pointers that find_service hands out
// stay valid for the life of the process. The ids also serve as keys in the stored state and in
// secret names, so changing one cuts a user off from what was saved under it.
const std::vector<Service>& services() {
  static const std::vector<Service> list = {
      {"linear", "Linear", "Work", "Issues and projects of your Linear workspace.",
       {{"needs", "a personal API key"},
        {"setup", {"In Linear open Settings, then Security & access, and make a personal API key named Korvi."}},
        {"key_fields", {{{"name", "api_key"}, {"label", "Personal API key"}, {"secret", true}, {"help", "It starts with lin_api_."}}}},
        {"can_change", {"create issues", "add comments"}},
        {"never", {"delete issues", "remove people"}},
        {"day", true},
        {"day_optional", true}}},
      {"stripe", "Stripe", "Payments", "Payments, payouts and balances of your Stripe account.",
       {{"needs", "a restricted key with read access"},
        {"setup", {"In the Stripe dashboard open Developers, then API keys, and make a restricted key with read access only."}},
        {"key_fields", {{{"name", "api_key"}, {"label", "Restricted key"}, {"secret", true}, {"help", "It starts with rk_live_."}}}},
        {"never", {"send money", "refund", "charge a card"}}}},
      {"oura", "Oura", "Health", "Sleep, readiness and activity from your Oura ring.",
       {{"needs", "a sign-in with your Oura account"},
        {"sensitive", true},
        {"consent",
         "Korvi reads your sleep, readiness and activity from Oura. It stays on this computer and goes to the AI only for the "
         "question you ask. You can withdraw this at any time."},
        {"notes", {"Readings arrive a few minutes after the ring syncs."}},
        {"day", true}}},
      {"namecheap", "Namecheap", "Domains & hosting", "Your domains and their DNS records at Namecheap.",
       {{"needs", "API access and this computer's address on Namecheap's allow list"},
        {"setup", {"Turn on API access under Profile, Tools, Namecheap API Access.", "Add your internet address to the whitelist there."}},
        {"key_fields",
         {{{"name", "api_user"}, {"label", "API user"}, {"secret", false}, {"help", "Usually your Namecheap user name."}},
          {{"name", "api_key"}, {"label", "API key"}, {"secret", true}},
          {{"name", "client_ip"}, {"label", "Whitelisted IP"}, {"optional", true}, {"secret", false}, {"help", "Korvi finds it when left empty."}}}},
        {"can_change", {"add or edit DNS records"}},
        {"never", {"buy, renew or transfer a domain"}}}},
      {"xero", "Xero", "Business tools", "Invoices, contacts and reports from Xero.",
       {{"needs", "a sign-in with your Xero account"},
        {"not_ready", "Needs your own Xero app first."},
        {"setup", {"Open developer.xero.com and make a new app of the kind Mobile or desktop (PKCE).",
                   "Add the address below as its redirect URI.", "Copy its Client ID into the box below."}},
        {"never", {"pay bills", "change your books"}}}},
  };
  return list;
}

// Gives null for an unknown id, so callers have to test the result before using it.
const Service* find_service(const std::string& id) {
  for (const auto& s : services())
    if (id == s.id) return &s;
  return nullptr;
}

// A missing or non-object setting reads as an empty object, so callers can index it by service id
// without a check of their own.
json rest_state(App& app, const std::string& user) {
  auto v = app.store->setting(user, "rest_services");
  return v && v->is_object() ? *v : json::object();
}

// Writes the whole object, so pass the full state from rest_state and not just one service's
// entry.
bool save_rest(App& app, const std::string& user, const json& s) { return app.store->put_setting(user, "rest_services", s); }

// The name has to match the one social_app writes. For Xero it is "devapp:xero:client_id", so the
// app in that request must be the service id.
bool app_saved(App& app, const std::string& user, const std::string& key) { return has_secret(app, user, "devapp:" + key + ":client_id"); }

// Built in layers: defaults for every field first, then the catalogue's extra fields over them,
// then the user's own state. The defaults let the page and the handlers read a field such as
// key_fields even when the catalogue entry leaves it out.
json service_record(App& app, const std::string& user, const Service& svc, const json& all) {
  json st = all.value(svc.id, json::object());
  json r = {{"id", svc.id}, {"name", svc.name}, {"group", svc.group}, {"description", svc.description}, {"off", false},
            {"off_note", nullptr}, {"ready", true}, {"not_ready", nullptr}, {"needs", ""}, {"never", json::array()},
            {"notes", json::array()}, {"setup", json::array()}, {"key_fields", json::array()}, {"sensitive", false},
            {"consent", nullptr}, {"can_change", json::array()}, {"day", false}, {"day_optional", false}};
  for (auto& [k, v] : svc.extra.items()) r[k] = v;
  // Must come before "ready" is derived. Xero starts with a not_ready text and so is not ready;
  // once its client ID is saved the text becomes null and ready turns true.
  if (!r["not_ready"].is_null() && app_saved(app, user, svc.id)) r["not_ready"] = nullptr;
  r["ready"] = r["not_ready"].is_null();
  json accounts = st.value("accounts", json::array());
  r["accounts"] = accounts;
  std::string status = "not_connected";
  // One account that needs a new sign-in decides the status of the whole service, wherever it
  // stands in the list. "connected" replaces only "not_connected", so a later healthy account
  // can't hide it.
  for (const auto& a : accounts) {
    if (a.value("status", "") == "needs_reconnect") status = "needs_reconnect";
    else if (status == "not_connected") status = "connected";
  }
  r["status"] = status;
  r["consented"] = st.value("consented", false);
  r["in_day"] = st.value("in_day", false);
  return r;
}

Reply service_not_found() { return error_reply(404, "Korvi doesn't know that service."); }

// An account signed in again takes the place of one that needed it; otherwise a new one is added.
void add_account(json& st, const Service& svc, const std::string& label) {
  // A new entry has no list yet and indexing creates a null, which the next line turns into an
  // array.
  json& accounts = st["accounts"];
  if (!accounts.is_array()) accounts = json::array();
  for (auto& a : accounts)
    if (a.value("status", "") == "needs_reconnect") {
      // The first such account keeps its id and label, and the label passed in goes unused. Only
      // one account is restored per call.
      a["status"] = "connected";
      return;
    }
  // The counter is stored beside the accounts and not derived from their number, so ids are not
  // reused. After linear-1 is disconnected, the next account is linear-2.
  int n = st.value("next", 1);
  st["next"] = n + 1;
  accounts.push_back({{"id", std::string(svc.id) + "-" + std::to_string(n)}, {"label", label}, {"status", "connected"}});
}

// The key fields belong to the service's one key account, so they go with its last account.
void forget_keys(App& app, const std::string& user, const std::string& id) {
  // Builds the same names as rest_key, such as "rest:linear:api_key". Services without key fields,
  // such as Oura, have nothing to go through here.
  if (const Service* svc = find_service(id))
    for (const auto& f : svc->extra.value("key_fields", json::array()))
      write_secret(app, user, "rest:" + id + ":" + f.value("name", ""), std::nullopt);
}

// The lambda runs while static objects are set up, and the constant exists only to trigger it. It
// hands over two sets of hooks: one to list and store accounts, one to finish a sign-in.
const bool registered = [] {
  add_account_family({[](App& app, const std::string& user) {
                        json out = json::object();
                        json all = rest_state(app, user);
                        for (const auto& s : services()) {
                          json accounts = all.value(s.id, json::object()).value("accounts", json::array());
                          // Services without an account are left out of the list altogether.
                          if (accounts.empty()) continue;
                          // Two tools are counted for each service, plus one for each thing it can
                          // change: Linear gives 2 + 2 = 4, Stripe 2 + 0 = 2.
                          int tools = 2 + static_cast<int>(s.extra.value("can_change", json::array()).size());
                          out[s.id] = {{"name", s.name}, {"tools", tools}, {"accounts", accounts}};
                        }
                        return out;
                      },
                      [](App& app, const std::string& user, const std::string& id, const json& accounts, const json* removed) {
                        json all = rest_state(app, user);
                        // The list given replaces the stored one, while the consent, day choice
                        // and id counter of the service stay.
                        all[id]["accounts"] = accounts;
                        // Keys go only when a removal emptied the list. An update that removes
                        // nothing leaves them alone.
                        if (removed && accounts.empty()) forget_keys(app, user, id);
                        return save_rest(app, user, all);
                      }});
  // "rest" is the part that rest_connect puts before the colon, and the service id follows it.
  on_fake_sign_in("rest", [](App& app, const std::string& user, const std::string& id, bool approved) {
    const Service* svc = find_service(id);
    if (!svc) return false;
    // A declined sign-in is a normal outcome: it reports success and stores nothing.
    if (!approved) return true;
    json all = rest_state(app, user);
    add_account(all[id], *svc, std::string(svc->name) + " (you@example.com)");
    return save_rest(app, user, all);
  });
  return true;
}();

}  // namespace

KORVI_HANDLER(rest_services)(App& app, Request& req) {
  json all = rest_state(app, uid(req));
  json out = json::array();
  // All records come from the one state loaded above, so the list shows a single moment.
  for (const auto& s : services()) out.push_back(service_record(app, uid(req), s, all));
  return ok_json({{"services", out}});
}

// Only starts the sign-in and stores no account; that happens in the "rest" hook once it is
// approved. The checks run from the kind of service to its setup to the user's consent, and the
// first that fails gives the reply.
KORVI_HANDLER(rest_connect)(App& app, Request& req) {
  const Service* svc = find_service(req.param("service"));
  if (!svc) return service_not_found();
  json r = service_record(app, uid(req), *svc, rest_state(app, uid(req)));
  if (!r["key_fields"].empty()) return error_reply(409, std::string(svc->name) + " connects with a key, not a sign-in.");
  // ready is false only when not_ready is not null, so there is a text to send here.
  if (!r["ready"].get<bool>()) return error_reply(409, r["not_ready"].get<std::string>());
  if (r["sensitive"].get<bool>() && !r["consented"].get<bool>()) return error_reply(409, "Agree to what Korvi reads first.");
  return ok_json({{"auth_url", start_fake_sign_in(req, uid(req), std::string("rest:") + svc->id)}});
}

// Goes through the key fields twice: first to check them all, then to store them. A missing or
// refused value therefore ends the request before anything is written.
KORVI_HANDLER(rest_key)(App& app, Request& req) {
  KORVI_BODY(body, req);
  const Service* svc = find_service(req.param("service"));
  if (!svc) return service_not_found();
  json fields = body.value("fields", json::object());
  json r = service_record(app, uid(req), *svc, rest_state(app, uid(req)));
  if (r["key_fields"].empty()) return error_reply(409, std::string(svc->name) + " connects with a sign-in, not a key.");
  // Anything but an object is treated as no fields at all, so the first required one is reported
  // as missing.
  if (!fields.is_object()) fields = json::object();
  std::string label;
  bool refused = false;
  for (const auto& f : r["key_fields"]) {
    std::string name = f.value("name", ""), value = text_field(fields, name.c_str());
    // For an all-blank value no position is found, and this erases the whole string. The next line
    // then adds 1 to npos, which wraps to 0, and erasing from 0 on an empty string does nothing.
    value.erase(0, value.find_first_not_of(" \t\n"));
    value.erase(value.find_last_not_of(" \t\n") + 1);
    if (value.empty() && !f.value("optional", false))
      return invalid_reply({{json::array({"body", "fields", name}), "Fill in " + f.value("label", name) + "."}});
    // A value that begins with "bad" plays the part of a key the service turns down. The refusal
    // waits until the loop ends, so a missing field is reported first.
    if (value.rfind("bad", 0) == 0) refused = true;
    // Secret fields are passed over, so a key does not end up as the visible label. Namecheap
    // takes its API user; Linear has only a secret field and becomes "Linear key".
    if (label.empty() && !f.value("secret", false)) label = value;
  }
  if (refused) return error_reply(400, std::string(svc->name) + " didn't accept these details. Check the key and try again.");
  json all = rest_state(app, uid(req));
  json& st = all[svc->id];
  if (!st.is_object()) st = json::object();
  add_account(st, *svc, label.empty() ? std::string(svc->name) + " key" : label);
  std::string account = st["accounts"].back().value("id", "");
  for (const auto& f : r["key_fields"]) {
    std::string name = f.value("name", "");
    std::string value = text_field(fields, name.c_str());
    // An optional field left empty writes nothing. Keys are stored before the state is saved, so a
    // failed write here leaves no new account in the setting.
    if (!value.empty() && !write_secret(app, uid(req), "rest:" + std::string(svc->id) + ":" + name, value)) return store_failed();
  }
  if (!save_rest(app, uid(req), all)) return store_failed();
  return ok_json({{"connected", true}, {"account", account}});
}

KORVI_HANDLER(rest_consent)(App& app, Request& req) {
  KORVI_BODY(body, req);
  const Service* svc = find_service(req.param("service"));
  if (!svc) return service_not_found();
  // A missing or non-boolean value is turned away, so an incomplete request can't count as a
  // withdrawal.
  if (!body.contains("on") || !body["on"].is_boolean()) return invalid_reply({{json::array({"body", "on"}), "Say yes or no."}});
  json all = rest_state(app, uid(req));
  // rest_connect looks at this flag before it starts a sign-in for a sensitive service. Indexing
  // creates the entry if the user has none, so consent can come before the first account.
  all[svc->id]["consented"] = body["on"];
  if (!save_rest(app, uid(req), all)) return store_failed();
  return ok_json(service_record(app, uid(req), *svc, all));
}

KORVI_HANDLER(rest_day)(App& app, Request& req) {
  KORVI_BODY(body, req);
  const Service* svc = find_service(req.param("service"));
  if (!svc) return service_not_found();
  if (!body.contains("on") || !body["on"].is_boolean()) return invalid_reply({{json::array({"body", "on"}), "Say yes or no."}});
  json all = rest_state(app, uid(req));
  // Stored next to the accounts and not inside them, so the choice outlasts a disconnect.
  all[svc->id]["in_day"] = body["on"];
  if (!save_rest(app, uid(req), all)) return store_failed();
  return ok_json(service_record(app, uid(req), *svc, all));
}

// The request names only the account, so all services are searched. Account ids begin with their
// service id, which keeps them apart between services.
KORVI_HANDLER(rest_disconnect)(App& app, Request& req) {
  json all = rest_state(app, uid(req));
  for (auto& [id, st] : all.items()) {
    // An entry may hold only a consent or a day choice, and then there is no list to search.
    if (!st.is_object() || !st.contains("accounts")) continue;
    json kept = json::array();
    bool found = false;
    for (auto& a : st["accounts"]) {
      if (a.value("id", "") == req.param("account")) found = true;
      else kept.push_back(a);
    }
    if (!found) continue;
    // st refers into all, so this changes the object that is saved below.
    st["accounts"] = kept;
    if (kept.empty()) forget_keys(app, uid(req), id);
    if (!save_rest(app, uid(req), all)) return store_failed();
    return ok_json({{"deleted", true}});
  }
  return error_reply(404, "That account isn't connected.");
}

// A fixed answer that uses neither the stored state nor the request.
KORVI_HANDLER(namecheap_ip)(App&, Request&) {
  return ok_json({{"ip", "203.0.113.24"},
                  {"steps",
                   {"Sign in to Namecheap and open Profile, then Tools.", "Open Namecheap API Access and turn it on.",
                    "Under Whitelisted IPs, add the address above and save."}},
                  {"warning", "If your internet provider changes your address, add the new one too."},
                  {"sandbox", "Testing? The sandbox at sandbox.namecheap.com has its own API key and allow list."}});
}

// The user's own developer app of a service: its ID (and secret, when the service has one).
KORVI_HANDLER(social_app)(App& app, Request& req) {
  KORVI_BODY(body, req);
  std::string id = text_field(body, "client_id"), secret = text_field(body, "client_secret");
  if (id.empty()) return invalid_reply({{json::array({"body", "client_id"}), "Paste the app's ID."}});
  std::string key = "devapp:" + req.param("app");
  // Saving the ID is what makes a service with a not_ready text ready in service_record. The
  // secret is optional, and leaving it out does not touch one saved earlier.
  if (!write_secret(app, uid(req), key + ":client_id", id)) return store_failed();
  if (!secret.empty() && !write_secret(app, uid(req), key + ":client_secret", secret)) return store_failed();
  return ok_json({{"saved", true}});
}

// Test control: mark every account of a service as needing a new sign-in.
KORVI_HANDLER(control_rest)(App& app, Request& req) {
  KORVI_BODY(body, req);
  User user;
  if (auto r = control_user(app, body, user)) return *r;
  json all = rest_state(app, user.id);
  // The status is copied from the request. "needs_reconnect" makes service_record report the whole
  // service that way, and the next add_account restores the first such account. A service without
  // accounts gets a null list here, which the loop passes over and add_account later turns into an
  // array.
  for (auto& a : all[text_field(body, "service")]["accounts"]) a["status"] = text_field(body, "status");
  if (!save_rest(app, user.id, all)) return store_failed();
  return ok_json({{"ok", true}});
}

}  // namespace korvi_api::handlers
