#pragma once
// Open at login through an XDG autostart entry.
#include <filesystem>
#include <string>

#include "result.hpp"

namespace korvi::fw {

std::filesystem::path autostart_dir();
// The entry of an application with this package name ("Korvi Control.desktop").
std::filesystem::path autostart_entry(const std::string& package_name);

// The entry starts `exe` with no arguments.
result<void> autostart_enable(const std::filesystem::path& entry, const std::string& name, const std::string& exe);
result<void> autostart_disable(const std::filesystem::path& entry);
// Present and not switched off by Hidden=true or X-GNOME-Autostart-enabled=false.
bool autostart_is_enabled(const std::filesystem::path& entry);

// The Exec= value for a path, quoted and escaped as desktop entries require.
std::string desktop_exec_quote(const std::string& path);

}  // namespace korvi::fw
