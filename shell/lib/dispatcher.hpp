#pragma once
// The one invoke handler for the shell's own twelve commands.
#include <initializer_list>
#include <optional>
#include <string>

#include "../framework/app.hpp"

namespace korvi {

// The typed argument extraction: nullopt when the argument is present with the right type,
// otherwise the framework's argument-error text.
enum class ArgType { boolean, string, unsigned_integer, number, string_list };
std::optional<std::string> check_arg(const std::string& cmd, const fw::json& args, const std::string& name, ArgType t);

struct Arg {
  const char* name;
  ArgType type;
};
// Checks each argument in order; the first error rejects `inv` and the answer is false.
template <typename Args>
bool args_fit(const fw::InvocationPtr& inv, const Args& expected) {
  for (const Arg& a : expected) {
    if (auto err = check_arg(inv->cmd(), inv->args(), a.name, a.type)) {
      inv->reject(*err);
      return false;
    }
  }
  return true;
}
inline bool args_fit(const fw::InvocationPtr& inv, std::initializer_list<Arg> expected) {
  return args_fit<std::initializer_list<Arg>>(inv, expected);
}

bool dispatch(fw::App& app, const fw::InvocationPtr& inv);

}  // namespace korvi
