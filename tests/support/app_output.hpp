#pragma once
// Reading what a fixture app printed: its whole log, and the rest of a reported line.
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace korvi::test {

inline std::string read_text(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The rest of the first line after `prefix`, once that line is complete.
inline std::optional<std::string> line_after(const std::string& text, const std::string& prefix) {
  auto at = text.find(prefix);
  if (at == std::string::npos || text.find('\n', at) == std::string::npos) return std::nullopt;
  at += prefix.size();
  return text.substr(at, text.find('\n', at) - at);
}

}  // namespace korvi::test
