#pragma once
// Another process holding the clipboard, for the GTK tests of pasting.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace korvi::test {

// Another process owning the clipboard with the given (target, payload) pairs: this test binary
// started with --own-clipboard. pid stays -1 when it could not take the clipboard.
struct ClipboardOwner {
  pid_t pid = -1;
  ClipboardOwner(const std::filesystem::path& dir, const std::vector<std::pair<std::string, std::string>>& offers) {
    std::string exe = std::filesystem::read_symlink("/proc/self/exe").string();
    std::vector<std::string> args = {exe, "--own-clipboard"};
    for (std::size_t i = 0; i < offers.size(); ++i) {
      std::filesystem::path payload = dir / ("offer" + std::to_string(i));
      std::ofstream(payload, std::ios::binary) << offers[i].second;
      args.push_back(offers[i].first);
      args.push_back(payload.string());
    }
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int out[2];
    if (pipe(out) != 0) return;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_addclose(&fa, out[0]);
    if (posix_spawn(&pid, exe.c_str(), &fa, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    close(out[1]);
    char buf[16] = {};
    ssize_t n = read(out[0], buf, sizeof buf - 1);  // "owned" once the clipboard is its own
    close(out[0]);
    if (n <= 0 || std::string(buf).rfind("owned", 0) != 0) stop();
  }
  ~ClipboardOwner() { stop(); }
  void stop() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    pid = -1;
  }
};

}  // namespace korvi::test
