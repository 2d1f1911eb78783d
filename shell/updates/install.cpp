#include "install.hpp"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "archive.hpp"

namespace korvi::updates {

namespace fs = std::filesystem;

fw::result<void> install_package(const fs::path& bundle, std::span<const std::uint8_t> package,
                                 const fs::path& exe_rel) {
  const fs::path name = bundle.filename();
  if (name.empty()) return fw::error{"no application directory"};
  // One fixed name: a copy left half-written by an interrupted install is cleared by the next one.
  const fs::path incoming = bundle.parent_path() / ("." + name.string() + ".update");
  std::error_code ec;
  fs::remove_all(incoming, ec);
  if (!fs::create_directory(incoming, ec)) return fw::error{"cannot create " + incoming.string() + ": " + ec.message()};

  auto fail = [&](std::string why) {
    fs::remove_all(incoming, ec);
    return fw::error{std::move(why)};
  };
  if (auto r = unpack_tar_gz(package, incoming); !r) return fail(r.err());
  // A package without a runnable shell would leave nothing to start.
  struct stat st;
  if (::lstat((incoming / exe_rel).c_str(), &st) != 0 || !S_ISREG(st.st_mode) || !(st.st_mode & S_IXUSR))
    return fail("package has no executable " + exe_rel.string());
  if (::syscall(SYS_renameat2, AT_FDCWD, incoming.c_str(), AT_FDCWD, bundle.c_str(), RENAME_EXCHANGE) != 0)
    return fail("cannot swap in the new version: " + std::string(std::strerror(errno)));
  // The old copy now sits under the temporary name; the running program keeps its open files.
  fs::remove_all(incoming, ec);
  return {};
}

}  // namespace korvi::updates
