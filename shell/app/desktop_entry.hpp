#pragma once
// The user's desktop entry for this application: it puts the app in the desktop's application
// list with its icon and makes it the handler of the configured link schemes (korvi://). The copy that runs keeps it
// pointing at itself, so links never start an old copy after the app was moved.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "../framework/result.hpp"

namespace korvi {

// The entry's file name, after the application identifier (the desktop matches the two).
std::string desktop_entry_name(const std::string& identifier);

// The entry's text for the executable `exe` and the icon file `icon`; the app handles links of
// each of `schemes`.
std::string desktop_entry_text(const std::string& exe, const std::string& icon, const std::vector<std::string>& schemes);

// Under `data_home` (the user's XDG data directory): writes the icon and the entry where they are
// missing or differ. Returns whether the entry was written; the caller then tells the desktop.
fw::result<bool> refresh_desktop_entry(const std::filesystem::path& data_home, const std::string& identifier,
                                       const std::string& exe, std::span<const std::uint8_t> icon_png,
                                       const std::vector<std::string>& schemes);

}  // namespace korvi
