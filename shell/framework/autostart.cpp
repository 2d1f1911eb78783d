/*
 * Turns opening at login on or off by writing or deleting one desktop entry, and reads that file
 * back to tell which it is. The file is the only state, so an edit made elsewhere shows at the
 * next check.
 */
#include "autostart.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace korvi::fw {

namespace fs = std::filesystem;

fs::path autostart_dir() {
  const char* cfg = std::getenv("XDG_CONFIG_HOME");
  // A relative XDG_CONFIG_HOME is passed over and HOME decides, as the base directory standard
  // requires.
  if (cfg && cfg[0] == '/') return fs::path(cfg) / "autostart";
  const char* home = std::getenv("HOME");
  return fs::path(home && *home ? home : "/") / ".config" / "autostart";
}

fs::path autostart_entry(const std::string& package_name) { return autostart_dir() / (package_name + ".desktop"); }

std::string desktop_exec_quote(const std::string& path) {
  std::string out = "\"";
  for (char c : path) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
    // A single percent sign would start a field code in an Exec value, so /opt/50%/app is written
    // as "/opt/50%%/app".
    if (c == '%') out += '%';
    out += c;
  }
  return out + "\"";
}

result<void> autostart_enable(const fs::path& entry, const std::string& name, const std::string& exe) {
  std::error_code ec;
  fs::create_directories(entry.parent_path(), ec);
  if (ec) return error{ec.message()};
  const fs::path tmp = entry.string() + ".tmp-" + std::to_string(getpid());
  {
    std::ofstream out(tmp, std::ios::trunc);
    out << "[Desktop Entry]\nType=Application\nVersion=1.0\nName=" << name << "\nExec=" << desktop_exec_quote(exe)
        << "\nTerminal=false\nX-GNOME-Autostart-enabled=true\n";
    // A failed open also shows up here, before the rename, so an existing entry keeps its old
    // content.
    if (!out.flush()) return error{std::strerror(errno)};
  }
  if (::rename(tmp.c_str(), entry.c_str()) != 0) {
    std::string why = std::strerror(errno);
    fs::remove(tmp, ec);
    return error{why};
  }
  return {};
}

result<void> autostart_disable(const fs::path& entry) {
  std::error_code ec;
  // Removing an entry that isn't there leaves ec clear and counts as success.
  fs::remove(entry, ec);
  if (ec) return error{ec.message()};
  return {};
}

bool autostart_is_enabled(const fs::path& entry) {
  std::error_code ec;
  if (!fs::is_regular_file(entry, ec)) return false;
  std::ifstream in(entry);
  if (!in) return false;
  std::string line;
  bool in_entry = false;
  while (std::getline(in, line)) {
    if (!line.empty() && line[0] == '[') {
      in_entry = line == "[Desktop Entry]";
      continue;
    }
    // Keys of other groups, such as desktop actions, don't switch the entry off.
    if (!in_entry) continue;
    if (line == "Hidden=true" || line == "X-GNOME-Autostart-enabled=false") return false;
  }
  return true;
}

}  // namespace korvi::fw
