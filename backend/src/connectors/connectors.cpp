// Built-in connectors of the stand-in: a few key connectors (weather data and the AI services a key
// can be set for) and one preset that signs in through the fake browser page. Each record's state
// lives in the user's "connector_state" setting; keys go to the secrets file only.
#include <map>
#include <mutex>
#include <random>

#include "handlers/common.hpp"
#include "connectors/connector_accounts.hpp"
#include "connectors/custom/custom_store.hpp"
#include "conversation/ai/ai_service.hpp"
#include "handlers/index.hpp"
#include "handlers/secrets.hpp"

namespace korvi_api::handlers {

namespace {

// A row without the preset flag works from a saved API key; a preset works from a browser sign-in
// that connect_mcp_preset starts and mcp_oauth_callback finishes.
struct Builtin {
  // Key of the record in "connector_state" and name of the saved secret; for a preset also the
  // tail of its server id, as "notion" gives "mcp-notion". After a change, state stored under the
  // old id is no longer read.
  const char* id;
  const char* name;
  // Not just a heading: test_connector and connected_connectors compare it with "AI services", so
  // renaming that group changes how keys are tested and which connectors a chat is given.
  const char* group;
  const char* description;
  const char* key_help;  // empty for the preset
  bool preset;
};

const Builtin kBuiltins[] = {
    {"openweather", "OpenWeather", "Data", "Weather now and forecasts for any city.",
     "Use a free key with read access only. 1) Sign in at openweathermap.org 2) Open API keys 3) Copy the default key. New "
     "keys can take an hour to start working.",
     false},
    {"anthropic", "Anthropic", "AI services", "Lets Korvi answer with Anthropic's models.",
     "Make a key for Korvi alone. 1) Sign in to the Anthropic console 2) Open API keys 3) Create a key named Korvi. You "
     "can delete it there at any time.",
     false},
    {"openai", "OpenAI", "AI services", "Lets Korvi answer with OpenAI's models.",
     "Make a key for Korvi alone. 1) Sign in to the OpenAI platform 2) Open API keys 3) Create a restricted key. You can "
     "delete it there at any time.",
     false},
    {"xai", "xAI", "AI services", "Lets Korvi answer with xAI's models.",
     "Make a key for Korvi alone. 1) Sign in to the xAI console 2) Open API keys 3) Create a key named Korvi. You can "
     "delete it there at any time.",
     false},
    {"notion", "Notion", "Business", "Pages and databases in your workspace.", "", true},
    {"wix", "Wix", "Websites & stores", "Your Wix sites, their pages, products and orders.", "", true},
};

// Wix's official MCP server, which the page recognises a Wix connection by.
constexpr const char* kWixMcpUrl = "https://mcp.wix.com/mcp";

// Wix counts as connected through its preset sign-in or through an account added by name or by API
// key, which the linked-accounts family keeps.
bool wix_accounts_linked(App& app, const std::string& user) {
  // A missing setting, one that is no object, or one whose "accounts" is absent or empty counts as
  // not linked. Indexing an absent "accounts" gives null, which fails the is_array test before
  // empty() is asked.
  auto v = app.store->setting(user, "wix");
  return v && v->is_object() && (*v)["accounts"].is_array() && !(*v)["accounts"].empty();
}

// Sign-ins waiting on the fake page: state token -> (user, connector). Switches set by test control.
std::mutex flow_mutex;
// The second part of the pair is a built-in id such as "notion", or "kind:id" such as
// "curated:asana" for a handler set with on_fake_sign_in. Entries live in memory alone, so after a
// restart open links answer as expired.
std::map<std::string, std::pair<std::string, std::string>> pending_flows;
bool keep_pending = false;
bool fail_next = false;

// Reads and clears the switch under one lock, so one setting fails one request even when two
// arrive together. Call it only where the result will be used, since asking spends it.
bool take_fail_next() {
  std::lock_guard lock(flow_mutex);
  bool f = fail_next;
  fail_next = false;
  return f;
}

const Builtin* find_builtin(const std::string& id) {
  for (const auto& b : kBuiltins)
    if (id == b.id) return &b;
  return nullptr;
}

json states(App& app, const std::string& user) {
  auto v = app.store->setting(user, "connector_state");
  return v && v->is_object() ? *v : json::object();
}

// Writes the whole setting, so pass the full object from states; passing one connector's record
// would drop the others.
bool save_states(App& app, const std::string& user, const json& s) { return app.store->put_setting(user, "connector_state", s); }

// The state comes in as `all` rather than being read here, so a handler can return the card for
// what it has just changed. Presets return early with an "mcp" part; key connectors go on to
// "tools".
json record(App& app, const std::string& user, const Builtin& b, const json& all) {
  json st = all.value(b.id, json::object());
  json tools = json::array();
  // Maps a tool's name to its switch; a name that is absent counts as on, so a fresh connector has
  // all its tools enabled.
  json enabled = st.value("tools", json::object());
  auto tool = [&](const char* name, const char* desc, bool write) {
    tools.push_back({{"name", name}, {"description", desc}, {"enabled", enabled.value(name, true)}, {"write", write}});
  };
  json r = {{"id", b.id}, {"name", b.name}, {"description", b.description}, {"available", true}};
  if (b.preset) {
    const bool wix = std::string(b.id) == "wix";
    std::string status = st.value("status", "not_connected");
    // Linked accounts make Wix read as connected even with a stored status of "connecting" or
    // "error". The stored record isn't changed, so unlinking the last account brings its own
    // status back.
    if (wix && status != "connected" && wix_accounts_linked(app, user)) status = "connected";
    r["status"] = status;
    // The stand-in plays the service's sign-in, but no server of the service stands behind it:
    // the card says so rather than count tools nobody can call.
    r["detail"] = status == "connected" ? json("No " + std::string(b.name) + " server stands behind this connection on this computer, so Korvi has no " +
                                               b.name + " tools.")
                                        : st.value("detail", json(nullptr));
    if (wix) {
      r["key_help"] = "Sign in with your Wix account; Korvi works only on the sites you pick for each project.";
      r["can_read"] = {"Site pages", "Products", "Orders"};
      r["can_change"] = {"Edit pages", "Add products"};
    } else {
      r["key_help"] = "Sign in with your Notion account; Korvi only sees the pages you share with it.";
      r["can_read"] = {"Pages you share", "Databases you share"};
      r["can_change"] = {"Add pages", "Edit pages"};
    }
    // The sign-in address is given out only while connecting: a refused sign-in leaves "auth_url"
    // in the stored record, though its token is already used up.
    r["mcp"] = {{"server_id", st.value("server_id", json(nullptr))},
                {"auth_url", status == "connecting" ? st.value("auth_url", json(nullptr)) : json(nullptr)},
                {"tools", nullptr}};
    return r;
  }
  bool keyed = has_secret(app, user, b.id);
  // The saved key decides first. With the key gone the card reads "not_connected" whatever status
  // is stored, and with a key but no stored status it reads "connected", before any test has run.
  std::string status = keyed ? st.value("status", "connected") : "not_connected";
  r["status"] = status;
  r["detail"] = keyed ? st.value("detail", json("Key saved on this computer.")) : json(nullptr);
  r["key_label"] = "API key";
  r["key_help"] = b.key_help;
  if (std::string(b.id) == "openweather") {
    r["can_read"] = {"Current weather", "Forecasts"};
    r["can_change"] = json::array();
    tool("weather_now", "The weather right now in a city.", false);
    tool("forecast", "The next five days for a city.", false);
    json values = st.value("settings", json::object());
    r["settings"] = {{{"key", "max_calls"}, {"label", "Calls a day at most"}, {"unit", "#"}, {"min", 1}, {"max", 1000},
                      {"step", 1}, {"value", values.value("max_calls", 100)}}};
  } else {
    r["can_read"] = {"Nothing of yours: it answers questions"};
    r["can_change"] = json::array();
  }
  r["tools"] = tools;
  return r;
}

json all_records(App& app, const std::string& user) {
  json all = states(app, user);
  json out = json::array();
  for (const auto& b : kBuiltins) out.push_back(record(app, user, b, all));
  return out;
}

std::string new_token() {
  static std::mutex m;
  static std::mt19937_64 rng{std::random_device{}()};
  std::lock_guard lock(m);
  static const char* hex = "0123456789abcdef";
  std::string s;
  for (int i = 0; i < 32; ++i) s.push_back(hex[rng() % 16]);
  return s;
}

// The address the page reached us at, when it is this computer's own; the usual port otherwise.
std::string loopback_host(const Request& req) {
  // The Host header comes from the caller and goes into a link the user opens, so it is used only
  // when it is a loopback name, a colon and one to five digits. "localhost:8000" passes;
  // "localhost:", "localhost:123456" and "localhost:80a" fall back to the default.
  std::string host = req.header("host");
  for (const char* prefix : {"127.0.0.1:", "localhost:", "[::1]:"}) {
    std::string p = prefix;
    if (host.rfind(p, 0) == 0 && host.size() > p.size() && host.size() <= p.size() + 5 &&
        host.find_first_not_of("0123456789", p.size()) == std::string::npos)
      return host;
  }
  return "127.0.0.1:8000";
}

Reply not_found() { return error_reply(404, "Korvi doesn't know that connector."); }

// A static inside the function rather than a global: other source files register while globals are
// being set up, in no fixed order between files, and this map is built on the first call whoever
// makes it.
std::map<std::string, SignInDone>& sign_in_kinds() {
  static std::map<std::string, SignInDone> kinds;
  return kinds;
}

}  // namespace

// `target` is what the callback gets back. Save the state the callback checks before handing out
// the link, or an early visit ends as cancelled.
std::string start_fake_sign_in(const Request& req, const std::string& user, const std::string& target) {
  std::string token = new_token();
  std::lock_guard lock(flow_mutex);
  pending_flows[token] = {user, target};
  return "http://" + loopback_host(req) + "/_fake/authorize?state=" + token;
}

// Register at start-up: the callback looks kinds up without a lock, so adding one while requests
// run would race with it. A second handler for the same kind replaces the first.
void on_fake_sign_in(const std::string& kind, SignInDone done) { sign_in_kinds()[kind] = std::move(done); }

KORVI_HANDLER(list_connectors)(App& app, Request& req) {
  json mcp = json::array();
  json all = states(app, uid(req));
  for (const auto& b : kBuiltins) {
    if (!b.preset) continue;
    json st = all.value(b.id, json::object());
    // A server is listed from the moment connect_mcp_preset stores its id, even while connecting
    // or after a refusal. Wix linked through accounts alone has no server id and is skipped.
    if (!st.contains("server_id") || !st["server_id"].is_string()) continue;
    json server = {{"id", st["server_id"]}, {"name", b.name}, {"managed", true}, {"status", st.value("status", "connecting")}};
    if (std::string(b.id) == "wix") server["url"] = kWixMcpUrl;
    mcp.push_back(std::move(server));
  }
  for (auto& m : custom_mcp_records(app, uid(req))) mcp.push_back(std::move(m));
  return ok_json({{"api", all_records(app, uid(req))}, {"mcp", mcp}});
}

KORVI_HANDLER(connectors_overview)(App& app, Request& req) {
  std::map<std::string, json> groups;
  // Keeps groups in the order they first appear, since the map sorts by name. Data thus comes
  // before AI services, and Dropbox joins the Business group Notion opened.
  std::vector<std::string> order;
  json counts = {{"connected", 0}, {"connect", 0}, {"coming_soon", 0}};
  auto add = [&](const std::string& group, json item) {
    if (!groups.count(group)) {
      order.push_back(group);
      groups[group] = json::array();
    }
    // Counts follow "state", not "status", so a connector mid sign-in counts under "connect". With
    // nothing connected the totals are 0 connected, 7 to connect (six built-ins and X) and 1
    // coming soon.
    std::string state = item.value("state", "connect");
    counts[state] = counts.value(state, 0) + 1;
    groups[group].push_back(std::move(item));
  };
  json all = states(app, uid(req));
  for (const auto& b : kBuiltins) {
    json r = record(app, uid(req), b, all);
    bool on = r["status"] == "connected";
    json item = {{"name", b.name}, {"group", b.group}, {"state", on ? "connected" : "connect"},
                 {"status", on ? "connected" : (r["status"] == "connecting" ? "connecting" : "needs_setup")},
                 {"setup", b.preset ? "Sign in with your account in the browser." : "Paste an API key."}};
    if (on && b.preset) item["identity"] = all.value(b.id, json::object()).value("identity", "");
    add(b.group, item);
  }
  add("Social", {{"name", "X"}, {"group", "Social"}, {"state", "connect"}, {"status", "needs_setup"},
                 {"setup", "Sign in with your X account under Social accounts."}});
  add("Business", {{"name", "Dropbox"}, {"group", "Business"}, {"state", "coming_soon"}, {"reason", "Waiting for Dropbox to approve Korvi"}});
  json out = json::array();
  for (const auto& g : order) out.push_back({{"name", g}, {"items", groups[g]}});
  return ok_json({{"counts", counts}, {"groups", out}});
}

KORVI_HANDLER(test_connector)(App& app, Request& req) {
  const Builtin* b = find_builtin(req.param("connector"));
  if (!b) return not_found();
  const std::string user = uid(req);
  json all = states(app, user);
  json& st = all[b->id];
  if (!st.is_object()) st = json::object();
  std::optional<std::string> key;
  if (!b->preset) key = read_secret(app, user, b->id);
  if (!b->preset && !key) st["status"] = "not_connected";
  // The key is tested first so that a request without one doesn't use up fail_next.
  if (key && take_fail_next()) {
    st["status"] = "error";
    st["detail"] = std::string(b->name) + " refused this key. Check that you copied all of it.";
  } else if (key && std::string(b->group) == "AI services") {
    // The service itself is asked with the key; the card shows what it answered.
    App* a = &app;
    Reply r;
    // This runs after the handler has returned, so it takes copies of the user and id; capturing
    // `st` or `all` by reference would leave them dangling.
    r.later = [a, user, id = std::string(b->id)](Answer answer) {
      check_ai_key(*a, user, id, [a, user, id, answer](bool ok, const std::string& detail) {
        const Builtin* b = find_builtin(id);
        // Read again because the service may take a while to answer: saving the earlier copy would
        // undo changes made to other connectors meanwhile.
        json all = states(*a, user);
        all[id]["status"] = ok ? "connected" : "error";
        all[id]["detail"] = detail;
        bool saved = save_states(*a, user, all);
        json out = record(*a, user, *b, all);
        answer([saved, out] { return saved ? ok_json(out) : store_failed(); });
      });
    };
    return r;
  } else if (key && key->rfind("bad", 0) == 0) {
    st["status"] = "error";
    st["detail"] = std::string(b->name) + " refused this key. Check that you copied all of it.";
  } else if (key) {
    st["status"] = "connected";
    st["detail"] = "Key saved on this computer.";
  }
  if (!save_states(app, user, all)) return store_failed();
  return ok_json(record(app, user, *b, all));
}

KORVI_HANDLER(toggle_connector_tool)(App& app, Request& req) {
  KORVI_BODY(body, req);
  const Builtin* b = find_builtin(req.param("connector"));
  if (!b) return not_found();
  if (!body.contains("tool") || !body["tool"].is_string() || !body.contains("enabled") || !body["enabled"].is_boolean())
    return invalid_reply({{json::array({"body", "tool"}), "Name a tool and whether it is on."}});
  json all = states(app, uid(req));
  all[b->id]["tools"][body["tool"].get<std::string>()] = body["enabled"];
  if (!save_states(app, uid(req), all)) return store_failed();
  return ok_json(record(app, uid(req), *b, all));
}

KORVI_HANDLER(connector_settings)(App& app, Request& req) {
  KORVI_BODY(body, req);
  const Builtin* b = find_builtin(req.param("connector"));
  if (!b) return not_found();
  auto v = body.find("values");
  if (v == body.end() || !v->is_object()) return invalid_reply({{json::array({"body", "values"}), "Send the values to change."}});
  json all = states(app, uid(req));
  for (auto& [k, n] : v->items()) {
    // The type is tested before the number is read, since get on a string would throw. 1 and 1000
    // pass, 0 and 1001 don't. A refusal returns before save_states, so values accepted earlier in
    // the same request aren't kept either.
    if (k != "max_calls" || !n.is_number() || n.get<double>() < 1 || n.get<double>() > 1000)
      return invalid_reply({{json::array({"body", "values", k}), "That number is outside what the connector allows."}});
    all[b->id]["settings"][k] = n;
  }
  if (!save_states(app, uid(req), all)) return store_failed();
  return ok_json(record(app, uid(req), *b, all));
}

KORVI_HANDLER(connect_mcp_preset)(App& app, Request& req) {
  const Builtin* b = find_builtin(req.param("connector"));
  if (!b || !b->preset) return not_found();
  if (take_fail_next()) return error_reply(502, std::string(b->name) + " didn't answer. Try again in a moment.");
  std::string token = new_token();
  std::string server = std::string("mcp-") + b->id;
  std::string url = "http://" + loopback_host(req) + "/_fake/authorize?state=" + token;
  {
    std::lock_guard lock(flow_mutex);
    pending_flows[token] = {uid(req), b->id};
  }
  json all = states(app, uid(req));
  // Replaces the whole record, dropping the detail or identity of an earlier sign-in. Earlier
  // links keep their tokens: the first one finished settles the outcome, and the callback then
  // answers the others as cancelled, because the status is no longer "connecting".
  all[b->id] = {{"status", "connecting"}, {"server_id", server}, {"auth_url", url}};
  if (!save_states(app, uid(req), all)) return store_failed();
  return ok_json({{"id", server}, {"auth_url", url}});
}

KORVI_HANDLER(delete_mcp_server)(App& app, Request& req) {
  bool saved = true;
  if (remove_custom_mcp(app, uid(req), req.param("server"), saved))
    return saved ? ok_json({{"deleted", true}}) : store_failed();
  json all = states(app, uid(req));
  for (const auto& b : kBuiltins) {
    if (!b.preset || !all.contains(b.id)) continue;
    if (all[b.id].value("server_id", "") == req.param("server")) {
      // Also calls off a sign-in still under way: its callback will find no record and answer that
      // it was cancelled.
      all.erase(b.id);
      if (!save_states(app, uid(req), all)) return store_failed();
      return ok_json({{"deleted", true}});
    }
  }
  return error_reply(404, "That server isn't connected.");
}

json connected_connectors(App& app, const std::string& user) {
  json out = json::array();
  json all = states(app, user);
  for (const auto& b : kBuiltins) {
    json r = record(app, user, b, all);
    // A key for an AI service chooses who answers; it is not a tool a chat is given.
    if (r["status"] != "connected" || std::string(b.group) == "AI services") continue;
    // A preset has no server behind it here, so no tools a chat could use.
    out.push_back({{"id", b.id}, {"name", b.name}, {"tools", b.preset ? 0 : static_cast<int>(r["tools"].size())}});
  }
  json accounts = connector_accounts_of(app, user);
  for (auto& [id, entry] : accounts.items())
    out.push_back({{"id", id}, {"name", entry["name"]}, {"tools", entry["tools"]}});
  return out;
}

KORVI_HANDLER(custom_connectors)(App& app, Request& req) { return ok_json(custom_list(app, uid(req))); }

namespace {

// Escapes title and text, so callers pass plain words, not markup. The policy lets the page load
// nothing, so a script, style sheet or image added here wouldn't work.
Reply html(int status, const std::string& title, const std::string& text) {
  Reply r;
  r.status = status;
  r.content_type = "text/html; charset=utf-8";
  r.headers.emplace_back("Content-Security-Policy", "default-src 'none'");
  r.headers.emplace_back("Cache-Control", "no-store");
  r.body = "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>" + html_escape(title) +
           "</title></head><body><h1>" + html_escape(title) + "</h1><p>" + html_escape(text) + "</p></body></html>";
  return r;
}

}  // namespace

// The stand-in's sign-in page: it approves at once and sends the browser on to the callback,
// unless test control keeps the flow pending.
KORVI_HANDLER(fake_authorize)(App&, Request& req) {
  std::string state = req.query_one("state").value_or("");
  {
    std::lock_guard lock(flow_mutex);
    // Looks without removing: the callback uses the token up. While keep_pending is on the link
    // stays good, and reloading it after the switch is off goes on to the callback.
    if (!pending_flows.count(state)) return html(400, "This sign-in link has expired", "Start again from Korvi.");
    if (keep_pending) return html(200, "Signing in", "Waiting for the service to approve.");
  }
  Reply r = html(303, "Signed in", "You can go back to Korvi now.");
  r.headers.emplace_back("Location", "/v1/mcp/oauth/callback?code=approved&state=" + state);
  return r;
}

KORVI_HANDLER(mcp_oauth_callback)(App& app, Request& req) {
  std::string state = req.query_one("state").value_or("");
  std::pair<std::string, std::string> flow;
  {
    std::lock_guard lock(flow_mutex);
    auto it = pending_flows.find(state);
    if (it == pending_flows.end()) return html(400, "This sign-in link has expired", "Start again from Korvi.");
    flow = it->second;
    // Erased under the same lock that found it, so a link works once, refused or not; a second
    // visit gets the expired page. The copy in `flow` lets the lock go before the store is
    // touched.
    pending_flows.erase(it);
  }
  // Splits at the first colon: "curated:asana" goes to the "curated" handler with "asana".
  // Built-in ids have no colon and go on below.
  if (auto colon = flow.second.find(':'); colon != std::string::npos) {
    auto kind = sign_in_kinds().find(flow.second.substr(0, colon));
    bool approved = !req.query_one("code").value_or("").empty();
    if (kind == sign_in_kinds().end() || !kind->second(app, flow.first, flow.second.substr(colon + 1), approved))
      return html(409, "This sign-in was cancelled", "Start again from Korvi.");
    return approved ? html(200, "You're connected", "You can close this page and go back to Korvi.")
                    : html(200, "The sign-in was refused", "Go back to Korvi to try again.");
  }
  json all = states(app, flow.first);
  json& st = all[flow.second];
  if (!st.is_object() || st.value("status", "") != "connecting")
    return html(409, "This sign-in was cancelled", "Start again from Korvi.");
  if (req.query_one("code").value_or("").empty()) {
    st["status"] = "error";
    st["detail"] = "The sign-in was refused.";
  } else {
    st["status"] = "connected";
    st["identity"] = "Signed in as you@example.com";
    // The used link goes, but "server_id" stays: list_connectors and delete_mcp_server find the
    // connection by it.
    st.erase("auth_url");
  }
  if (!save_states(app, flow.first, all)) return html(500, "That didn't work", "Try again from Korvi.");
  return html(200, "You're connected", "You can close this page and go back to Korvi.");
}

// Test control: keep the next sign-ins waiting, or make the next key test or preset connect fail.
KORVI_HANDLER(control_connectors)(App&, Request& req) {
  KORVI_BODY(body, req);
  // One lock covers both switches and the reply. A field that is absent or no boolean is left
  // alone, so sending neither just reads them.
  std::lock_guard lock(flow_mutex);
  if (body.contains("keep_pending") && body["keep_pending"].is_boolean()) keep_pending = body["keep_pending"].get<bool>();
  if (body.contains("fail_next") && body["fail_next"].is_boolean()) fail_next = body["fail_next"].get<bool>();
  return ok_json({{"keep_pending", keep_pending}, {"fail_next", fail_next}});
}

}  // namespace korvi_api::handlers
