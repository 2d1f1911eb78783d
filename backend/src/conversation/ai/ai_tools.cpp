/*
 * Turns the tools of the user's connected MCP servers into definitions an AI service accepts, and
 * tool answers into text it can read. offered_tools builds two matching lists, the definitions for
 * the service and the records that lead a called name back to its server and tool through
 * find_offered. offered_json and offered_from carry those records through JSON and back, and
 * tool_result prepares what a call returned.
 */
#include "conversation/ai/ai_tools.hpp"

#include <cctype>

#include "connectors/custom/custom_store.hpp"

namespace korvi_api::handlers {

namespace {

constexpr size_t kMostTools = 64;  // what services take in one request, with room to spare
constexpr size_t kMostResult = 16000;

// Services accept names of letters, digits, "_" and "-", at most 64 long.
std::string wire_name(const std::string& tool) {
  std::string out;
  // Replaces byte by byte, so "files.read" and "files/read" both become "files_read";
  // offered_tools deals with such clashes. The unsigned type matters because isalnum is undefined
  // for negative values.
  for (unsigned char c : tool) out.push_back(std::isalnum(c) || c == '_' || c == '-' ? static_cast<char>(c) : '_');
  if (out.empty()) out = "tool";
  return out.substr(0, 64);
}

}  // namespace

std::vector<OfferedTool> offered_tools(App& app, const std::string& user, std::vector<AiToolDef>& defs) {
  std::vector<OfferedTool> out;
  json state = custom_state(app, user);
  int server_no = 0;
  for (const auto& s : state["mcp"]) {
    // Counts servers that are skipped too, so a server's number depends on its place in the list
    // and not on which others are connected.
    ++server_no;
    if (!s.is_object() || text_of(s, "status") != "connected") continue;
    for (const auto& t : s.value("tools", json::array())) {
      // A tool without an "enabled" field counts as switched on. The limit is shared by all
      // servers, so earlier ones fill it first.
      if (!t.is_object() || !t.value("enabled", true) || text_of(t, "name").empty() || out.size() >= kMostTools) continue;
      OfferedTool o;
      o.tool = text_of(t, "name");
      o.server_id = text_of(s, "id");
      o.server_name = text_of(s, "name");
      o.title = text_of(t, "title").empty() ? o.tool : text_of(t, "title");
      o.description = cut_text(text_of(t, "description"), 1000);
      bool read = t.value("read_only", false) == true || text_of(t, "tier") == "read";
      // "always_allow" counts only in the "ask" tier; with another tier, or none, a tool that
      // isn't read-only still waits for the user's OK.
      bool allowed = text_of(t, "tier") == "ask" && t.value("always_allow", false) == true;
      o.asks = !read && !allowed;
      o.name = wire_name(o.tool);
      // Two servers may offer a tool of the same name: the later one is told apart by its server.
      if (find_offered(out, o.name)) o.name = wire_name("s" + std::to_string(server_no) + "_" + o.tool);
      // If the prefixed name is taken as well, the tool is left out, since a call is matched by
      // name alone. For example, "search" on the first and third servers gives "search" and
      // "s3_search".
      if (find_offered(out, o.name)) continue;
      std::string about = o.description.empty() ? o.title : o.description;
      // Comes before the move below, which empties `o`. The limit of 1100 leaves a description of
      // 1000 some room for the server's name.
      defs.push_back({o.name, cut_text(about + " (from " + o.server_name + ")", 1100), t.value("input_schema", json(nullptr))});
      out.push_back(std::move(o));
    }
  }
  return out;
}

// The pointer leads into `tools` and is valid only while that vector is alive and unchanged.
const OfferedTool* find_offered(const std::vector<OfferedTool>& tools, const std::string& name) {
  for (const auto& t : tools)
    if (t.name == name) return &t;
  return nullptr;
}

json offered_json(const std::vector<OfferedTool>& tools) {
  json out = json::array();
  for (const auto& t : tools)
    out.push_back({{"name", t.name}, {"server_id", t.server_id}, {"server_name", t.server_name}, {"tool", t.tool},
                   {"title", t.title}, {"description", t.description}, {"asks", t.asks}});
  return out;
}

// Reads the keys offered_json writes, in the field order of OfferedTool. A record without "asks"
// is taken as one that waits for the user's OK.
std::vector<OfferedTool> offered_from(const json& j) {
  std::vector<OfferedTool> out;
  if (!j.is_array()) return out;
  for (const auto& t : j)
    out.push_back({text_of(t, "name"), text_of(t, "server_id"), text_of(t, "server_name"), text_of(t, "tool"),
                   text_of(t, "title"), text_of(t, "description"), t.value("asks", true)});
  return out;
}

AiToolResult tool_result(const std::string& call_id, const McpCalled& got) {
  if (!got.ok) return {call_id, got.detail.empty() ? "The tool gave no answer." : got.detail, true};
  std::string text;
  const json& r = got.result;
  for (const auto& c : r.is_object() ? r.value("content", json::array()) : json::array()) {
    if (!c.is_object()) continue;
    std::string type = text_of(c, "type");
    std::string piece = type == "text" ? text_of(c, "text") : type == "resource" ? text_of(c.value("resource", json::object()), "text") : "";
    // Applies to any typed part without text, so an empty text part reads "[text]".
    if (piece.empty() && !type.empty()) piece = "[" + type + "]";  // pictures and sounds don't go to the service as text
    if (!text.empty()) text += "\n";
    text += piece;
  }
  // Structured data is used only when the content gave no text, so the same answer isn't sent
  // twice.
  if (text.empty() && r.is_object() && r.contains("structuredContent")) text = r["structuredContent"].dump();
  // Only a real boolean true marks an error; the tool's text goes along either way, so the service
  // can read what went wrong.
  return {call_id, cut_text(text, kMostResult), r.is_object() && r.contains("isError") && r["isError"] == json(true)};
}

}  // namespace korvi_api::handlers
