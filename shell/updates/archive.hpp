#pragma once
// The update package: a gzip-compressed tar archive of the application directory (ustar, with
// the GNU and pax long-name extensions that GNU tar writes).
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "../framework/result.hpp"

namespace korvi::updates {

fw::result<std::string> gunzip(std::span<const std::uint8_t> data);

// Unpacks the archive into `dest`, an existing empty directory. Refuses the whole archive on an
// entry with an absolute name or a ".." component, an entry of any kind but file, directory,
// symbolic or hard link, anything that would be written through a link, and a link that leads
// outside `dest`. On failure `dest` may hold part of the archive; the caller removes it.
fw::result<void> unpack_tar_gz(std::span<const std::uint8_t> tar_gz, const std::filesystem::path& dest);

// Whether every symbolic link under `root`, followed link by link, stays inside `root`.
fw::result<void> links_stay_inside(const std::filesystem::path& root);

}  // namespace korvi::updates
