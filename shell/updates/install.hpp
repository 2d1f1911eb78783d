#pragma once
// Replacing the application directory with an update package.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "../framework/result.hpp"

namespace korvi::updates {

// Unpacks the package into a temporary sibling of `bundle`, checks that it holds the executable
// `exe_rel` (relative to the directory), then swaps it in with one atomic rename and removes the
// old copy. Any failure before the swap leaves `bundle` exactly as it was. Blocking.
fw::result<void> install_package(const std::filesystem::path& bundle, std::span<const std::uint8_t> package,
                                 const std::filesystem::path& exe_rel);

}  // namespace korvi::updates
