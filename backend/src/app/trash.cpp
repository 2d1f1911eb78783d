/*
 * Moves a file or folder into the desktop trash with one rename, after writing the record of where
 * it came from and when. move_to_trash gets the folder from trash_dir, makes its two subfolders,
 * then tries numbered names until it can claim one. escape_path and local_time_now supply the two
 * values in the record. If the write or the rename fails, the record is unlinked again so that the
 * name does not stay claimed.
 */
#include "trash.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>

namespace korvi_api {

namespace fs = std::filesystem;

namespace {

// The Path line of an info record is a URL path: every byte but unreserved ones and "/" escaped.
std::string escape_path(const std::string& path) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  // Reading bytes as unsigned keeps isalnum defined and the table index within 0 to 15 above 127:
  // 0xE9 becomes %E9.
  for (unsigned char c : path) {
    if (std::isalnum(c) || std::strchr("/-_.~", c)) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

std::string local_time_now() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
  return buf;
}

}  // namespace

std::string trash_dir() {
  const char* data = std::getenv("XDG_DATA_HOME");
  // Only an absolute value counts; an unset, empty or relative one falls through to HOME.
  if (data && *data == '/') return std::string(data) + "/Trash";
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : "/") + "/.local/share/Trash";
}

result<std::string> move_to_trash(const std::string& path) {
  std::error_code ec;
  fs::path source = fs::absolute(path, ec);
  // symlink_status looks at a link itself, so a link whose target is gone can still be trashed.
  if (ec || !fs::exists(fs::symlink_status(source, ec))) return error{"it isn't there any more"};
  source = source.lexically_normal();
  std::string trash = trash_dir();
  fs::create_directories(trash + "/files", ec);
  fs::create_directories(trash + "/info", ec);
  if (ec) return error{"the trash folder could not be made"};

  // The info record is made first and exclusively: it claims the name, so two moves of files
  // with the same name never overwrite each other.
  std::string base = source.filename().string();
  // For notes.txt the names tried are notes.txt, notes.txt.2, notes.txt.3 and so on.
  for (int n = 1; n < 10000; ++n) {
    std::string name = n == 1 ? base : base + "." + std::to_string(n);
    std::string info = trash + "/info/" + name + ".trashinfo";
    // A file can sit in files/ without a record, and rename would replace it.
    if (fs::exists(fs::symlink_status(trash + "/files/" + name, ec))) continue;
    int fd = ::open(info.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return error{"the trash could not be written"};
    }
    std::string record = "[Trash Info]\nPath=" + escape_path(source.string()) + "\nDeletionDate=" + local_time_now() + "\n";
    bool written = ::write(fd, record.data(), record.size()) == static_cast<ssize_t>(record.size());
    ::close(fd);
    if (written && std::rename(source.c_str(), (trash + "/files/" + name).c_str()) == 0) return name;
    // Saved first, because unlink may change errno.
    int why = errno;
    ::unlink(info.c_str());
    if (!written) return error{"the trash could not be written"};
    return error{why == EXDEV ? "it is on another drive than the trash" : "it could not be moved"};
  }
  return error{"the trash has too many files of that name"};
}

}  // namespace korvi_api
