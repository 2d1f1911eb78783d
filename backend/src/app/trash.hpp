#pragma once
// The desktop's trash, as the file manager keeps it (the XDG trash under $XDG_DATA_HOME/Trash, else
// ~/.local/share/Trash): a file goes to files/ with an info record beside it in info/, so the file
// manager can put it back. Nothing here ever deletes what it was asked to move.
#include <string>

#include "result.hpp"

namespace korvi_api {

// The trash folder for this user, read from the environment at each call.
std::string trash_dir();

// Moves `path` (a file or a folder) into the trash; gives the name it has there. Fails, leaving the
// file where it is, when it is missing or lies on another file system than the trash.
result<std::string> move_to_trash(const std::string& path);

}  // namespace korvi_api
