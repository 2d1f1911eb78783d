/*
 * Starts a program with its standard streams on pipes and reports its life as a queue of events.
 * Child::spawn forks, waits to learn whether the exec worked, then starts three detached threads:
 * two cut the output into lines and one waits for the exit. They push into a shared ChildChannel,
 * and recv hands out events until all three are done and the queue is empty. The threads share
 * ownership of what they use, so they may outlive the Child. start_detached is separate and
 * reports nothing after the launch.
 */
#include "child_process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

extern char** environ;

namespace korvi::fw {

// Owned jointly by the Child and its waiter thread; reaped is read and written under mu.
struct ChildReap {
  std::mutex mu;
  bool reaped = false;
};

void ChildChannel::push(ChildEvent e) {
  {
    std::lock_guard lk(mu_);
    q_.push_back(std::move(e));
  }
  cv_.notify_all();
}

// Each producer calls this once, after its last push. A missing call would leave recv blocked
// forever once the queue is empty.
void ChildChannel::producer_done() {
  {
    std::lock_guard lk(mu_);
    --producers_;
  }
  cv_.notify_all();
}

// Blocks while the queue is empty and a producer remains. Events still queued when the last
// producer leaves are delivered first, so nullopt means the end.
std::optional<ChildEvent> ChildChannel::recv() {
  std::unique_lock lk(mu_);
  cv_.wait(lk, [this] { return !q_.empty() || producers_ <= 0; });
  if (q_.empty()) return std::nullopt;
  ChildEvent e = std::move(q_.front());
  q_.pop_front();
  return e;
}

std::vector<std::string> LineSplitter::feed(std::string_view chunk) {
  buf_.append(chunk);
  std::vector<std::string> out;
  for (;;) {
    size_t nl = buf_.find('\n');
    // A carriage return ends a piece only when the buffer holds no newline: "10%\r20%" gives
    // "10%\r" and keeps "20%", while "a\rb\n" comes out whole. The terminator stays in the piece.
    size_t cut = nl != std::string::npos ? nl : buf_.find('\r');
    if (cut == std::string::npos) break;
    out.push_back(buf_.substr(0, cut + 1));
    buf_.erase(0, cut + 1);
  }
  return out;
}

std::optional<std::string> LineSplitter::finish() {
  if (buf_.empty()) return std::nullopt;
  std::string rest = std::move(buf_);
  // A moved-from string has unspecified content, so it is emptied explicitly before any further
  // feed.
  buf_.clear();
  return rest;
}

std::string to_utf8_lossy(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = s[i];
    // The lead byte gives the sequence length; 0 marks a byte that can't start one, such as a
    // stray continuation byte.
    size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xe ? 3 : (c >> 3) == 0x1e ? 4 : 0;
    bool ok = len > 0 && i + len <= s.size();
    for (size_t k = 1; ok && k < len; ++k) ok = (static_cast<unsigned char>(s[i + k]) & 0xc0) == 0x80;
    if (ok && len > 1) {
      // Reject overlong forms, surrogates and values above U+10FFFF.
      unsigned cp = c & (0x7f >> len);
      for (size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3f);
      // The bytes C0 AF decode to 0x2F, below the two-byte minimum of 0x80, so they are rejected
      // as overlong.
      static const unsigned min_for_len[] = {0, 0, 0x80, 0x800, 0x10000};
      ok = cp >= min_for_len[len] && cp <= 0x10ffff && !(cp >= 0xd800 && cp <= 0xdfff);
    }
    if (ok) {
      out.append(s.substr(i, len));
      i += len;
    } else {
      out += "\xef\xbf\xbd";
      // Skipping one byte, not the presumed length, lets a valid character right after a broken
      // one survive.
      ++i;
    }
  }
  return out;
}

namespace {

void read_lines(int fd, ChildEvent::Kind kind, std::shared_ptr<ChildChannel> ch) {
  LineSplitter split;
  char buf[8192];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ch->push({ChildEvent::Kind::error, std::strerror(errno), {}, {}});
      break;
    }
    if (n == 0) break;
    for (auto& line : split.feed(std::string_view(buf, size_t(n)))) ch->push({kind, std::move(line), {}, {}});
  }
  // Output that ends without a line terminator is still delivered, also after a read error.
  if (auto rest = split.finish()) ch->push({kind, std::move(*rest), {}, {}});
  ::close(fd);
  ch->producer_done();
}

}  // namespace

result<std::shared_ptr<Child>> Child::spawn(const std::filesystem::path& exe,
                                            const std::vector<std::pair<std::string, std::string>>& env,
                                            const ChildOptions& options) {
  int out[2], err[2], in[2], report[2];
  // Close-on-exec keeps these ends out of other programs started meanwhile; one holding a write
  // end would keep the reader from seeing end of file.
  if (pipe2(out, O_CLOEXEC) != 0) return error{std::strerror(errno)};
  if (pipe2(err, O_CLOEXEC) != 0) {
    ::close(out[0]), ::close(out[1]);
    return error{std::strerror(errno)};
  }
  if (pipe2(in, O_CLOEXEC) != 0) {
    ::close(out[0]), ::close(out[1]), ::close(err[0]), ::close(err[1]);
    return error{std::strerror(errno)};
  }
  // Carries the exec's errno back; closed unread (by the exec) when the program started.
  if (pipe2(report, O_CLOEXEC) != 0) {
    ::close(out[0]), ::close(out[1]), ::close(err[0]), ::close(err[1]), ::close(in[0]), ::close(in[1]);
    return error{std::strerror(errno)};
  }
  std::vector<std::string> envs;
  for (char** e = environ; *e; ++e) {
    std::string kv = *e;
    bool overridden = false;
    // The "=" is part of the match, so overriding PATH doesn't drop PATH_EXTRA.
    for (const auto& [k, v] : env) overridden = overridden || kv.rfind(k + "=", 0) == 0;
    if (!overridden) envs.push_back(std::move(kv));
  }
  for (const auto& [k, v] : env) envs.push_back(k + "=" + v);
  std::vector<char*> envp;
  // Pointers are taken once envs is complete, since growing the vector later could move the
  // strings and leave them dangling.
  for (auto& s : envs) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::string path = exe.string();
  char* argv[] = {path.data(), nullptr};

  // Everything the child needs is made before the fork: between fork and exec a child of a
  // threaded process may only make async-signal-safe calls.
  const pid_t parent = ::getpid();
  sigset_t none;
  sigemptyset(&none);
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  const pid_t pid = ::fork();
  if (pid == 0) {
    // A server expects default dispositions, whatever the shell blocks or ignores.
    for (int s = 1; s < NSIG; ++s) (void)sigaction(s, &dfl, nullptr);
    // The signal mask survives exec, so signals blocked in the forking thread would otherwise stay
    // blocked in the new program.
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (options.end_with_parent) {
      // Linux sends this signal when the thread that forked ends, not just the process, so that
      // thread must live as long as the child should.
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      // The parent may have ended before the request above took hold: nobody would kill us then.
      if (::getppid() != parent) _exit(127);
    }
    if (options.umask) ::umask(*options.umask);
    // dup2 onto itself keeps close-on-exec: a pipe end that already is 0, 1 or 2 is cleared instead.
    auto place = [](int fd, int at) { return fd == at ? ::fcntl(at, F_SETFD, 0) : ::dup2(fd, at); };
    if (place(in[0], 0) < 0 || place(out[1], 1) < 0 || place(err[1], 2) < 0) {
      int e = errno;
      (void)!::write(report[1], &e, sizeof e);
      _exit(127);
    }
    execve(path.c_str(), argv, envp.data());
    int e = errno;
    (void)!::write(report[1], &e, sizeof e);
    // _exit skips exit handlers and stdio flushing, which belong to the parent's copy of the
    // process.
    _exit(127);
  }
  // Saved before the closes below can change errno. Those closes are needed: while the parent held
  // report[1], the read below would never see end of file after a successful exec.
  const int fork_errno = errno;
  ::close(in[0]), ::close(out[1]), ::close(err[1]), ::close(report[1]);
  int exec_errno = 0;
  if (pid > 0) {
    ssize_t n;
    do n = ::read(report[0], &exec_errno, sizeof exec_errno);
    while (n < 0 && errno == EINTR);
    // A full int means failure, for example ENOENT for a missing program; end of file means the
    // exec closed the pipe.
    if (n != ssize_t(sizeof exec_errno)) exec_errno = 0;
  }
  ::close(report[0]);
  if (pid < 0 || exec_errno != 0) {
    ::close(in[1]), ::close(out[0]), ::close(err[0]);
    // No waiter thread exists yet, so the failed child is reaped here or it would remain a zombie.
    if (pid > 0) {
      while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
      }
    }
    return error{std::strerror(pid < 0 ? fork_errno : exec_errno)};
  }
  auto child = std::shared_ptr<Child>(new Child());
  child->pid_ = pid;
  child->reap_ = std::make_shared<ChildReap>();
  // Three producers: the two output readers and the waiter; the channel closes after all.
  child->channel_ = std::make_shared<ChildChannel>(3);
  auto ch = child->channel_;
  std::thread(read_lines, out[0], ChildEvent::Kind::stdout_line, ch).detach();
  std::thread(read_lines, err[0], ChildEvent::Kind::stderr_line, ch).detach();
  // Kept open until the program ends; closed earlier, a program reading its stdin would see end of
  // file.
  int stdin_fd = in[1];
  auto reap = child->reap_;
  std::thread([pid, ch, reap, stdin_fd] {
    int status = 0;
    pid_t r;
    do r = ::waitpid(pid, &status, 0);
    while (r < 0 && errno == EINTR);
    {
      std::lock_guard lk(reap->mu);
      reap->reaped = true;
    }
    ::close(stdin_fd);
    ChildEvent e{ChildEvent::Kind::terminated, {}, {}, {}};
    // Exit status 3 sets code to 3 and leaves signal unset; death by SIGKILL sets signal to 9 and
    // leaves code unset.
    if (r == pid && WIFEXITED(status)) e.code = WEXITSTATUS(status);
    if (r == pid && WIFSIGNALED(status)) e.signal = WTERMSIG(status);
    // The readers run independently, so output lines may still follow this event.
    ch->push(std::move(e));
    ch->producer_done();
  }).detach();
  return child;
}

// Returns without waiting for the end; the waiter thread reaps the process and pushes the
// terminated event.
void Child::kill() {
  std::lock_guard lk(reap_->mu);
  // Once reaped the pid may belong to someone else: never signal it then.
  if (!reap_->reaped) ::kill(pid_, SIGKILL);
}

Child::~Child() = default;

result<void> start_detached(const std::string& exe) {
  pid_t pid;
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // A session of its own detaches the program from our controlling terminal and process group.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
  char* argv[] = {const_cast<char*>(exe.c_str()), nullptr};
  const int rc = posix_spawn(&pid, exe.c_str(), nullptr, &attr, argv, environ);
  posix_spawnattr_destroy(&attr);
  // posix_spawn returns the error number itself, so errno isn't consulted.
  if (rc != 0) return error{std::strerror(rc)};
  return {};
}

}  // namespace korvi::fw
