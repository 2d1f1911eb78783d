/*
 * Runs a program in a private home and learns about it only from outside, from its exit status and
 * its log. start points the program's output at the log, and the waits reread that whole file on
 * each poll, so text printed before a wait began still counts. wait_exit clears pid once the child
 * is reaped, which keeps the destructor from signalling an id that is no longer ours.
 */
#include "support/fixture_app.hpp"

#include <signal.h>
#include <sys/wait.h>

#include <cstdlib>

#include "support/app_output.hpp"
#include "support/main_loop.hpp"
#include "support/process.hpp"

namespace korvi::test {

namespace {
constexpr char kBackendLine[] = "spawned backend, bootloader pid = ";
}

FixtureApp::FixtureApp(const std::string& prefix) : dir(prefix) { std::filesystem::create_directories(data_dir()); }

FixtureApp::~FixtureApp() {
  // The shell goes first so it can end its own backend; the log is read only afterwards.
  end_process(pid);
  // Only a process that is still our backend: its id may have been reused since.
  for (pid_t backend : backend_pids())
    if (read_text("/proc/" + std::to_string(backend) + "/cmdline").find("korvi-api") != std::string::npos)
      kill(backend, SIGKILL);
}

bool FixtureApp::start(const std::string& exe, const std::vector<std::string>& env) {
  // spawn lets a later NAME replace an earlier one, so a HOME= in env wins over the private
  // home's.
  std::vector<std::string> all = private_home_env(home);
  all.insert(all.end(), env.begin(), env.end());
  pid = spawn({exe}, all, log);
  return pid > 0;
}

std::string FixtureApp::output() const { return read_text(log); }

bool FixtureApp::wait_for(const std::string& text, std::chrono::seconds limit) const {
  return poll_until([&] { return output().find(text) != std::string::npos; }, limit);
}

std::optional<std::string> FixtureApp::line(const std::string& prefix, std::chrono::seconds limit) const {
  std::optional<std::string> found;
  poll_until([&] { return (found = line_after(output(), prefix)).has_value(); }, limit);
  return found;
}

std::optional<int> FixtureApp::wait_exit(std::chrono::seconds limit) {
  if (pid <= 0) return std::nullopt;
  int st = 0;
  // A timeout leaves pid set, so the destructor still ends the child.
  if (!poll_until([&] { return waitpid(pid, &st, WNOHANG) == pid; }, limit)) return std::nullopt;
  pid = -1;
  // Death by signal is reported as shells do: SIGKILL, 9, gives 137.
  return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
}

std::optional<pid_t> FixtureApp::backend_pid() const {
  auto spawned = line_after(output(), kBackendLine);
  if (!spawned) return std::nullopt;
  const pid_t backend = pid_t(std::atoi(spawned->c_str()));
  return backend > 0 ? std::optional<pid_t>(backend) : std::nullopt;
}

std::vector<pid_t> FixtureApp::backend_pids() const {
  std::vector<pid_t> pids;
  const std::string out = output();
  for (auto at = out.find(kBackendLine); at != std::string::npos; at = out.find(kBackendLine, at + 1)) {
    auto rest = line_after(out.substr(at), kBackendLine);
    // An unfinished last line ends the scan, since its number may be cut short.
    if (!rest) break;
    if (const pid_t p = pid_t(std::atoi(rest->c_str())); p > 0) pids.push_back(p);
  }
  return pids;
}

}  // namespace korvi::test
