#pragma once
// Talking to a local MCP server over its standard input and output: JSON-RPC, one message a line.
// The program is started from an argument vector (never through a shell), in the user's home,
// and stopped again once its tools are read.
#include <string>
#include <utility>
#include <vector>

#include "app.hpp"
#include "connectors/custom/mcp_client.hpp"

namespace korvi_api::handlers {

using StdioTools = McpListed;
using StdioEnv = std::vector<std::pair<std::string, std::string>>;

// Both block for up to timeout_ms; call them from a worker thread, never on the main loop.
StdioTools read_stdio_tools(const std::vector<std::string>& argv, const StdioEnv& env, unsigned timeout_ms);
McpCalled call_stdio_tool(const std::vector<std::string>& argv, const StdioEnv& env, const std::string& tool, const json& arguments,
                          unsigned timeout_ms);

// The command as it is shown to the user: words joined by blanks, quoted where a shell would
// read them differently, so what is confirmed is exactly what runs.
std::string command_line_of(const std::vector<std::string>& argv);

}  // namespace korvi_api::handlers
