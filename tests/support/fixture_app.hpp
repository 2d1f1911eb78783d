#pragma once
// A build of the shell (the app or a fixture around a test page) started as its own process, with
// a home of its own and everything it prints in one log.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"

namespace korvi::test {

class FixtureApp {
 public:
  explicit FixtureApp(const std::string& prefix = "korvi-app");
  // Ends the shell, and its backend when the shell could not take it along (a shell killed for
  // hanging), so no backend keeps the port from the tests after it.
  ~FixtureApp();

  // Starts `exe` in the private home, with `env` ("NAME=value") on top. False when it did not start.
  bool start(const std::string& exe, const std::vector<std::string>& env = {});

  std::filesystem::path data_dir() const { return home / "data/com.korvi.controlplane"; }
  std::string output() const;
  bool wait_for(const std::string& text, std::chrono::seconds limit = std::chrono::seconds(30)) const;
  // The rest of the first line after `prefix`, once the shell or its page has printed it.
  std::optional<std::string> line(const std::string& prefix,
                                  std::chrono::seconds limit = std::chrono::seconds(60)) const;
  // The exit status once the process ends, or nothing within the limit.
  std::optional<int> wait_exit(std::chrono::seconds limit = std::chrono::seconds(20));
  // The backend the shell reported starting, if it did.
  std::optional<pid_t> backend_pid() const;
  // Every backend the shell reported starting, in order.
  std::vector<pid_t> backend_pids() const;

  TempDir dir;
  std::filesystem::path home = dir.path;
  std::filesystem::path log = home / "out.log";
  pid_t pid = -1;
};

}  // namespace korvi::test
