/*
 * Finds the .app directory around an executable by walking up its path, and installs a copy of
 * that directory in an applications folder. The source bundle is only read, so it is still there
 * after a successful move.
 */
#include "bundle.hpp"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace korvi {

namespace fs = std::filesystem;

namespace {

// What the page shows when the move fails, in this desktop's words.
constexpr const char* kNoBundle = "Korvi couldn't find its own app folder.";
constexpr const char* kCopyFailed =
    "Copying to ~/Applications didn't work. Drag Korvi into ~/Applications in the file manager instead.";
constexpr const char* kReplaceFailed = "Couldn't replace the old copy in ~/Applications: ";

}  // namespace

std::optional<fs::path> bundle_path_for(const fs::path& exe) {
  if (exe.empty()) return std::nullopt;
  for (fs::path p = exe;; p = p.parent_path()) {
    const std::string name = p.filename().string();
    auto dot = name.rfind('.');
    // /opt/Korvi.app/bin/korvi yields /opt/Korvi.app. A directory named just ".app" doesn't match,
    // because its dot is at 0.
    if (dot != std::string::npos && dot != 0 && name.substr(dot + 1) == "app") return p;
    // The root is its own parent and a relative path runs out of parents; either ends the walk.
    if (!p.has_parent_path() || p.parent_path() == p) return std::nullopt;
  }
}

fs::path applications_dir() {
  const char* home = std::getenv("HOME");
  return fs::path(home && *home ? home : "/") / "Applications";
}

namespace {

// RENAME_EXCHANGE needs both paths to exist, which is why a first install uses a plain rename
// instead.
int exchange_paths(const fs::path& a, const fs::path& b) {
  return int(syscall(SYS_renameat2, AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE));
}

}  // namespace

fw::result<MoveOutcome> move_bundle_into(const std::optional<fs::path>& bundle, const fs::path& apps_dir) {
  if (!bundle) return fw::error{kNoBundle};
  const fs::path name = bundle->filename();
  if (name.empty()) return fw::error{"Unexpected app location."};
  const fs::path dest = apps_dir / name;
  std::error_code ec;
  // Resolving links first recognises a bundle started through a symlink; weakly_canonical also
  // accepts a destination that doesn't exist yet.
  if (fs::weakly_canonical(*bundle, ec) == fs::weakly_canonical(dest, ec) || *bundle == dest)
    return MoveOutcome{true, dest};

  fs::create_directories(apps_dir, ec);
  // Staying inside apps_dir keeps the final rename on one file system, where it can work without
  // copying.
  const fs::path incoming = apps_dir / ("." + name.string() + ".incoming-" + std::to_string(getpid()));
  fs::remove_all(incoming, ec);
  fs::copy(*bundle, incoming, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
  if (ec) {
    fs::remove_all(incoming, ec);
    return fw::error{kCopyFailed};
  }
  // symlink_status doesn't follow links, so even a dangling link at dest counts as present and is
  // swapped out.
  if (fs::exists(fs::symlink_status(dest, ec))) {
    // Swap atomically, then remove the old copy, which now sits under the temporary name.
    if (exchange_paths(incoming, dest) != 0) {
      std::string why = std::strerror(errno);
      fs::remove_all(incoming, ec);
      return fw::error{kReplaceFailed + why};
    }
    fs::remove_all(incoming, ec);
  } else if (::rename(incoming.c_str(), dest.c_str()) != 0) {
    fs::remove_all(incoming, ec);
    return fw::error{kCopyFailed};
  }
  return MoveOutcome{false, dest};
}

}  // namespace korvi
