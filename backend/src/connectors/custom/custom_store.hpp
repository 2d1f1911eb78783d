#pragma once
// The user's own connectors: web APIs reached with a key and MCP servers added by address or from
// a setup snippet. Records live in the user's "custom_connectors" setting; every key, header value
// and setting value goes to the secrets file only, and the records handed out never carry them.
#include <functional>
#include <string>

#include "app.hpp"

namespace korvi_api::handlers {

constexpr int kMaxCustomConnectors = 10;

json custom_state(App& app, const std::string& user);  // {"apis": [...], "mcp": [...], "next": n}
bool save_custom_state(App& app, const std::string& user, const json& state);
int custom_count(const json& state);
std::string next_custom_id(json& state, const char* prefix);
json* find_custom(json& state, const char* list, const std::string& id);

json public_mcp(App& app, const std::string& user, const json& stored);
json public_api(App& app, const std::string& user, const json& stored);
// The MCP servers of GET /v1/connectors and the list of GET /v1/custom.
json custom_mcp_records(App& app, const std::string& user);
json custom_list(App& app, const std::string& user);
// Removes one custom MCP server and its secrets; false when there is none by that id.
bool remove_custom_mcp(App& app, const std::string& user, const std::string& id, bool& saved);

// A new MCP server record as stored, before its first connection.
json new_mcp_record(json& state, const std::string& name);
// Starts (or restarts) the server's connection: a confirmed local command is run on a worker
// thread, a sign-in server waits for the browser, an address server is reached at once.
void start_mcp_connect(App& app, const Request& req, const std::string& user, json& stored);
// The secrets file's name for one header ("header:<name>"), setting ("env:<name>") or key ("key").
std::string custom_secret_name(const json& stored, const std::string& what);
// Writes the secret of one header, setting or key of a custom record (empty value removes it).
bool put_custom_secret(App& app, const std::string& user, json& stored, const std::string& name, const std::string& value);

std::string text_field(const json& body, const char* name);
bool is_web_address(const std::string& url);

// The stand-in's browser sign-in page. A target is "<kind>:<id>"; when the browser comes back the
// handler registered for the kind is told whether the service approved.
using SignInDone = std::function<bool(App&, const std::string& user, const std::string& id, bool approved)>;
std::string start_fake_sign_in(const Request& req, const std::string& user, const std::string& target);
void on_fake_sign_in(const std::string& kind, SignInDone done);

}  // namespace korvi_api::handlers
