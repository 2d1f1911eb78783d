#pragma once
// Small helpers for the GTK tests of pasting and sharing.
#include <gtk/gtk.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace korvi::test {

struct TempDir {
  std::filesystem::path path;
  TempDir() {
    char tmpl[] = "/tmp/korvi-desk-XXXXXX";
    path = mkdtemp(tmpl);
  }
  ~TempDir() { std::filesystem::remove_all(path); }
  std::string file(const std::string& name, std::size_t size) const {
    std::ofstream(path / name, std::ios::binary) << std::string(size, 'k');
    return (path / name).string();
  }
};

// Runs the main loop until `done` holds; gives up after a generous while so a fault fails the
// test instead of hanging it. Returns whether `done` came to hold.
inline bool spin_until(const std::function<bool()>& done) {
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(1000);
  }
  return true;
}

}  // namespace korvi::test
