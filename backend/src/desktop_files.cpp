/*
 * Turns request names and paths into files on this computer and hands them to the desktop. The
 * area functions build a folder path, `path_in_area` resolves a name to a real file inside it, and
 * the write helpers put bytes there. `save_copy` and `copies_in` share one "name (n).ext" scheme
 * and have to change together. Opening runs through `looks_executable` first, and a file that
 * looks like a program goes to `reveal_on_desktop` instead of `start_opener`. With `only_record`
 * true, the desktop actions end as entries in `app.launches` and no process or bus call is made.
 */
#include "desktop_files.hpp"

#include <fcntl.h>
#include <gio/gio.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <string_view>

namespace korvi_api {

namespace {

bool plain_name(const std::string& name) {
  // A std::string can hold a zero byte but the C calls below stop at it, so a name with one would
  // be checked as one name and used as a shorter one.
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

// Resolves links, "." and ".." on the disk itself, so it gives none for a path that does not
// exist.
std::optional<std::string> real_path(const std::string& path) {
  char buf[PATH_MAX];
  if (!realpath(path.c_str(), buf)) return std::nullopt;
  return std::string(buf);
}

// ASCII letters only, whatever the locale; the bytes of other UTF-8 characters pass through
// unchanged.
std::string lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(g_ascii_tolower(c));
  return s;
}

// Under test control nothing is started for real unless asked; the actions are kept for the
// tests to read instead.
bool only_record(const App& app) {
  // The variable wins over test control in both directions. Unset, or set to some other word, it
  // leaves the choice to `test_control`.
  const char* mode = std::getenv("KORVI_API_LAUNCH");
  if (mode && std::string(mode) == "desktop") return false;
  if (mode && std::string(mode) == "record") return true;
  return app.opts.test_control;
}

// Starts the desktop's opener on one path: an argument list, never a shell line, and the child is
// left to itself (GLib reaps it).
bool start_opener(const std::string& path) {
  // `argv` owns the strings and `args` below only points into them, so `argv` must not change once
  // `args` is filled.
  std::vector<std::string> argv;
  if (gchar* gio = g_find_program_in_path("gio")) {
    argv = {gio, "open", path};
    g_free(gio);
  } else {
    argv = {"xdg-open", path};
  }
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  // The spawn call finds the end of the list by this null.
  args.push_back(nullptr);
  GError* err = nullptr;
  // The search flag is needed for the bare "xdg-open"; a found gio already comes with its path.
  auto flags = static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL);
  if (!g_spawn_async(nullptr, args.data(), nullptr, flags, nullptr, nullptr, nullptr, &err)) {
    std::fprintf(stderr, "could not start %s: %s\n", argv[0].c_str(), err->message);
    g_error_free(err);
    return false;
  }
  // True means the child was started. Its exit status is not waited for.
  return true;
}

// The fallback when files can't be shown selected. It does its own `only_record` check, so callers
// may use it in either mode.
void open_folder(App& app, const std::string& dir) {
  if (only_record(app)) {
    app.launches.push_back({{"action", "open_folder"}, {"path", dir}});
    return;
  }
  start_opener(dir);
}

// The GLib result is a fresh allocation, so it is copied and freed here. A path without a slash
// gives ".".
std::string folder_of(const std::string& path) {
  gchar* d = g_path_get_dirname(path.c_str());
  std::string out = d;
  g_free(d);
  return out;
}

}  // namespace

// The area functions only build a string: no folder is created and the id goes in as it stands.
std::string task_area(const App& app, const std::string& task_id) { return app.files_dir + "/tasks/" + task_id; }
std::string set_area(const App& app, const std::string& set_id) { return app.files_dir + "/sets/" + set_id; }
std::string named_area(const App& app, const std::string& upload_id) { return app.files_dir + "/named/" + upload_id; }

std::optional<std::string> path_in_area(const std::string& area, const std::string& name) {
  if (!plain_name(name)) return std::nullopt;
  // The area is resolved too, since its own path may run through a link, and the two results
  // compare only when both are real. The slash added to the root in the test below matters: with
  // root /f/tasks/t1, the file /f/tasks/t10/a would pass a bare prefix test but fails against
  // "/f/tasks/t1/".
  auto root = real_path(area);
  auto full = real_path(area + "/" + name);
  if (!root || !full) return std::nullopt;
  // A link inside the area may point anywhere; only where it lands counts.
  if (full->size() <= root->size() + 1 || full->compare(0, root->size() + 1, *root + "/") != 0) return std::nullopt;
  struct stat st {};
  // Folders, pipes and devices are turned down; callers get regular files only.
  if (stat(full->c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return full;
}

bool write_whole(const std::string& path, const std::string& data, int mode) {
  // The side file sits in the same folder, so the rename stays on one filesystem and swaps the
  // file in one step. The folder must already exist.
  std::string tmp = path + ".part";
  GError* err = nullptr;
  if (!g_file_set_contents_full(tmp.c_str(), data.data(), static_cast<gssize>(data.size()),
                                G_FILE_SET_CONTENTS_CONSISTENT, mode, &err)) {
    std::fprintf(stderr, "cannot write %s: %s\n", tmp.c_str(), err->message);
    g_error_free(err);
    return false;
  }
  return g_rename(tmp.c_str(), path.c_str()) == 0;
}

bool write_in_area(const std::string& area, const std::string& name, const std::string& data) {
  // The name is tested first, so a refused name leaves no new folder behind. An area that already
  // exists counts as success.
  if (!plain_name(name) || g_mkdir_with_parents(area.c_str(), 0700) != 0) return false;
  return write_whole(area + "/" + name, data, 0644);
}

bool read_whole(const std::string& path, std::string& out) {
  gchar* data = nullptr;
  gsize len = 0;
  if (!g_file_get_contents(path.c_str(), &data, &len, nullptr)) return false;
  // The length is passed along because the content may hold zero bytes. On a failed read `out`
  // keeps what it had.
  out.assign(data, len);
  g_free(data);
  return true;
}

std::string safe_file_name(const std::string& sent) {
  // Both slash kinds count, so "C:\docs\a.txt" gives "a.txt" here too. A name ending in a slash
  // leaves nothing and becomes "file" below.
  size_t cut = sent.find_last_of("/\\");
  std::string name = sent.substr(cut == std::string::npos ? 0 : cut + 1);
  // Bytes that are not UTF-8 are replaced, not refused. This comes before the control character
  // pass, which then works on valid text and touches single-byte characters only.
  gchar* valid = g_utf8_make_valid(name.c_str(), static_cast<gssize>(name.size()));
  name = valid;
  g_free(valid);
  for (auto& c : name)
    if (static_cast<unsigned char>(c) < 0x20) c = '_';
  if (name.empty() || name == "." || name == "..") return "file";
  return name;
}

// The special folder lookup gives null when the desktop has none set up, hence the last resort
// under the home folder.
std::string downloads_dir(const App& app) {
  if (!app.opts.downloads_dir.empty()) return app.opts.downloads_dir;
  if (const char* d = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD)) return d;
  return std::string(g_get_home_dir()) + "/Downloads";
}

std::optional<std::string> save_copy(const std::string& dir, const std::string& name, const std::string& data) {
  size_t dot = name.rfind('.');
  // A leading dot is no extension, so ".profile" becomes ".profile (1)". Otherwise the last dot
  // splits the name: "a.tar.gz" becomes "a.tar (1).gz".
  if (dot == 0 || dot == std::string::npos) dot = name.size();
  // Tries the plain name, then (1) to (999), and gives up with none when they are all taken.
  for (int n = 0; n < 1000; ++n) {
    std::string candidate = n == 0 ? name : name.substr(0, dot) + " (" + std::to_string(n) + ")" + name.substr(dot);
    std::string path = dir + "/" + candidate;
    // O_EXCL makes the test for a free name and the creation one step, so a file that appears in
    // between is not overwritten.
    int fd = g_open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0) {
      // Only a taken name is worth another number; a missing folder or a denied write would fail
      // the same way again.
      if (errno == EEXIST) continue;
      return std::nullopt;
    }
    size_t off = 0;
    while (off < data.size()) {
      // One write may take fewer bytes than asked, so the loop goes on from where it stopped.
      ssize_t w = write(fd, data.data() + off, data.size() - off);
      if (w <= 0) break;
      off += static_cast<size_t>(w);
    }
    // Closing can still report a failed write, so it counts towards success. A partial copy is
    // removed rather than left under a good name.
    bool ok = off == data.size() && close(fd) == 0;
    if (!ok) {
      g_unlink(path.c_str());
      return std::nullopt;
    }
    return candidate;
  }
  return std::nullopt;
}

size_t copies_in(const std::string& dir, const std::string& name) {
  // Must split the name exactly as `save_copy` does, or its copies would not be recognised.
  size_t dot = name.rfind('.');
  if (dot == 0 || dot == std::string::npos) dot = name.size();
  const std::string stem = name.substr(0, dot) + " (", ext = name.substr(dot);
  // One listing of the folder rather than a look at each name `save_copy` could have chosen.
  GDir* folder = g_dir_open(dir.c_str(), 0, nullptr);
  // A folder that can't be opened counts as holding no copies.
  if (!folder) return 0;
  size_t found = 0;
  while (const char* entry = g_dir_read_name(folder)) {
    std::string_view e = entry;
    if (e == name) {
      ++found;
      continue;
    }
    // For "report.pdf" the stem "report (" has 8 characters and the ending ".pdf" 4. "report
    // ().pdf" has 13 and is dropped, so at least one character is left for the number.
    if (e.size() <= stem.size() + ext.size() + 1 || !e.starts_with(stem) || !e.ends_with(")" + ext)) continue;
    // "report (12).pdf" has 15 characters: 15 - 8 - 4 - 1 leaves the 2 of "12". "report (old).pdf"
    // gets this far and fails the digit test.
    std::string_view number = e.substr(stem.size(), e.size() - stem.size() - ext.size() - 1);
    if (std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; })) ++found;
  }
  g_dir_close(folder);
  return found;
}

// Any one sign is enough, and the cheap ones come first: the given type, the ending, the exec
// bits, then the content.
bool looks_executable(const std::string& path, const std::string& content_type) {
  static const char* const kTypes[] = {"application/x-executable",   "application/x-sharedlib",
                                       "application/x-pie-executable", "application/x-shellscript",
                                       "application/x-sh",           "application/x-desktop",
                                       "application/x-msdownload",   "application/x-ms-dos-executable",
                                       "application/vnd.appimage",   "application/x-appimage",
                                       "application/java-archive",   "application/x-deb",
                                       "application/x-rpm",          "text/x-shellscript",
                                       "application/x-perl",         "text/x-python",
                                       "application/x-msi"};
  static const char* const kEndings[] = {".sh",  ".bash", ".zsh",  ".run", ".bin",      ".desktop", ".appimage",
                                         ".exe", ".msi",  ".bat",  ".cmd", ".com",      ".jar",     ".deb",
                                         ".rpm", ".py",   ".pl",   ".rb",  ".command",  ".elf",     ".out",
                                         ".so",  ".ps1",  ".vbs",  ".scr", ".flatpakref"};
  std::string type = lower(content_type);
  for (const char* t : kTypes)
    if (type == t) return true;
  std::string name = lower(path.substr(path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/') + 1));
  for (const char* e : kEndings) {
    std::string end = e;
    // The name must be longer than the ending, so a file called just ".sh" does not match here.
    // "Run.SH" does, as both sides are lower case.
    if (name.size() > end.size() && name.compare(name.size() - end.size(), end.size(), end) == 0) return true;
  }
  struct stat st {};
  if (stat(path.c_str(), &st) == 0 && (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH))) return true;
  // What the desktop itself would call it, from the first bytes.
  gboolean uncertain = FALSE;
  // Stays empty when the file can't be read; the guess below then has only the name to go on.
  std::string head;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    char buf[512];
    size_t n = std::fread(buf, 1, sizeof buf, f);
    std::fclose(f);
    head.assign(buf, n);
  }
  // The first literal is split because E is a hex digit and would otherwise be read as part of the
  // \x7f escape.
  if (head.rfind("\x7f" "ELF", 0) == 0 || head.rfind("#!", 0) == 0 || head.rfind("MZ", 0) == 0) return true;
  gchar* guessed = g_content_type_guess(path.c_str(), reinterpret_cast<const guchar*>(head.data()), head.size(),
                                        &uncertain);
  // GLib counts plain text as something that can be executable, since scripts are text. Without
  // the last test ordinary text files would never open.
  bool exec = guessed && g_content_type_can_be_executable(guessed) && !g_content_type_is_a(guessed, "text/plain");
  g_free(guessed);
  return exec;
}

DesktopDone open_on_desktop(App& app, const std::string& path, const std::string& content_type, bool reveal) {
  // Skipped when `reveal` is set: showing a file runs nothing, and the user then gets no note
  // about programs.
  if (!reveal && looks_executable(path, content_type)) {
    reveal_on_desktop(app, {path});
    return {"revealed", "Korvi doesn't open programs. It showed the file in your file manager instead."};
  }
  if (reveal) {
    reveal_on_desktop(app, {path});
    return {"revealed", ""};
  }
  if (only_record(app)) {
    app.launches.push_back({{"action", "open"}, {"path", path}});
    return {"opened", ""};
  }
  if (!start_opener(path)) {
    reveal_on_desktop(app, {path});
    return {"revealed", "No app on this computer opens this kind of file. It's shown in your file manager."};
  }
  return {"opened", ""};
}

// The folder used as fallback is that of the first path, so the paths are expected to share one.
void reveal_on_desktop(App& app, const std::vector<std::string>& paths) {
  if (paths.empty()) return;
  std::vector<std::string> uris;
  for (const auto& p : paths) {
    // Gives null for a path that is not absolute; such a path is left out, and freeing null does
    // nothing.
    gchar* uri = g_filename_to_uri(p.c_str(), nullptr, nullptr);
    if (uri) uris.emplace_back(uri);
    g_free(uri);
  }
  std::string folder = folder_of(paths.front());
  if (only_record(app)) {
    // Lets a test play a desktop without a file manager: the record then says "open_folder"
    // instead of "reveal".
    if (!app.file_manager_answers) return open_folder(app, folder);
    json list = json::array();
    for (const auto& u : uris) list.push_back(u);
    app.launches.push_back({{"action", "reveal"}, {"uris", list}});
    return;
  }
  GError* err = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &err);
  if (!bus) {
    std::fprintf(stderr, "no session bus to show files: %s\n", err ? err->message : "");
    if (err) g_error_free(err);
    open_folder(app, folder);
    return;
  }
  GVariantBuilder b;
  g_variant_builder_init(&b, G_VARIANT_TYPE("as"));
  for (const auto& u : uris) g_variant_builder_add(&b, "s", u.c_str());
  // The answer comes back on this main context; when no file manager takes the call, the folder
  // opens instead.
  auto* fallback = new std::string(folder);
  // Returns at once and waits up to 5000 ms for the answer. Building the "(ass)" value uses up the
  // builder, and the call takes over that value, so neither is freed here.
  g_dbus_connection_call(
      bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
      "ShowItems", g_variant_new("(ass)", &b, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
      [](GObject* source, GAsyncResult* res, gpointer data) {
        std::unique_ptr<std::string> folder(static_cast<std::string*>(data));
        GError* e = nullptr;
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), res, &e);
        if (reply) {
          g_variant_unref(reply);
          return;
        }
        std::fprintf(stderr, "file manager did not show the files: %s\n", e ? e->message : "");
        if (e) g_error_free(e);
        // Goes straight to the opener: a lambda passed as a C callback can't capture `app`, and
        // record mode has already returned above.
        start_opener(*folder);
      },
      fallback);
  // Drops only this function's reference; the pending call holds its own.
  g_object_unref(bus);
}

}  // namespace korvi_api
