// The command dispatcher: a page's message (command name and JSON arguments) through the same
// reading, capability gate and argument checks the bridge applies, for every window and origin.
#include <cstdint>
#include <map>
#include <string>

#include "capability.hpp"
#include "check.hpp"
#include "command.hpp"
#include "dispatcher.hpp"

using namespace korvi;

namespace {

struct Table {
  context::Capability cap = context::build_capability();
  std::map<std::string, fw::Command> commands;
  fw::CommandGate gate;

  Table() {
    fw::AppFacts facts{"Korvi Control", "1.0.0", "app.korvi.control",
                       [this](const std::string& url) { return context::opener_url_allowed(cap, url); }};
    fw::Commands rows = all_commands(facts, {});
    context::grant_main_window(cap, fw::names_with(rows, fw::Access::main_window));
    for (auto& row : rows) commands.emplace(row.name, std::move(row));
    gate = [this](const std::string& key, const std::string& window, bool local) -> std::optional<std::string> {
      auto g = context::check_command(cap, key, window, local);
      if (g == context::Gate::allowed) return std::nullopt;
      return context::gate_error(g, key);
    };
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  static const Table t;
  if (size < 1) return 0;
  // The first byte picks the calling window and whether its page came from the app's origin.
  static const char* windows[] = {"main", "settings", "about", ""};
  const std::string window = windows[data[0] & 3];
  const bool local = data[0] & 4;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

  bool too_deep = false;
  const fw::json msg = fw::parse_call_text(text, too_deep);
  // What the bridge keeps and sends back: the id, and the call's arguments.
  if (msg.is_object() && msg.contains("id")) FUZZ_CHECK(!fw::json(msg["id"]).dump(-1, ' ', false, fw::json::error_handler_t::replace).empty());
  if (too_deep) return 0;
  auto call = fw::read_call(msg);
  if (!call) return 0;
  FUZZ_CHECK(!call->args.dump(-1, ' ', false, fw::json::error_handler_t::replace).empty());
  FUZZ_CHECK(call->args.is_object());
  const fw::CallDecision d = fw::decide_call(t.commands, t.gate, *call, window, local);
  FUZZ_CHECK((d.row == nullptr) != d.refusal.empty());
  if (!d.row) return 0;
  FUZZ_CHECK(d.row->name == call->cmd);
  // Nothing gated runs unless the capability table allows it for this window and origin.
  if (d.row->access != fw::Access::app_pages)
    FUZZ_CHECK(context::check_command(t.cap, call->cmd, window, local) == context::Gate::allowed);
  if (d.row->access == fw::Access::main_window) FUZZ_CHECK(window == "main" && local);
  for (const fw::Arg& a : d.row->args) FUZZ_CHECK(!fw::check_arg(call->cmd, call->args, a.name, a.type));
  return 0;
}
