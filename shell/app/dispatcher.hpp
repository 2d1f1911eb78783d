#pragma once
// The table of every command a page may call: the framework's, the platform's and the shell's
// own, each feature's rows side by side. Adding a command is a row in its feature.
#include "../framework/command.hpp"
#include "../framework/commands.hpp"

namespace korvi {

// The shell's own commands (any page of the application may call them): the app's rows and those
// of glow, sharing, the clipboard and updates.
fw::Commands shell_commands();

// The framework's rows, then `platform` (the rows of the shell's platform layers), then the
// shell's own.
fw::Commands all_commands(const fw::AppFacts& facts, fw::Commands platform);

}  // namespace korvi
