/*
 * Closes directories and files to group and others by clearing their mode bits. One function
 * prepares a single directory and the other walks a whole tree; both change existing entries
 * through narrow, which leaves links and entries that are already private alone.
 */
#include "private_files.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "../framework/log.hpp"

namespace korvi {

namespace fs = std::filesystem;

namespace {

constexpr mode_t kOthers = S_IRWXG | S_IRWXO;

// Narrows one entry that is not a link; true when it changed.
bool narrow(const fs::path& p, int& failures) {
  struct stat st;
  if (::lstat(p.c_str(), &st) != 0 || S_ISLNK(st.st_mode) || (st.st_mode & kOthers) == 0) return false;
  // The mask 07777 drops the file type, and the owner's bits stay as they are: 0755 becomes 0700
  // and 0644 becomes 0600.
  if (::chmod(p.c_str(), st.st_mode & 07777 & ~kOthers) != 0) {
    ++failures;
    fw::log_line("couldn't make " + p.string() + " private: " + std::strerror(errno));
    return false;
  }
  return true;
}

}  // namespace

fw::result<void> make_private_dir(const fs::path& dir) {
  std::error_code ec;
  if (dir.has_parent_path()) fs::create_directories(dir.parent_path(), ec);
  if (ec) return fw::error{ec.message()};
  // An existing path is no error yet; the next check turns it away if it is something other than a
  // directory.
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return fw::error{std::strerror(errno)};
  if (!fs::is_directory(dir, ec)) return fw::error{dir.string() + " is not a directory"};
  int failures = 0;
  narrow(dir, failures);
  return {};
}

int mend_private_tree(const fs::path& dir) {
  int changed = 0, failures = 0;
  if (narrow(dir, failures)) ++changed;
  std::error_code ec;
  // The iterator does not descend into linked directories.
  for (fs::recursive_directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec), end;
       !ec && it != end; it.increment(ec)) {
    if (narrow(it->path(), failures)) ++changed;
  }
  if (ec) fw::log_line("couldn't look through " + dir.string() + ": " + ec.message());
  if (changed > 0) fw::log_line("made " + std::to_string(changed) + " entries of the data directory private");
  return changed;
}

}  // namespace korvi
