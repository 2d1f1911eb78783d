#pragma once
// Talking to a local MCP server over its standard input and output: JSON-RPC, one message a line.
// The program is started from an argument vector (never through a shell), in the user's home,
// and stopped again once its tools are read.
#include <string>
#include <utility>
#include <vector>

#include "app.hpp"

namespace korvi_api::handlers {

struct StdioTools {
  bool ok = false;
  std::string detail;            // why it failed, in a sentence for the card
  std::string protocol_version;  // as the server answered
  json tools = json::array();    // the server's own tool records
};

// Blocks for up to timeout_ms; call it from a worker thread, never on the main loop.
StdioTools read_stdio_tools(const std::vector<std::string>& argv, const std::vector<std::pair<std::string, std::string>>& env,
                            unsigned timeout_ms);

// The command as it is shown to the user: words joined by blanks, quoted where a shell would
// read them differently, so what is confirmed is exactly what runs.
std::string command_line_of(const std::vector<std::string>& argv);

}  // namespace korvi_api::handlers
