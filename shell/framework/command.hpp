#pragma once
// A command a page may call, as one row: its name, the arguments it takes, what answers it and
// who may call it. Each feature exports its rows; the application hands them all to App, which
// looks them up, checks the arguments and the caller, and runs the handler.
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app.hpp"

namespace korvi::fw {

enum class ArgType { boolean, string, unsigned_integer, number, string_list };

// Nullopt when the argument is present with the right type, otherwise the argument-error text.
std::optional<std::string> check_arg(const std::string& cmd, const json& args, const std::string& name, ArgType t);

struct Arg {
  const char* name;
  ArgType type;
};

// Checks each argument in order; the first error rejects `inv` and the answer is false.
template <typename Args>
bool args_fit(const InvocationPtr& inv, const Args& expected) {
  for (const Arg& a : expected) {
    if (auto err = check_arg(inv->cmd(), inv->args(), a.name, a.type)) {
      inv->reject(*err);
      return false;
    }
  }
  return true;
}
inline bool args_fit(const InvocationPtr& inv, std::initializer_list<Arg> expected) {
  return args_fit<std::initializer_list<Arg>>(inv, expected);
}

// Who may call a command.
enum class Access {
  app_pages,    // any page of the application: the bridge only reaches our own top frames
  main_window,  // only the main window's page from the application's own origin
  granted,      // as the capability table grants it to the calling window and origin
};

struct Command {
  std::string name;
  std::vector<Arg> args;  // checked before the handler runs
  FrameworkCommand run;
  Access access = Access::app_pages;
};
using Commands = std::vector<Command>;

// One call from a page as the bridge reads it: {"cmd": text, "args": object}; args that are
// missing or not an object count as none. Nothing when the message has no command name.
struct PageCall {
  std::string cmd;
  json args;
};
std::optional<PageCall> read_call(const json& msg);

// A page's call text as JSON (discarded when it is not JSON). Values nested deeper than any call
// needs are left out and `too_deep` set: copying or printing a value recurses once per level, and
// a page can nest a million levels in a few megabytes.
json parse_call_text(const std::string& text, bool& too_deep);

// What becomes of a call before any handler runs: the row to run, or the refusal the page gets.
// Gated names are answered by the gate even when this build has no row for them, so a page
// learns "not allowed" before "not available"; then the arguments are checked.
struct CallDecision {
  const Command* row = nullptr;
  std::string refusal;
};
CallDecision decide_call(const std::map<std::string, Command>& commands, const CommandGate& gate,
                         const PageCall& call, const std::string& window, bool local_origin);

// Appends `more` to `rows`.
void append(Commands& rows, Commands more);

// The names of the rows with the given access.
std::vector<std::string> names_with(const Commands& rows, Access access);

}  // namespace korvi::fw
