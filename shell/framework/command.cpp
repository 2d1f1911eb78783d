/*
 * Decides what happens to a page's call before a handler runs. Call text becomes JSON with a
 * bounded depth, read_call picks the command name and arguments out of it, and decide_call finds
 * the row, asks the gate and then has check_arg look at each declared argument. No state is kept
 * between calls, and bad input comes back as a value, a refusal text or nullopt, instead of an
 * exception.
 */
#include "command.hpp"

namespace korvi::fw {

std::optional<std::string> check_arg(const std::string& cmd, const json& args, const std::string& name, ArgType t) {
  // Indexed by the ArgType value, so the texts must stay in the order of that enum:
  // ArgType::number is 3 and picks "a number".
  static const char* expected[] = {"a boolean", "a string", "an unsigned integer", "a number", "a list of strings"};
  const std::string prefix = "invalid args `" + name + "` for command `" + cmd + "`: ";
  auto it = args.find(name);
  if (it == args.end()) return prefix + "command " + cmd + " missing required key " + name;
  bool ok = false;
  switch (t) {
    case ArgType::boolean:
      ok = it->is_boolean();
      break;
    case ArgType::string:
      ok = it->is_string();
      break;
    case ArgType::unsigned_integer:
      // The JSON parser stores 5 as unsigned, but a value built from a C++ int is signed, so both
      // forms pass as long as they are not negative. 5.0 is a float and is refused.
      ok = it->is_number_unsigned() || (it->is_number_integer() && it->get<std::int64_t>() >= 0);
      break;
    case ArgType::number:
      ok = it->is_number();
      break;
    case ArgType::string_list:
      ok = it->is_array();
      // A value that is not an array has already set ok to false, and the loop can only keep it
      // so. An empty array passes.
      for (const auto& v : *it) ok = ok && v.is_string();
      break;
  }
  if (ok) return std::nullopt;
  return prefix + "invalid type: " + std::string(it->type_name()) + ", expected " + expected[int(t)];
}

std::optional<PageCall> read_call(const json& msg) {
  if (!msg.is_object()) return std::nullopt;
  auto cmd = msg.find("cmd");
  if (cmd == msg.end() || !cmd->is_string()) return std::nullopt;
  PageCall call{cmd->get<std::string>(), json::object()};
  if (auto args = msg.find("args"); args != msg.end() && args->is_object()) call.args = *args;
  return call;
}

namespace {
constexpr int kMaxCallDepth = 64;
}  // namespace

json parse_call_text(const std::string& text, bool& too_deep) {
  too_deep = false;
  // The parser itself keeps its levels on the heap; a level past the limit is skipped whole, so
  // nothing deeper is ever built.
  json::parser_callback_t keep = [&too_deep](int depth, json::parse_event_t event, json&) {
    // The outermost value has depth 0, so a container with 64 levels around it is still kept and
    // one with 65 is dropped. Scalars are not tested, as they add no level.
    if (depth > kMaxCallDepth && (event == json::parse_event_t::object_start || event == json::parse_event_t::array_start)) {
      too_deep = true;
      return false;
    }
    return true;
  };
  // With exceptions off, text that is not JSON gives a discarded value, which read_call turns away
  // because it is not an object.
  return json::parse(text, keep, false);
}

CallDecision decide_call(const std::map<std::string, Command>& commands, const CommandGate& gate,
                         const PageCall& call, const std::string& window, bool local_origin) {
  const std::string& cmd = call.cmd;
  auto it = commands.find(cmd);
  const bool gated = it != commands.end() ? it->second.access != Access::app_pages
                                          : cmd.rfind("plugin:", 0) == 0 || cmd.rfind("platform:", 0) == 0;
  if (gated) {
    // With no gate set, a gated command is refused, so forgetting to install one closes access and
    // does not open it.
    auto refused = gate ? gate(cmd, window, local_origin) : std::optional<std::string>("Command " + cmd + " not allowed by ACL");
    if (refused) return {nullptr, *refused};
  }
  if (it == commands.end())
    return {nullptr, gated ? "Command " + cmd + " is not available on this system" : "Command " + cmd + " not found"};
  for (const Arg& a : it->second.args)
    if (auto err = check_arg(cmd, call.args, a.name, a.type)) return {nullptr, *err};
  // The row pointer points into `commands`, so it is good only while that map keeps the entry.
  return {&it->second, {}};
}

void append(Commands& rows, Commands more) {
  for (auto& c : more) rows.push_back(std::move(c));
}

std::vector<std::string> names_with(const Commands& rows, Access access) {
  std::vector<std::string> out;
  for (const auto& c : rows)
    if (c.access == access) out.push_back(c.name);
  return out;
}

}  // namespace korvi::fw
