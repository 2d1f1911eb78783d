#pragma once
// A spawned child with piped output delivered as line events on a channel. Lines keep their
// terminator: up to and including a line feed, or, when the buffered data holds no line feed,
// up to and including a carriage return.
#include <sys/types.h>

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "result.hpp"

namespace korvi::fw {

struct ChildEvent {
  enum class Kind { stdout_line, stderr_line, error, terminated } kind;
  std::string bytes;          // the line, or the error text
  std::optional<int> code;    // terminated: exit code
  std::optional<int> signal;  // terminated: terminating signal
};

// Multi-producer channel; closes when every producer is done.
class ChildChannel {
 public:
  explicit ChildChannel(int producers) : producers_(producers) {}
  void push(ChildEvent e);
  void producer_done();
  std::optional<ChildEvent> recv();  // blocks; nothing once closed and drained

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<ChildEvent> q_;
  int producers_;
};

// Splits a byte stream into lines as the channel delivers them. Feed chunks; `finish` flushes a
// last unterminated line.
class LineSplitter {
 public:
  std::vector<std::string> feed(std::string_view chunk);
  std::optional<std::string> finish();

 private:
  std::string buf_;
};

// How a child starts beyond its program and environment.
struct ChildOptions {
  // The file mode creation mask the child starts with; the caller's when unset.
  std::optional<mode_t> umask;
  // The child is killed (SIGKILL) when the thread that spawned it ends, which for a spawn on the
  // main thread is when this process ends in any way, a crash or SIGKILL included.
  bool end_with_parent = false;
};

class Child {
 public:
  // Spawns `exe` without arguments (argv[0] is its path) in the current directory, with the
  // current environment plus `env` (added in order), default signal dispositions and an empty
  // signal mask. Any thread, but see ChildOptions::end_with_parent.
  static result<std::shared_ptr<Child>> spawn(const std::filesystem::path& exe,
                                              const std::vector<std::pair<std::string, std::string>>& env,
                                              const ChildOptions& options = {});
  ~Child();
  pid_t pid() const { return pid_; }
  // SIGKILL; result ignored by callers. Safe after the child was reaped (does nothing then).
  void kill();
  std::shared_ptr<ChildChannel> channel() const { return channel_; }

 private:
  Child() = default;
  pid_t pid_ = -1;
  std::shared_ptr<ChildChannel> channel_;
  std::shared_ptr<struct ChildReap> reap_;
};

// Starts `exe` without arguments in a session of its own, with the current environment, and lets
// it run on after this process ends (a new instance, the updated app). Nothing is reaped.
result<void> start_detached(const std::string& exe);

// UTF-8 with invalid sequences replaced by U+FFFD.
std::string to_utf8_lossy(std::string_view bytes);

}  // namespace korvi::fw
