#pragma once
// The user's MCP tools as an AI service sees them: which ones are offered (switched on, on a
// connected server), under which name, which of them wait for the user's OK, and what a call's
// answer reads like when it goes back to the service.
#include <string>
#include <vector>

#include "app.hpp"
#include "connectors/custom/mcp_client.hpp"
#include "conversation/ai/ai_protocol.hpp"

namespace korvi_api::handlers {

struct OfferedTool {
  std::string name;  // as the service calls it
  std::string server_id, server_name, tool, title, description;
  bool asks = true;  // waits for the user's OK: every tool that is neither read-only nor always allowed
};

// Every tool the user's connected servers offer, with their definitions for the service.
std::vector<OfferedTool> offered_tools(App& app, const std::string& user, std::vector<AiToolDef>& defs);
const OfferedTool* find_offered(const std::vector<OfferedTool>& tools, const std::string& name);
json offered_json(const std::vector<OfferedTool>& tools);
std::vector<OfferedTool> offered_from(const json& j);

// The answer of a call as the service reads it; a call that got no answer is an error saying why.
AiToolResult tool_result(const std::string& call_id, const McpCalled& got);

}  // namespace korvi_api::handlers
