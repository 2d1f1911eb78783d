// The user's own MCP servers: added by address or from a snippet, a local command run only once
// the user confirmed exactly that command line, their tools with per-tool switches, and keys.
#include <thread>

#include "handlers/common.hpp"
#include "connectors/custom/custom_store.hpp"
#include "handlers/index.hpp"
#include "connectors/custom/mcp_call.hpp"
#include "connectors/custom/mcp_stdio.hpp"
#include "handlers/secrets.hpp"
#include "work/timer.hpp"
#include "work/voice.hpp"

namespace korvi_api::handlers {

namespace {

// In milliseconds, so 20 s. It stays well below kConnectingAtMostS (60 s), so a refresh doesn't
// take a local command that is still within its time for one that was cut short.
constexpr unsigned kStdioTimeoutMs = 20000;
// In seconds, measured from "connect_started". refresh_mcp_server leaves a record that is
// "connecting" alone until this much time has passed.
constexpr double kConnectingAtMostS = 60;

// Builds the stored record of one tool from the server's answer, then lays the user's earlier
// switches over the defaults. t must have a string "name", which is also the key for finding the
// old record.
json tool_record(const json& t, const json& old_tools) {
  std::string name = t["name"].get<std::string>();
  json ann = t.value("annotations", json::object());
  if (!ann.is_object()) ann = json::object();
  bool read_only = ann.value("readOnlyHint", false) == true;
  // The tool's own title wins over the one in its annotations; with neither, or with values that
  // aren't strings, the title is empty.
  std::string title = t.contains("title") && t["title"].is_string() ? t["title"].get<std::string>()
                      : ann.contains("title") && ann["title"].is_string() ? ann["title"].get<std::string>()
                                                                          : "";
  // The read-only hint is tested first, so a tool marked both read-only and destructive gets tier
  // "read". Destructive alone gives "always", and no hints at all give "ask".
  json r = {{"name", name},
            {"title", title},
            {"description", t.contains("description") && t["description"].is_string() ? t["description"] : json("")},
            {"read_only", read_only},
            {"tier", read_only ? "read" : ann.value("destructiveHint", false) == true ? "always" : "ask"},
            {"enabled", true},
            {"always_allow", false}};
  // What the tool takes, for an AI service that calls it.
  if (t.contains("inputSchema") && t["inputSchema"].is_object()) r["input_schema"] = t["inputSchema"];
  // Matching by name carries the user's choices over a refresh: a tool switched off before stays
  // off. A tool seen for the first time finds no match and keeps the defaults, on and not always
  // allowed.
  for (const auto& o : old_tools)
    if (o.value("name", "") == name) {
      r["enabled"] = o.value("enabled", true);
      r["always_allow"] = o.value("always_allow", false);
    }
  return r;
}

// Replaces the whole list, so a tool the server no longer reports disappears together with its
// switches. The old list has to be read before "tools" is overwritten, because tool_record looks
// the switches up there.
void set_tools(json& stored, const json& tools) {
  json old = stored.value("tools", json::array());
  json out = json::array();
  for (const auto& t : tools) out.push_back(tool_record(t, old));
  stored["tools"] = out;
}

// Back on the main loop with what the server answered. A server removed, re-added, or whose command
// or address changed meanwhile keeps its own state.
void finish_connect(App* app, const std::string& user, const std::string& id, const std::string& reached, const McpListed& got) {
  // The state is loaded afresh instead of being kept from the start of the connection, so changes
  // saved while the server was answering aren't overwritten.
  json state = custom_state(*app, user);
  json* s = find_custom(state, "mcp", id);
  // Only a record still waiting takes the answer. One that was removed, or has since moved to
  // another status, is left as it is.
  if (!s || s->value("status", "") != "connecting") return;
  // reached is what was contacted: the command line for stdio, the address otherwise. Just the
  // field that fits the transport is read, since the other one is normally null and can't be read
  // as a string.
  if (s->value(s->value("transport", "") == "stdio" ? "command_line" : "url", "") != reached) return;
  if (got.ok) {
    (*s)["status"] = "connected";
    (*s)["detail"] = nullptr;
    (*s)["protocol_version"] = got.protocol_version.empty() ? json(nullptr) : json(got.protocol_version);
    // Tools are replaced on success only; after a failure the last known list and its switches
    // remain.
    set_tools(*s, got.tools);
  } else {
    (*s)["status"] = "error";
    (*s)["detail"] = got.detail;
  }
  save_custom_state(*app, user, state);
}

Reply server_not_found() { return error_reply(404, "That server isn't one of your connectors."); }

// Reaches a server at its address and lists its tools; the card shows "connecting" meanwhile.
void connect_address(App& app, const std::string& user, json& s) {
  s["status"] = "connecting";
  App* a = &app;
  // The callback captures copies, because s belongs to the caller's local state and may be gone
  // when the answer arrives. The url copy is what finish_connect compares with the stored address.
  std::string id = s.value("id", ""), url = s.value("url", "");
  mcp_list_tools(app, mcp_endpoint_of(app, user, s), [a, user, id, url](McpListed got) { finish_connect(a, user, id, url, got); });
}

}  // namespace

// Joins the record's id with the purpose, so two connectors using the same header never share a
// key: id "mcp-custom-3" with "header:Authorization" gives
// "custom:mcp-custom-3:header:Authorization".
std::string custom_secret_name(const json& stored, const std::string& what) { return "custom:" + stored.value("id", "") + ":" + what; }

// A missing field and one that isn't a string both come back as "", so callers need a single test
// for empty and can't tell the two apart.
std::string text_field(const json& body, const char* name) {
  auto it = body.find(name);
  return it != body.end() && it->is_string() ? it->get<std::string>() : "";
}

bool is_web_address(const std::string& url) {
  return (url.rfind("https://", 0) == 0 && url.size() > 8) || (url.rfind("http://", 0) == 0 && url.size() > 7);
}

// Fills in whatever is missing or has the wrong type, so callers can index "apis", "mcp" and
// "next" without checking. The result is a copy: changes last only once save_custom_state is
// called with it.
json custom_state(App& app, const std::string& user) {
  auto v = app.store->setting(user, "custom_connectors");
  json s = v && v->is_object() ? *v : json::object();
  if (!s.contains("apis") || !s["apis"].is_array()) s["apis"] = json::array();
  if (!s.contains("mcp") || !s["mcp"].is_array()) s["mcp"] = json::array();
  if (!s.contains("next") || !s["next"].is_number_integer()) s["next"] = 1;
  return s;
}

// Writes both lists and the id counter as one setting, so state must come from custom_state and be
// complete. False means the store didn't take it.
bool save_custom_state(App& app, const std::string& user, const json& state) {
  return app.store->put_setting(user, "custom_connectors", state);
}

// APIs and MCP servers count together towards one limit, kMaxCustomConnectors.
int custom_count(const json& state) { return static_cast<int>(state["apis"].size() + state["mcp"].size()); }

// With "next" at 7 this returns the prefix plus "7" and leaves 8 behind. The counter isn't lowered
// on removal, so once the state is saved an id isn't given out again, and a late answer can't land
// on a newer server.
std::string next_custom_id(json& state, const char* prefix) {
  int n = state["next"].get<int>();
  state["next"] = n + 1;
  return std::string(prefix) + std::to_string(n);
}

// The pointer leads into state, so edits through it are saved with state. It must not be used
// after the list has grown or state has gone out of scope.
json* find_custom(json& state, const char* list, const std::string& id) {
  for (auto& r : state[list])
    if (r.value("id", "") == id) return &r;
  return nullptr;
}

// Stores a secret and notes its full name in the record's "secrets", which is how
// remove_custom_mcp later knows what to delete. An empty value deletes the secret instead. The
// record itself changes only in memory, so the caller must still save it.
bool put_custom_secret(App& app, const std::string& user, json& stored, const std::string& name, const std::string& value) {
  std::string key = custom_secret_name(stored, name);
  json names = stored.value("secrets", json::array());
  json kept = json::array();
  // Dropping the name before perhaps adding it again keeps it in the list once, however often the
  // key is replaced.
  for (const auto& n : names)
    if (n != key) kept.push_back(n);
  if (!value.empty()) kept.push_back(key);
  stored["secrets"] = kept;
  return write_secret(app, user, key, value.empty() ? std::nullopt : std::optional<std::string>(value));
}

// Takes an id from state, so the same state has to be saved along with the record. "confirmed"
// starts false, which keeps a new local command from running until confirm_mcp_command sets it.
json new_mcp_record(json& state, const std::string& name) {
  return {{"id", next_custom_id(state, "mcp-custom-")},
          {"name", name},
          {"status", "new"},
          {"transport", "http"},
          {"command_line", nullptr},
          {"url", nullptr},
          {"use_oauth", false},
          {"detail", nullptr},
          {"protocol_version", nullptr},
          {"origin", "url"},
          {"auth_mode", nullptr},
          {"header_names", json::array()},
          {"env_names", json::array()},
          {"tools", json::array()},
          {"confirmed", false}};
}

json public_mcp(App& app, const std::string& user, const json& s) {
  // Works on a copy, so the fields removed here stay in the stored record, where connecting and
  // deleting still need them.
  json r = s;
  r.erase("argv");
  r.erase("secrets");
  r.erase("signed_in");
  r.erase("confirmed_line");
  r.erase("connect_started");
  for (auto& t : r["tools"])
    if (t.is_object()) t.erase("input_schema");
  // Only a local command waits for a confirmation; a server at an address has none to give, and
  // its card offers "Try again" and "Refresh tools" from the start.
  if (s.value("transport", "") != "stdio") r["confirmed"] = true;
  // True as soon as one of the listed headers has a stored secret; the secret itself isn't put in
  // the reply.
  bool saved = false;
  for (const auto& n : s.value("header_names", json::array()))
    saved = saved || has_secret(app, user, custom_secret_name(s, "header:" + n.get<std::string>()));
  r["key_saved"] = saved;
  int on = 0;
  for (const auto& t : s.value("tools", json::array())) on += t.value("enabled", true) ? 1 : 0;
  r["tools_on"] = on;
  r["managed"] = false;
  r["duplicate_of"] = nullptr;
  // The sign-in address is passed on only while the server waits for the sign-in; in other states
  // the field is null.
  if (s.value("status", "") != "needs_sign_in") r["auth_url"] = nullptr;
  return r;
}

json custom_mcp_records(App& app, const std::string& user) {
  json out = json::array();
  json state = custom_state(app, user);
  for (const auto& m : state["mcp"]) out.push_back(public_mcp(app, user, m));
  return out;
}

json custom_list(App& app, const std::string& user) {
  json state = custom_state(app, user);
  json out = json::array();
  for (const auto& a : state["apis"]) out.push_back(public_api(app, user, a));
  for (const auto& m : state["mcp"]) {
    json r = public_mcp(app, user, m);
    // Set here because public_mcp doesn't add it, and this list mixes APIs and MCP servers.
    r["kind"] = "mcp";
    out.push_back(r);
  }
  return {{"connectors", out}, {"count", custom_count(state)}, {"max", kMaxCustomConnectors}};
}

// The return value says whether the server existed; saved says whether the store took the change.
// When it returns false, saved hasn't been touched, so test the return value first.
bool remove_custom_mcp(App& app, const std::string& user, const std::string& id, bool& saved) {
  json state = custom_state(app, user);
  json kept = json::array();
  bool found = false;
  for (auto& m : state["mcp"]) {
    if (m.value("id", "") != id) {
      kept.push_back(m);
      continue;
    }
    found = true;
    // The names in "secrets" are full store names already, so they go to write_secret as they are;
    // the record is the only place here that lists them, so they are deleted before it is dropped.
    for (const auto& n : m.value("secrets", json::array())) write_secret(app, user, n.get<std::string>(), std::nullopt);
  }
  if (!found) return false;
  state["mcp"] = kept;
  saved = save_custom_state(app, user, state);
  return true;
}

// Sets s to the state it must wait in, or starts the connection. It changes s in memory only: the
// caller has to save the record, because finish_connect looks for a stored "connecting" before it
// accepts an answer.
void start_mcp_connect(App& app, const Request& req, const std::string& user, json& s) {
  s["detail"] = nullptr;
  s["connect_started"] = now_seconds();
  if (s.value("transport", "") == "stdio") {
    // This test keeps an unconfirmed command from being started, whichever handler called: adding,
    // confirming or refreshing.
    if (!s.value("confirmed", false)) {
      s["status"] = "needs_confirmation";
      return;
    }
    s["status"] = "connecting";
    std::vector<std::string> argv = s.value("argv", std::vector<std::string>{});
    auto env = mcp_settings_env(app, user, s);
    // The thread holds its own reference to the main context, so that the context outlives the
    // wait; it is given back after the result has been posted.
    GMainContext* ctx = g_main_context_ref(server_context());
    App* a = &app;
    std::string id = s["id"], line = s.value("command_line", "");
    // Everything is captured by value because the thread is detached and outlives this call and s.
    // It touches no stored state itself: finish_connect is handed to the main loop through run_on.
    std::thread([=] {
      StdioTools got = read_stdio_tools(argv, env, kStdioTimeoutMs);
      run_on(ctx, [=] { finish_connect(a, user, id, line, got); });
      g_main_context_unref(ctx);
    }).detach();
    return;
  }
  // Without a finished sign-in no connection is tried. The "custom-mcp:" prefix matches the name
  // registered at the end of this file, whose callback receives the id and goes on to connect.
  if (s.value("use_oauth", false) && !s.value("signed_in", false)) {
    s["status"] = "needs_sign_in";
    s["auth_url"] = start_fake_sign_in(req, user, "custom-mcp:" + s.value("id", ""));
    return;
  }
  connect_address(app, user, s);
}

// Adds a server by its address, with no sign-in, a sign-in in the browser, one key or headers.
KORVI_HANDLER(add_custom_url)(App& app, Request& req) {
  KORVI_BODY(body, req);
  std::string name = text_field(body, "name"), url = text_field(body, "url"), auth = text_field(body, "auth");
  FieldCheck p(body);
  if (name.find_first_not_of(" \t") == std::string::npos) p.fail("name", "Give it a name.");
  if (!is_web_address(url)) p.fail("url", "Use the server's web address (https://…).");
  if (auth.empty()) auth = "none";
  if (auth != "none" && auth != "oauth" && auth != "key" && auth != "headers") p.fail("auth", "Choose how it signs in.");
  if (auth == "key" && text_field(body, "key").empty()) p.fail("key", "Paste the key.");
  if (!p.ok()) return p.reply();
  json state = custom_state(app, uid(req));
  if (custom_count(state) >= kMaxCustomConnectors) return error_reply(409, "You have as many custom connectors as Korvi keeps. Remove one first.");
  json s = new_mcp_record(state, name);
  s["url"] = url;
  // Decided by the last four characters alone: an address ending in "/sse" gets "sse", while one
  // ending in "/sse/" gets "http".
  s["transport"] = url.size() >= 4 && url.compare(url.size() - 4, 4, "/sse") == 0 ? "sse" : "http";
  s["auth_mode"] = auth == "none" ? json(nullptr) : json(auth);
  s["use_oauth"] = auth == "oauth";
  bool ok = true;
  if (auth == "key") {
    std::string header = text_field(body, "key_header"), key = text_field(body, "key");
    // An empty header name means the usual bearer header.
    if (header.empty()) {
      header = "Authorization";
      key = "Bearer " + key;
    }
    s["header_names"] = {header};
    ok = put_custom_secret(app, uid(req), s, "header:" + header, key);
  } else if (auth == "headers") {
    json names = json::array();
    for (const auto& h : body.value("headers", json::array())) {
      if (!h.is_object()) continue;
      std::string n = text_field(h, "name"), v = text_field(h, "value");
      // Entries with a blank name, and those after the fifth accepted header, are passed over
      // without an error.
      if (n.find_first_not_of(" \t") == std::string::npos || names.size() >= 5) continue;
      names.push_back(n);
      // After one failed write the remaining headers aren't attempted, and the whole request is
      // answered as a store failure.
      ok = ok && put_custom_secret(app, uid(req), s, "header:" + n, v);
    }
    s["header_names"] = names;
  }
  if (!ok) return store_failed();
  // Must come before push_back, which copies s: the stored copy then already has the status and
  // start time set here.
  start_mcp_connect(app, req, uid(req), s);
  state["mcp"].push_back(s);
  if (!save_custom_state(app, uid(req), state)) return store_failed();
  return ok_json(public_mcp(app, uid(req), s), 201);
}

// Runs a local command only when the line the user saw is the line stored now.
KORVI_HANDLER(confirm_mcp_command)(App& app, Request& req) {
  KORVI_BODY(body, req);
  json state = custom_state(app, uid(req));
  json* s = find_custom(state, "mcp", req.param("server"));
  if (!s) return server_not_found();
  if (s->value("transport", "") != "stdio") return error_reply(409, "This server runs no command on this computer.");
  // The comparison is exact, down to the blanks. An empty line is refused separately, so a request
  // without the field can't confirm anything.
  std::string shown = text_field(body, "command_line");
  if (shown.empty() || shown != s->value("command_line", ""))
    return error_reply(409, "The command isn't the one Korvi showed you. Review it again.");
  (*s)["confirmed"] = true;
  (*s)["confirmed_line"] = shown;
  // "confirmed" is set first because start_mcp_connect checks it and would otherwise go back to
  // "needs_confirmation".
  start_mcp_connect(app, req, uid(req), *s);
  if (!save_custom_state(app, uid(req), state)) return store_failed();
  return ok_json(public_mcp(app, uid(req), *s));
}

// Repeats the start from the beginning, so an unconfirmed command or an unfinished sign-in returns
// to its waiting state rather than being connected.
KORVI_HANDLER(refresh_mcp_server)(App& app, Request& req) {
  json state = custom_state(app, uid(req));
  json* s = find_custom(state, "mcp", req.param("server"));
  if (!s) return server_not_found();
  // A connection cut short by a restart of the backend left its record "connecting": once longer
  // than any connection may take has passed, it can be started again.
  if (s->value("status", "") == "connecting" && now_seconds() - s->value("connect_started", 0.0) < kConnectingAtMostS)
    return ok_json(public_mcp(app, uid(req), *s));
  start_mcp_connect(app, req, uid(req), *s);
  if (!save_custom_state(app, uid(req), state)) return store_failed();
  return ok_json(public_mcp(app, uid(req), *s));
}

KORVI_HANDLER(toggle_mcp_tool)(App& app, Request& req) {
  KORVI_BODY(body, req);
  json state = custom_state(app, uid(req));
  json* s = find_custom(state, "mcp", req.param("server"));
  if (!s) return server_not_found();
  std::string tool = text_field(body, "tool");
  json* t = nullptr;
  for (auto& x : (*s)["tools"])
    if (x.value("name", "") == tool) t = &x;
  if (!t) return invalid_reply({{json::array({"body", "tool"}), "That server has no tool by that name."}});
  // A request may change either switch or both. Values that aren't true or false are ignored, and
  // if nothing usable is left the request is refused.
  bool any = false;
  for (const char* f : {"enabled", "always_allow"})
    if (body.contains(f) && body[f].is_boolean()) {
      (*t)[f] = body[f];
      any = true;
    }
  if (!any) return invalid_reply({{json::array({"body", "enabled"}), "Say whether the tool is on or always allowed."}});
  // Applied after the request's values, so it overrides them: sending always_allow true for a tool
  // of tier "always" still stores false.
  if (t->value("read_only", false) || t->value("tier", "") == "always") (*t)["always_allow"] = false;
  if (!save_custom_state(app, uid(req), state)) return store_failed();
  return ok_json(public_mcp(app, uid(req), *s));
}

KORVI_HANDLER(replace_custom_key)(App& app, Request& req) {
  KORVI_BODY(body, req);
  std::string kind = req.param("kind"), key = text_field(body, "key");
  if (key.empty()) return invalid_reply({{json::array({"body", "key"}), "Paste the new key."}});
  json state = custom_state(app, uid(req));
  json* s = find_custom(state, kind == "api" ? "apis" : "mcp", req.param("id"));
  // An unknown kind is searched for in "mcp" above, so it has to be rejected here even when the id
  // was found.
  if ((kind != "api" && kind != "mcp") || !s) return server_not_found();
  bool ok;
  if (kind == "api") {
    ok = put_custom_secret(app, uid(req), *s, "key", key);
  } else {
    std::string header = text_field(body, "key_header");
    if (header.empty()) header = "Authorization";
    // The prefix is added only where it's missing: "abc" becomes "Bearer abc", and "Bearer abc"
    // stays unchanged. Other headers take the key exactly as given.
    if (header == "Authorization" && key.rfind("Bearer ", 0) != 0) key = "Bearer " + key;
    // The name must be listed, since public_mcp and remove_custom_key find header secrets through
    // "header_names"; the search prevents listing it twice.
    json names = s->value("header_names", json::array());
    if (std::find(names.begin(), names.end(), header) == names.end()) names.push_back(header);
    (*s)["header_names"] = names;
    if (s->value("auth_mode", json(nullptr)).is_null()) (*s)["auth_mode"] = "key";
    ok = put_custom_secret(app, uid(req), *s, "header:" + header, key);
  }
  if (!ok || !save_custom_state(app, uid(req), state)) return store_failed();
  return ok_json(kind == "api" ? public_api(app, uid(req), *s) : public_mcp(app, uid(req), *s));
}

KORVI_HANDLER(remove_custom_key)(App& app, Request& req) {
  std::string kind = req.param("kind");
  json state = custom_state(app, uid(req));
  json* s = find_custom(state, kind == "api" ? "apis" : "mcp", req.param("id"));
  if ((kind != "api" && kind != "mcp") || !s) return server_not_found();
  bool ok = true;
  if (kind == "api") {
    ok = put_custom_secret(app, uid(req), *s, "key", "");
  } else {
    // The call stands left of "&& ok" so that it runs for each header even after one deletion
    // failed. The header names stay in the record, ready for a new key.
    for (const auto& n : s->value("header_names", json::array())) ok = put_custom_secret(app, uid(req), *s, "header:" + n.get<std::string>(), "") && ok;
  }
  if (!ok || !save_custom_state(app, uid(req), state)) return store_failed();
  return ok_json(kind == "api" ? public_api(app, uid(req), *s) : public_mcp(app, uid(req), *s));
}

namespace {

// The browser came back from a custom server's sign-in.
const bool registered = [] {
  // Registered while the program starts, before main runs. The callback gets the id that
  // start_mcp_connect placed after "custom-mcp:".
  on_fake_sign_in("custom-mcp", [](App& app, const std::string& user, const std::string& id, bool approved) {
    json state = custom_state(app, user);
    json* s = find_custom(state, "mcp", id);
    // A second or late return from the browser finds another status and changes nothing.
    if (!s || s->value("status", "") != "needs_sign_in") return false;
    if (approved) {
      (*s)["signed_in"] = true;
      // Goes straight to the address, as the sign-in was the only thing being waited for.
      // "signed_in" is saved too, so later refreshes skip the sign-in.
      connect_address(app, user, *s);
    } else {
      (*s)["status"] = "error";
      (*s)["detail"] = "The sign-in was refused.";
    }
    (*s).erase("auth_url");
    return save_custom_state(app, user, state);
  });
  return true;
}();

}  // namespace

}  // namespace korvi_api::handlers
