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

// An address as it may appear in the log: the query and fragment carry tokens (the media token
// among them), so only the scheme, host and path are kept.
inline std::string loggable_address(const std::string& uri) {
  return uri.substr(0, uri.find_first_of("?#"));
}

}  // namespace korvi::fw
