// Setup snippets: the JSON block a service's docs give for adding its MCP server. Reading one shows
// exactly what would be added (values hidden) under a single-use token; adding takes that token,
// the chosen servers and the values the user filled in.
#include <map>
#include <random>

#include "handlers/common.hpp"
#include "connectors/custom/custom_store.hpp"
#include "handlers/index.hpp"
#include "connectors/custom/mcp_stdio.hpp"
#include "text_scan.hpp"

namespace korvi_api::handlers {

namespace {

// What one preview found, held until it is added. It keeps the real values here, so the client
// needs to send back only the token, its choices and the blanks it filled in.
struct Reading {
  std::string user;
  json servers;  // as shown, plus "argv" and each entry's real "value"
};
// Kept in memory only, by token: a restart empties it, and the user then has to read the snippet
// again.
std::map<std::string, Reading> readings;

// The generator is static, so it's seeded once and each call continues the sequence. Each of the
// 32 digits carries 4 bits, 128 in all, and % 16 favours no digit because 16 divides 2^64.
std::string reading_token() {
  static std::mt19937_64 rng{std::random_device{}()};
  static const char* hex = "0123456789abcdef";
  std::string s = "snip-";
  for (int i = 0; i < 32; ++i) s.push_back(hex[rng() % 16]);
  return s;
}

// Far more than any service's setup block; a longer paste is refused before it is read.
constexpr size_t kMaxSnippet = 100000;

// Goes by the name, not the value, and matches inside words: "Authorization" counts because it
// contains "auth". The result decides what shown() holds back.
bool looks_secret(const std::string& name) {
  for (const char* word : {"key", "token", "secret", "password", "auth", "bearer", "credential"})
    if (text_scan::contains_ignoring_case(name, word)) return true;
  return false;
}

// substr stops at the end of s, so a text shorter than head simply compares unequal.
bool starts_with(std::string_view s, std::string_view head) { return s.substr(0, head.size()) == head; }

// A whole value that only marks a place to fill in: "<words>", "${words}" (also "${input:…}" and
// "${env:…}") or "{{words}}", blanks around it allowed; the words, or nothing when it is not one.
std::optional<std::string> wrapped_words(std::string_view v) {
  size_t b = 0, e = v.size();
  while (b < e && text_scan::is_space(v[b])) ++b;
  while (e > b && text_scan::is_space(v[e - 1])) --e;
  std::string_view t = v.substr(b, e - b);
  // Cuts open characters off the front and close off the back. It refuses when never occurs in
  // between: "<a> and <b>" begins and ends like one placeholder, but its inside, "a> and <b",
  // contains ">".
  auto inside = [&](size_t open, size_t close, char never) -> std::optional<std::string> {
    // Keeps the unsigned subtraction on the next line from wrapping around when the text is
    // shorter than its two marks.
    if (t.size() < open + close) return std::nullopt;
    std::string_view words = t.substr(open, t.size() - open - close);
    if (words.find(never) != std::string_view::npos) return std::nullopt;
    return std::string(words);
  };
  if (starts_with(t, "<") && t.back() == '>') return inside(1, 1, '>');
  if (starts_with(t, "${") && t.back() == '}') {
    // The longer openings are tried before the plain one, so "${input:api key}" gives "api key"
    // rather than "input:api key"; "${HOME}" falls through and gives "HOME".
    for (std::string_view prefix : {"${input:", "${env:"})
      if (starts_with(t, prefix)) return inside(prefix.size(), 1, '}');
    return inside(2, 1, '}');
  }
  if (starts_with(t, "{{") && t.size() >= 4 && t.substr(t.size() - 2) == "}}") return inside(2, 2, '}');
  return std::nullopt;
}

// A value the snippet left for the user to fill in, and the words it gives as a hint.
bool placeholder(const std::string& v, std::string& hint) {
  // Comes before the filler test, which also accepts a leading "<": this way "<your key>" gives
  // the hint "your key" without its brackets.
  if (auto words = wrapped_words(v)) {
    hint = *words;
    return true;
  }
  // An empty value counts as left to fill in, with an empty hint.
  bool filler = v.empty();
  for (std::string_view head : {"YOUR_", "YOUR-", "your_", "your-", "xxx", "XXX", "<", "..."})
    filler = filler || starts_with(v, head);
  if (filler) {
    hint = v;
    return true;
  }
  // "Bearer <token>" and the like.
  if (auto words = text_scan::first_marked(v)) {
    hint = *words;
    return true;
  }
  return false;
}

// Turns a name-to-value object into a list that preview and adding share. A placeholder's value is
// blanked so its sample text can't be stored as if it were real; anything but an object gives an
// empty list.
json entries(const json& obj) {
  json out = json::array();
  if (!obj.is_object()) return out;
  for (auto& [k, v] : obj.items()) {
    // Numbers and booleans are turned into their JSON text, so 8080 becomes "8080", as headers and
    // environment values are text.
    std::string value = v.is_string() ? v.get<std::string>() : v.dump();
    std::string hint;
    bool ph = placeholder(value, hint);
    out.push_back({{"name", k}, {"placeholder", ph}, {"hint", hint}, {"secret", looks_secret(k)}, {"value", ph ? "" : value}});
  }
  return out;
}

// Returns the name-to-server object, or null when the text has no known shape. The known wrapper
// keys come first, then the same search inside "mcp", and last the document itself. An empty
// object passes as a bare map, so the caller also checks for empty.
json server_map(const json& doc) {
  if (!doc.is_object()) return nullptr;
  for (const char* key : {"mcpServers", "servers", "context_servers"})
    if (doc.contains(key) && doc[key].is_object()) return doc[key];
  if (doc.contains("mcp") && doc["mcp"].is_object()) return server_map(doc["mcp"]);
  // A bare map of name -> server.
  for (auto& [k, v] : doc.items())
    if (!v.is_object() || (!v.contains("url") && !v.contains("command") && !v.contains("serverUrl"))) return nullptr;
  return doc;
}

// Compared with the program's name without its folders, and the whole name must match.
const char* shells[] = {"sh", "bash", "zsh", "dash", "fish", "cmd", "cmd.exe", "powershell", "pwsh"};

// Describes one server for the preview. Problems are written to "blocked" instead of ending the
// reading, so the other servers in the snippet still show; add_snippet refuses a blocked one.
json read_server(const std::string& name, const json& def, const json& existing) {
  json s = {{"name", name},         {"kind", "url"},          {"transport", "http"},  {"command_line", nullptr},
            {"url", nullptr},       {"via_mcp_remote", false}, {"headers", json::array()}, {"query", json::array()},
            {"env", json::array()}, {"blocked", nullptr}};
  for (const auto& m : existing)
    if (m.value("name", "") == name) s["blocked"] = "You already have a connector called " + name + ".";
  std::string url = text_field(def, "url");
  if (url.empty()) url = text_field(def, "serverUrl");
  // A command takes precedence over an address given beside it; the address is used only when
  // there is no command or when the command is a bridge.
  if (def.contains("command") && def["command"].is_string()) {
    std::vector<std::string> argv = {def["command"].get<std::string>()};
    for (const auto& a : def.value("args", json::array())) argv.push_back(a.is_string() ? a.get<std::string>() : a.dump());
    // A local bridge to a remote server: connect to the address directly instead.
    for (size_t i = 1; i < argv.size(); ++i)
      if (argv[i] == "mcp-remote" || argv[i].rfind("mcp-remote@", 0) == 0) {
        // Takes the first web address after the bridge's name. If there is none, "via_mcp_remote"
        // stays false and the entry is treated as an ordinary local command.
        for (size_t j = i + 1; j < argv.size(); ++j)
          if (is_web_address(argv[j])) {
            url = argv[j];
            s["via_mcp_remote"] = true;
            json headers = json::object();
            // Stops one short of the end because each "--header" needs the argument after it. With
            // "--header" followed by "X-Key: abc", the part before the colon becomes the name
            // "X-Key", and the value is "abc" without its leading blank.
            for (size_t k = j + 1; k + 1 < argv.size(); ++k)
              if (argv[k] == "--header") {
                auto colon = argv[k + 1].find(':');
                if (colon != std::string::npos)
                  headers[argv[k + 1].substr(0, colon)] = argv[k + 1].substr(argv[k + 1].find_first_not_of(' ', colon + 1));
              }
            s["headers"] = entries(headers);
            break;
          }
        break;
      }
    if (!s["via_mcp_remote"].get<bool>()) {
      s["kind"] = "command";
      s["transport"] = "stdio";
      s["command_line"] = command_line_of(argv);
      s["argv"] = argv;
      s["env"] = entries(def.value("env", json::object()));
      // Keeps what follows the last slash, or the whole text if there is none, so both "/bin/bash"
      // and "bash" give "bash".
      std::string prog = argv[0].substr(argv[0].find_last_of('/') == std::string::npos ? 0 : argv[0].find_last_of('/') + 1);
      for (const char* sh : shells)
        if (prog == sh && s["blocked"].is_null()) s["blocked"] = "It runs a shell script, so Korvi can't show you exactly what would run.";
      return s;
    }
  }
  if (url.empty()) {
    // An earlier reason, such as a name already in use, is kept rather than replaced.
    if (s["blocked"].is_null()) s["blocked"] = "It names neither a command nor an address.";
    return s;
  }
  s["url"] = url;
  std::string type = text_field(def, "type");
  s["transport"] = type == "sse" || (url.size() >= 4 && url.compare(url.size() - 4, 4, "/sse") == 0) ? "sse" : "http";
  // For a bridge the headers were already taken from its arguments and must not be overwritten.
  if (!s["via_mcp_remote"].get<bool>()) s["headers"] = entries(def.value("headers", json::object()));
  if (!is_web_address(url) && s["blocked"].is_null()) s["blocked"] = "Its address isn't a web address.";
  return s;
}

// Works on a copy, leaving the real values in the Reading. Values whose names don't look secret
// remain visible, so the user can see what would be set.
json shown(const json& s) {
  json r = s;
  r.erase("argv");
  for (const char* list : {"headers", "query", "env"})
    for (auto& e : r[list])
      if (e.value("secret", false)) e.erase("value");
  return r;
}

}  // namespace

KORVI_HANDLER(preview_snippet)(App& app, Request& req) {
  KORVI_BODY(body, req);
  std::string text = text_field(body, "text");
  if (text.size() > kMaxSnippet)
    return invalid_reply({{json::array({"body", "text"}), "That text is too long: paste only the MCP block, at most 100,000 characters."}});
  // Reading and showing the servers copies their values level by level.
  if (nested_too_deeply(text))
    return invalid_reply({{json::array({"body", "text"}), "That text nests its brackets too deeply to be an MCP block."}});
  // With exceptions turned off, bad JSON comes back as a discarded value, which is what allows the
  // second try below.
  json doc = json::parse(text, nullptr, false);
  // Docs often show the block as a fragment: `"name": {...}` without the outer braces.
  if (doc.is_discarded()) doc = json::parse("{" + text + "}", nullptr, false);
  json servers = doc.is_discarded() ? json(nullptr) : server_map(doc);
  if (!servers.is_object() || servers.empty())
    return error_reply(422, "Korvi couldn't find an MCP server in that text. Paste the whole JSON block from the docs.");
  json existing = custom_state(app, uid(req))["mcp"];
  json all = json::array(), out = json::array();
  for (auto& [name, def] : servers.items()) {
    if (all.size() >= kMaxCustomConnectors) break;
    json s = read_server(name, def.is_object() ? def : json::object(), existing);
    // Both lists grow in step, so a position in the reply is also the position in the stored
    // reading; "selected" and "values" rely on that.
    all.push_back(s);
    out.push_back(shown(s));
  }
  std::string token = reading_token();
  // Limits the memory used: once 51 readings are held, the next preview drops them all, and their
  // tokens are then answered as expired.
  if (readings.size() > 50) readings.clear();
  readings[token] = {uid(req), all};
  return ok_json({{"token", token}, {"servers", out}});
}

KORVI_HANDLER(add_snippet)(App& app, Request& req) {
  KORVI_BODY(body, req);
  auto it = readings.find(text_field(body, "token"));
  // A token from another user gets the same answer as an unknown one, and that reading stays
  // available to its owner.
  if (it == readings.end() || it->second.user != uid(req))
    return error_reply(409, "That reading of the snippet has expired. Read it again.");
  // Each reading adds once: a second press after a failure must come with a fresh reading.
  Reading reading = std::move(it->second);
  readings.erase(it);
  json values = body.value("values", json::object());
  if (!values.is_object()) values = json::object();
  std::vector<size_t> chosen;
  // Entries that aren't whole numbers from zero up, or that lie past the end of the list, are
  // skipped; if none remain, the request is refused below.
  for (const auto& i : body.value("selected", json::array()))
    if (i.is_number_unsigned() && i.get<size_t>() < reading.servers.size()) chosen.push_back(i.get<size_t>());
  if (chosen.empty()) return invalid_reply({{json::array({"body", "selected"}), "Tick at least one connector."}});
  json state = custom_state(app, uid(req));
  if (custom_count(state) + static_cast<int>(chosen.size()) > kMaxCustomConnectors)
    return error_reply(409, "That would be more custom connectors than Korvi keeps. Remove one first.");
  // Everything is checked before any secret is written, so a refused add leaves nothing behind.
  std::vector<std::pair<json, std::vector<std::pair<std::string, std::string>>>> made;
  for (size_t i : chosen) {
    const json& s = reading.servers[i];
    if (!s["blocked"].is_null()) return error_reply(409, s.value("name", "") + " can't be added: " + s["blocked"].get<std::string>());
    // The filled-in values are grouped by the server's position written as text: API_KEY in the
    // environment of server 1 is read from values["1"]["env:API_KEY"].
    json typed = values.value(std::to_string(i), json::object());
    // This takes ids from the local state only, so a refusal further down uses up no numbers.
    json r = new_mcp_record(state, s.value("name", ""));
    r["origin"] = "snippet";
    r["transport"] = s["transport"];
    r["url"] = s["url"];
    r["command_line"] = s["command_line"];
    if (s.contains("argv")) r["argv"] = s["argv"];
    json header_names = json::array(), env_names = json::array();
    std::vector<std::pair<std::string, std::string>> secrets;
    for (const char* kind : {"header", "env"}) {
      for (const auto& e : s[std::string(kind) == "header" ? "headers" : "env"]) {
        std::string name = e.value("name", ""), value = e.value("value", "");
        if (e.value("placeholder", false)) {
          value = typed.is_object() ? text_field(typed, (std::string(kind) + ":" + name).c_str()) : "";
          if (value.empty()) return invalid_reply({{json::array({"body", "values"}), "Fill in " + name + " for " + s.value("name", "") + "."}});
        }
        (std::string(kind) == "header" ? header_names : env_names).push_back(name);
        // Values written out in the snippet are stored as secrets just like typed ones; the record
        // itself keeps only the names.
        secrets.emplace_back(std::string(kind) + ":" + name, value);
      }
    }
    r["header_names"] = header_names;
    r["env_names"] = env_names;
    r["auth_mode"] = s["kind"] == "command" ? json(nullptr) : header_names.empty() ? json(nullptr) : json("headers");
    made.emplace_back(r, secrets);
  }
  json added = json::array();
  for (auto& [r, secrets] : made) {
    // The secrets go first because start_mcp_connect may need them at once. Servers at an address
    // start connecting here, while local commands stop at "needs_confirmation".
    for (const auto& [name, value] : secrets)
      if (!put_custom_secret(app, uid(req), r, name, value)) return store_failed();
    start_mcp_connect(app, req, uid(req), r);
    state["mcp"].push_back(r);
    added.push_back(public_mcp(app, uid(req), r));
  }
  // One save covers all the servers added, and with them the "connecting" status that
  // finish_connect expects to find.
  if (!save_custom_state(app, uid(req), state)) return store_failed();
  return ok_json({{"added", added}}, 201);
}

}  // namespace korvi_api::handlers
