/*
 * Clears away a backend process left from an earlier run before a new one starts, and turns the
 * running backend's output and exit into log text on stderr. The pidfile is parsed, the pid is
 * checked against what ps and /proc say about that process, and only a match is killed. The wait
 * for it to exit runs on a pool thread, and the spawn callback is posted to the main loop
 * afterwards. Once a backend runs, a separate thread drains its event channel until the channel
 * ends.
 */
#include "backend.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <array>
#include <chrono>
#include <iterator>
#include <cctype>
#include <thread>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "../framework/log.hpp"
#include "../framework/pool.hpp"

namespace korvi {

namespace fs = std::filesystem;
using fw::log_line;

PidParse parse_pid(std::string_view s) {
  auto ws = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!s.empty() && ws(s.front())) s.remove_prefix(1);
  while (!s.empty() && ws(s.back())) s.remove_suffix(1);
  // One leading plus is accepted, so "+42\n" gives 42, while a lone "+" falls through to the
  // empty-string error.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return {std::nullopt, "cannot parse integer from empty string"};
  std::uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return {std::nullopt, "invalid digit found in string"};
    v = v * 10 + std::uint64_t(c - '0');
    // Testing after each digit keeps v far below the 64-bit limit however long the input is:
    // 4294967295 passes, 4294967296 is refused.
    if (v > 0xffffffffull) return {std::nullopt, "number too large to fit in target type"};
  }
  return {std::uint32_t(v), {}};
}

std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    switch (c) {
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      default:
        if (c < 0x20 || c == 0x7f) {
          char buf[12];
          std::snprintf(buf, sizeof buf, "\\u{%x}", c);
          out += buf;
        } else {
          out.push_back(char(c));
        }
    }
  }
  return out + "\"";
}

namespace {

std::string_view basename_of(std::string_view p) {
  auto slash = p.rfind('/');
  return slash == std::string_view::npos ? p : p.substr(slash + 1);
}

// started is false when the pipe, fork or exec failed, and error then holds the reason; status is
// a raw wait status, meaningful only when started is true.
struct Ran {
  bool started = false;
  int status = -1;
  std::string out;
  std::string error;
};

// Runs a program found through the search path with an argument vector (never a shell string).
Ran run_capture(const std::vector<std::string>& args) {
  Ran r;
  int fds[2];
  // Close-on-exec drops the child's spare pipe ends at exec, while the copy dup2 puts on
  // descriptor 1 stays open. The parent therefore sees end of file once the program's own output
  // is closed.
  if (pipe2(fds, O_CLOEXEC) != 0) {
    r.error = std::strerror(errno);
    return r;
  }
  pid_t pid = fork();
  if (pid < 0) {
    r.error = std::strerror(errno);
    ::close(fds[0]), ::close(fds[1]);
    return r;
  }
  if (pid == 0) {
    dup2(fds[1], 1);
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    // Tell the parent the exec failed through a marker it can recognise.
    int err = errno;
    (void)!write(fds[1], "\x01", 1);
    (void)!write(fds[1], &err, sizeof err);
    // _exit skips the exit handlers and stdio buffers inherited from the parent, which exit would
    // run and flush a second time.
    _exit(127);
  }
  ::close(fds[1]);
  char buf[4096];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) != 0) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    r.out.append(buf, size_t(n));
  }
  ::close(fds[0]);
  int status = 0;
  // Reaps the child so it doesn't stay a zombie, retrying when a signal interrupts the wait.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A failed exec leaves exactly the marker byte followed by the errno value, so both the length
  // and the first byte must match before the output is read as an error.
  if (r.out.size() == 1 + sizeof(int) && r.out[0] == '\x01') {
    int err;
    std::memcpy(&err, r.out.data() + 1, sizeof err);
    r.error = std::strerror(err);
    r.out.clear();
    return r;
  }
  r.started = true;
  r.status = status;
  return r;
}

std::string trim(std::string s) {
  auto ws = [](unsigned char c) { return std::isspace(c) != 0; };
  while (!s.empty() && ws(s.back())) s.pop_back();
  size_t i = 0;
  while (i < s.size() && ws(s[i])) ++i;
  return s.substr(i);
}

std::string describe_status(int status) {
  if (WIFEXITED(status)) return "exit status: " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "signal: " + std::to_string(WTERMSIG(status));
  return "status " + std::to_string(status);
}

}  // namespace

// Two signs must agree: the ps line mentions korvi-api, and the program itself has that name by
// argv0 or by its executable. An editor opened on korvi-api.log passes the first test but fails
// the second.
bool looks_like_backend(std::uint32_t pid, std::string_view ps_args, std::string_view argv0, std::string_view exe) {
  // 0 and 1 would signal our own process group or init.
  if (pid <= 1) return false;
  if (ps_args.find("korvi-api") == std::string_view::npos) return false;
  constexpr std::string_view deleted = " (deleted)";  // the executable was replaced by an update
  // "/opt/korvi-api (deleted)" is cut to "/opt/korvi-api", so its base name still matches.
  if (exe.size() > deleted.size() && exe.substr(exe.size() - deleted.size()) == deleted)
    exe.remove_suffix(deleted.size());
  return basename_of(argv0) == "korvi-api" || basename_of(exe) == "korvi-api";
}

// Returns the pid once a kill has been attempted, with the outcome of the kill command only
// logged; every earlier exit returns nullopt and leaves the process alone.
std::optional<std::uint32_t> kill_backend_by_pidfile(const fs::path& data_dir) {
  const fs::path file = data_dir / "korvi-api.pid";
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    log_line("could not read pidfile " + file.string() + ": " + std::strerror(errno));
    return std::nullopt;
  }
  std::ostringstream ss;
  ss << in.rdbuf();
  const std::string contents = ss.str();
  if (fw::to_utf8_lossy(contents) != contents) {
    log_line("could not read pidfile " + file.string() + ": stream did not contain valid UTF-8");
    return std::nullopt;
  }
  PidParse parsed = parse_pid(contents);
  if (!parsed.pid) {
    log_line("pidfile contents " + korvi::quoted(contents) + " not a valid pid: " + parsed.reason);
    return std::nullopt;
  }
  const std::uint32_t pid = *parsed.pid;
  const std::string p = std::to_string(pid);
  log_line("pidfile says backend pid = " + p);

  std::string args;
  // The empty header in "args=" keeps ps from printing a title line. If ps can't run or finds no
  // such pid, args stays empty and the check below refuses the kill.
  Ran ps = run_capture({"ps", "-p", p, "-o", "args="});
  if (!ps.started) {
    log_line("ps command failed to run: " + ps.error);
  } else {
    args = trim(fw::to_utf8_lossy(ps.out));
    log_line("ps args for pid " + p + ": " + korvi::quoted(args));
  }

  std::string argv0, exe;
  {
    std::ifstream cmd("/proc/" + p + "/cmdline", std::ios::binary);
    // Arguments in cmdline are separated by NUL bytes, so reading up to the first one yields argv0
    // even when it contains spaces.
    std::getline(cmd, argv0, '\0');
    std::error_code ec;
    exe = fs::read_symlink("/proc/" + p + "/exe", ec).string();
  }
  if (looks_like_backend(pid, args, argv0, exe)) {
    log_line("killing pid " + p);
    Ran k = run_capture({"kill", "-9", p});
    if (!k.started)
      log_line("kill command failed to run: " + k.error);
    else
      log_line("kill command exited with " + describe_status(k.status));
    return pid;
  }
  log_line("pid " + p + " did not look like our backend -- not killing it");
  return std::nullopt;
}

namespace {

// A killed process lets go of its sockets as it exits; a zombie holds none.
bool gone(std::uint32_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), {});
  // The process name sits in parentheses and may itself contain some, so the state letter is found
  // after the last one, as in "123 (korvi-api) Z 1". An empty read means the process no longer
  // exists.
  auto paren = stat.rfind(')');
  return stat.empty() || paren == std::string::npos || stat.compare(paren, 3, ") Z") == 0 ||
         stat.compare(paren, 3, ") X") == 0;
}

}  // namespace

void clear_stale_backend_then(const fs::path& data_dir, std::function<void()> spawn) {
  // The lambda is mutable so that spawn can be moved out of it; a const capture would be copied
  // instead.
  fw::Pool::shared().submit([data_dir, spawn = std::move(spawn)]() mutable {
    if (auto killed = kill_backend_by_pidfile(data_dir)) {
      // Our backend binds the port the killed one held: wait (at most a second) for it to go.
      for (int i = 0; i < 100 && !gone(*killed); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Reached whether or not anything was killed, and also when the wait runs out, so a stubborn
    // old process delays the start but doesn't prevent it.
    fw::post_main(std::move(spawn));
  });
}

std::string format_child_event(const fw::ChildEvent& e) {
  using K = fw::ChildEvent::Kind;
  switch (e.kind) {
    case K::stdout_line:
    case K::stderr_line:
      return "[korvi-api] " + fw::to_utf8_lossy(e.bytes) + "\n";
    case K::error:
      return "[korvi-api] error: " + e.bytes + "\n";
    case K::terminated: {
      std::string code = e.code ? std::to_string(*e.code) : "none";
      std::string sig = e.signal ? std::to_string(*e.signal) : "none";
      return "[korvi-api] exited: code " + code + ", signal " + sig + "\n";
    }
  }
  return {};
}

// on_terminated runs on the pump thread, after the exit record has been flushed. The thread is
// detached and shares ownership of the channel, so the caller may let go of its own pointer.
void start_output_pump(std::shared_ptr<fw::ChildChannel> channel, std::function<void()> on_terminated) {
  // A dedicated thread rather than a pool slot: the pump lives as long as the backend does.
  std::thread([channel, on_terminated = std::move(on_terminated)] {
    while (auto e = channel->recv()) {
      std::string rec = format_child_event(*e);
      std::fwrite(rec.data(), 1, rec.size(), stderr);
      std::fflush(stderr);
      if (e->kind == fw::ChildEvent::Kind::terminated && on_terminated) on_terminated();
    }
  }).detach();
}

// Only joins paths without checking that the file exists; an empty resource_dir gives a path
// relative to the working directory.
fs::path backend_executable(const std::string& resource_dir) {
  return fs::path(resource_dir) / "binaries/korvi-api-bin/korvi-api";
}

}  // namespace korvi
