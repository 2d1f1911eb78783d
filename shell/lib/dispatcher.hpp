#pragma once
// The one invoke handler for the shell's own twelve commands.
#include <optional>
#include <string>

#include "../framework/app.hpp"

namespace korvi {

// The typed argument extraction: nullopt when the argument is present with the right type,
// otherwise the framework's argument-error text.
enum class ArgType { boolean, string, unsigned_integer, number, string_list };
std::optional<std::string> check_arg(const std::string& cmd, const fw::json& args, const std::string& name, ArgType t);

bool dispatch(fw::App& app, const fw::InvocationPtr& inv);

}  // namespace korvi
