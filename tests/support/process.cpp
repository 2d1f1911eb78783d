/*
 * Starts children with posix_spawnp and collects their exit statuses. spawn builds the environment
 * and output redirection and leaves the reaping to its caller; run waits without a limit, while
 * end_process waits for a bounded time before it forces the end.
 */
#include "support/process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <thread>

extern char** environ;

namespace korvi::test {

pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& env,
            const std::filesystem::path& log) {
  std::vector<std::string> env_text;
  for (char** e = environ; *e; ++e) env_text.emplace_back(*e);
  for (const auto& e : env) {
    // The key keeps its '=', so HOME=/x replaces HOME=/root but leaves HOMEPAGE=y alone.
    const std::string key = e.substr(0, e.find('=') + 1);
    std::erase_if(env_text, [&](const std::string& have) { return have.rfind(key, 0) == 0; });
    env_text.push_back(e);
  }
  std::vector<char*> argv, envp;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // Taken only once env_text is complete, because a later push_back could move the strings and
  // leave these pointers dangling.
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  const std::string out = log.empty() ? "/dev/null" : log.string();
  posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  // Must follow the open, so that 2 joins the log and not the parent's output.
  posix_spawn_file_actions_adddup2(&fa, 1, 2);
  pid_t pid = -1;
  if (posix_spawnp(&pid, args[0].c_str(), &fa, nullptr, argv.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&fa);
  return pid;
}

int run(const std::vector<std::string>& args, const std::vector<std::string>& env) {
  pid_t pid = spawn(args, env, {});
  int status = 0;
  if (pid <= 0 || waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void end_process(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  // Up to 200 looks 50 ms apart, about 10 seconds.
  for (int i = 0; i < 200 && waitpid(pid, nullptr, WNOHANG) == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // A child reaped in the loop gives -1 here, not 0, so its old id gets no SIGKILL.
  if (waitpid(pid, nullptr, WNOHANG) == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
}

std::vector<std::string> private_home_env(const std::filesystem::path& home) {
  return {"HOME=" + home.string(), "XDG_DATA_HOME=" + (home / "data").string(),
          "XDG_CONFIG_HOME=" + (home / "config").string(), "XDG_CACHE_HOME=" + (home / "cache").string(),
          "KORVI_WEBVIEW_CONSOLE=1"};
}

}  // namespace korvi::test
