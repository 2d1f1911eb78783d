#pragma once
// The application directory the running program belongs to, and moving it into the user's
// Applications folder.
#include <filesystem>
#include <optional>
#include <string>

#include "result.hpp"

namespace korvi {

// The first of the executable's path and its parents whose last component ends in ".app"
// (exactly, lower case).
std::optional<std::filesystem::path> bundle_path_for(const std::filesystem::path& exe);

// ~/Applications: per-user, needs no administrator rights.
std::filesystem::path applications_dir();

struct MoveOutcome {
  bool already_there = false;
  std::filesystem::path destination;
};

// Copies the bundle next to the destination under a temporary name, then swaps it in with a
// rename; the old copy is removed only after the new one is in place. Errors are the texts the
// page shows.
fw::result<MoveOutcome> move_bundle_into(const std::optional<std::filesystem::path>& bundle,
                                         const std::filesystem::path& apps_dir);

}  // namespace korvi
