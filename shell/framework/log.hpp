#pragma once
#include <cstdio>
#include <string>

namespace korvi::fw {

// One line on standard error with the shell's prefix. Any thread.
inline void log_line(const std::string& text) {
  std::string line = "[korvi-desktop] " + text + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace korvi::fw
