#pragma once
// Talking to an MCP server at a web address, on the server's main loop: the streamable HTTP
// transport (JSON-RPC posted to the address, answered as JSON or as an event stream, the session
// kept by its Mcp-Session-Id header) and the older one for addresses ending in /sse (an event
// stream read from the address names where to post). Each use opens a session, initializes it,
// does its one job and closes it again.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "http.hpp"

namespace korvi_api {

struct App;

struct McpEndpoint {
  std::string url;
  bool event_stream = false;  // the older transport: GET the stream, post to its endpoint
  std::vector<std::pair<std::string, std::string>> headers;  // the user's key or headers: never logged
};

struct McpListed {
  bool ok = false;
  std::string detail;            // why it failed, in a sentence for the card
  std::string protocol_version;  // as the server answered
  json tools = json::array();    // the server's own tool records, every page of them
};

struct McpCalled {
  bool ok = false;      // the server answered the call (a tool's own failure is in result.isError)
  std::string detail;   // why there is no answer, in a sentence
  json result;          // the call's result: {content: [...], structuredContent?, isError?}
};

// Both call `done` once, on the main loop, never before they return.
void mcp_list_tools(App& app, McpEndpoint endpoint, std::function<void(McpListed)> done);
void mcp_call_tool_at(App& app, McpEndpoint endpoint, const std::string& tool, const json& arguments,
                      std::function<void(McpCalled)> done);

// What every transport shares.
constexpr const char* kMcpProtocolVersion = "2025-06-18";
constexpr int kMcpMaxToolPages = 20;
json mcp_initialize_params();
// "The server refused: …" for a JSON-RPC error answer; empty for a result.
std::string mcp_refusal(const json& answer);
// The named tools of one tools/list page; the cursor of the next page, or empty at the end.
std::string mcp_take_tools_page(const json& answer, json& tools);

}  // namespace korvi_api
