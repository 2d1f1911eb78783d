#pragma once
// Files Korvi made or was given, as this computer sees them: each task keeps its files in a folder
// of its own (its file area), and nothing a request names may reach outside that folder. Saving
// copies into the download folder, opening with the desktop's default app and showing in the file
// manager live here too. Main context only.
#include <optional>
#include <string>
#include <vector>

#include "app.hpp"

namespace korvi_api {

// The folder holding one task's files, and one file set's zip.
std::string task_area(const App& app, const std::string& task_id);
std::string set_area(const App& app, const std::string& set_id);
// Uploads are kept under their ids; the desktop gets a copy under the real name, kept here.
std::string named_area(const App& app, const std::string& upload_id);

// The full path of `name` inside `area`, only when it stays there: no separators, no "..", and
// after following links it still lies inside the area's own real folder. None otherwise (also
// when the file does not exist).
std::optional<std::string> path_in_area(const std::string& area, const std::string& name);

// Writes `data` as `name` in `area` (made when missing); false when the name is not a plain file name.
bool write_in_area(const std::string& area, const std::string& name, const std::string& data);

// Writes the whole file or leaves what was there: the bytes go to a side file renamed over it.
bool write_whole(const std::string& path, const std::string& data, int mode);
bool read_whole(const std::string& path, std::string& out);

// A name fit for a file of its own: the last part of what was sent, as valid text.
std::string safe_file_name(const std::string& sent);

// Where saved copies go: the backend's configured folder, else the desktop's download folder.
std::string downloads_dir(const App& app);

// Writes a copy under `name`, or "name (1).ext", "name (2).ext"... when that name is taken, so a
// saved file never replaces one already there. Returns the name used, or none.
std::optional<std::string> save_copy(const std::string& dir, const std::string& name, const std::string& data);

// How many of the copies `save_copy` makes under `name` are in `dir`. Exports are new files each
// time, so a client that keeps asking would fill the disk: past `kExportCopiesKept` copies of one
// export the next is refused with `kTooManyExports` until the user removes some.
size_t copies_in(const std::string& dir, const std::string& name);
inline constexpr size_t kExportCopiesKept = 20;
inline constexpr const char* kTooManyExports =
    "Your Downloads folder already holds 20 of these exports from Korvi. Remove some to make another.";

// Programs and scripts: by type, by name or by the exec bit.
bool looks_executable(const std::string& path, const std::string& content_type);

// What a file action did: "opened" or "revealed", with a line for the user when it did something
// other than asked.
struct DesktopDone {
  std::string done;
  std::string note;
};

// Opens the file with the desktop's default app, or shows it in the file manager when `reveal`
// is set or the file is a program (which is never started).
DesktopDone open_on_desktop(App& app, const std::string& path, const std::string& content_type, bool reveal);

// Shows the files in the file manager, selected; falls back to opening their folder.
void reveal_on_desktop(App& app, const std::vector<std::string>& paths);

}  // namespace korvi_api
