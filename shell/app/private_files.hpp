#pragma once
// The app's data directory holds chats and the session token: it and everything in it are the
// user's alone (directories 0700, files without group or other access).
#include <filesystem>

#include "../framework/result.hpp"

namespace korvi {

// Creates `dir` (its parents as usual) so that it is 0700 from the start, and narrows it when it
// already exists wider.
fw::result<void> make_private_dir(const std::filesystem::path& dir);

// Takes group and other access away from everything under `dir` (and `dir` itself), without
// following symbolic links. Answers how many entries it changed; logs each failure. Blocking.
int mend_private_tree(const std::filesystem::path& dir);

}  // namespace korvi
