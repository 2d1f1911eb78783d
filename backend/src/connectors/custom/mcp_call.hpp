#pragma once
// Calling a tool of one of the user's own MCP servers, whichever way it is reached: a confirmed
// local command is started for the call on a worker thread, a server at an address is reached on
// the main loop. For tool calling from a chat: the caller decides about approval first (a tool
// whose tier is not "read" asks the user unless it is `always_allow`); this only refuses what is
// switched off, unknown or not connected.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app.hpp"
#include "connectors/custom/mcp_client.hpp"

namespace korvi_api::handlers {

// Calls `done` once on the main loop, never before it returns. `done.ok` is false with a sentence
// in `detail` when there was no answer; a tool's own failure is an answer with result.isError.
void mcp_call_tool(App& app, const std::string& user, const std::string& server_id, const std::string& tool, const json& arguments,
                   std::function<void(McpCalled)> done);

// Where and how a stored server is reached: its address with its transport and the saved values
// of its headers, or the saved values of a local command's settings.
McpEndpoint mcp_endpoint_of(App& app, const std::string& user, const json& stored);
std::vector<std::pair<std::string, std::string>> mcp_settings_env(App& app, const std::string& user, const json& stored);

}  // namespace korvi_api::handlers
