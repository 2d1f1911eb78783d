/*
 * Builds the text of the desktop entry and brings the icon and entry files under the data home up
 * to date. Each file is read back and compared first, and written only when it differs, through a
 * temporary file next to the target. The icon is handled before the entry that names its path, so
 * a failed icon write returns with the entry untouched.
 */
#include "desktop_entry.hpp"

#include <fstream>
#include <sstream>
#include <system_error>

namespace korvi {

namespace fs = std::filesystem;

namespace {

// Exec arguments are double-quoted; inside, ", `, $ and \ are escaped with a backslash.
std::string quote_exec(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// A file that cannot be opened reads as empty text, so a missing entry differs from the wanted one
// and gets written.
std::string read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Written beside and renamed over, so a reader never sees half a file.
fw::result<void> write_file(const fs::path& p, const void* data, std::size_t n) {
  std::error_code ec;
  fs::create_directories(p.parent_path(), ec);
  if (ec) return fw::error{"could not create " + p.parent_path().string() + ": " + ec.message()};
  // The temporary file sits in the target's own directory because rename cannot cross file
  // systems.
  const fs::path tmp = p.string() + ".new";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), std::streamsize(n));
    // Flushing here brings out a late write error, such as a full disk, before the rename could
    // replace the good file. The stream closes at the end of this block, ahead of the rename.
    if (!out.flush()) return fw::error{"could not write " + tmp.string()};
  }
  fs::rename(tmp, p, ec);
  if (ec) return fw::error{"could not replace " + p.string() + ": " + ec.message()};
  return {};
}

}  // namespace

std::string desktop_entry_name(const std::string& identifier) { return identifier + ".desktop"; }

std::string desktop_entry_text(const std::string& exe, const std::string& icon, const std::vector<std::string>& schemes) {
  std::string mime;
  // Each scheme ends with a semicolon, the list separator: korvi gives x-scheme-handler/korvi;
  for (const auto& s : schemes) mime += "x-scheme-handler/" + s + ";";
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Version=1.0\n"
         "Name=Korvi Control\n"
         "Comment=Korvi Control desktop app\n"
         "Exec=" +
         quote_exec(exe) +
         " %u\n"
         "Icon=" +
         icon +
         "\n"
         "Terminal=false\n"
         "Categories=Utility;\n"
         "MimeType=" +
         mime +
         "\n"
         "StartupWMClass=korvi-desktop\n";
}

fw::result<bool> refresh_desktop_entry(const fs::path& data_home, const std::string& identifier, const std::string& exe,
                                       std::span<const std::uint8_t> icon_png, const std::vector<std::string>& schemes) {
  const fs::path icon = data_home / "icons/hicolor/256x256/apps" / (identifier + ".png");
  const std::string png(icon_png.begin(), icon_png.end());
  if (read_all(icon) != png)
    if (auto r = write_file(icon, png.data(), png.size()); !r) return fw::error{r.err()};
  const fs::path entry = data_home / "applications" / desktop_entry_name(identifier);
  const std::string text = desktop_entry_text(exe, icon.string(), schemes);
  // False speaks for the entry alone; the icon may still have been rewritten just above.
  if (read_all(entry) == text) return false;
  if (auto r = write_file(entry, text.data(), text.size()); !r) return fw::error{r.err()};
  return true;
}

}  // namespace korvi
