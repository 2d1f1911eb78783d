#pragma once
// Files on the clipboard as the desktop writes them: `text/uri-list` (one URI a line, "#"
// comments) and `x-special/gnome-copied-files` (a "copy" or "cut" line, then one URI a line).
#include <string>
#include <string_view>
#include <vector>

namespace korvi::clipboard {

// Local paths of the file URIs, in order; other schemes, other hosts and malformed URIs are
// skipped.
std::vector<std::string> paths_from_uri_list(std::string_view text);
std::vector<std::string> paths_from_copied_files(std::string_view text);

// The two formats for absolute paths; paths that cannot become a file URI are left out.
std::vector<std::string> file_uris(const std::vector<std::string>& paths);
std::string uri_list(const std::vector<std::string>& uris);
std::string copied_files(const std::vector<std::string>& uris);

}  // namespace korvi::clipboard
