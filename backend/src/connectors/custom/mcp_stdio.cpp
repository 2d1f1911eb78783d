/*
 * Talks to a local MCP server over its standard input and output, one JSON message to a line,
 * blocking the calling thread until the job is done. A session starts the program, initializes it,
 * asks its questions and stops the program again when it goes out of scope, whichever way the
 * function returns. One deadline, fixed when the session is created, covers all the asking.
 * Refusals, silence, early exits and too much output come back as a sentence in detail with ok
 * left false.
 */
#include "connectors/custom/mcp_stdio.hpp"

#include <glib.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <chrono>

namespace korvi_api::handlers {

namespace {

// A server that talks more than this before listing its tools, or answering a call, is not one
// Korvi keeps reading.
constexpr size_t kMaxListOutput = 1 << 20;
constexpr size_t kMaxCallOutput = 8 << 20;

using Clock = std::chrono::steady_clock;

class Child {
 public:
  ~Child() { stop(); }

  void limit(size_t max_output, const char* ended) {
    max_output_ = max_output;
    ended_ = ended;
  }

  bool start(const std::vector<std::string>& argv, const StdioEnv& env, std::string& why) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    gchar** envp = g_get_environ();
    // The shell's token and the backend's own settings are not the third-party program's business.
    std::vector<std::string> own;
    // Names are collected first and removed afterwards, because removing one shifts the array this
    // loop walks.
    for (gchar** e = envp; *e; ++e) {
      const char* eq = std::strchr(*e, '=');
      if (eq && (g_str_has_prefix(*e, "KORVI_") || g_str_has_prefix(*e, "BRENN_"))) own.emplace_back(*e, eq - *e);
    }
    for (const auto& name : own) envp = g_environ_unsetenv(envp, name.c_str());
    // Set last, so the user's value wins over an inherited variable of the same name.
    for (const auto& [k, v] : env) envp = g_environ_setenv(envp, k.c_str(), v.c_str(), TRUE);
    GError* err = nullptr;
    // The child is left unreaped so that stop can wait for it by pid; without that flag its
    // waitpid would have nothing to find.
    auto flags = static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_STDERR_TO_DEV_NULL);
    gboolean ok = g_spawn_async_with_pipes(g_get_home_dir(), args.data(), envp, flags, nullptr, nullptr, &pid_, &in_, &out_,
                                           nullptr, &err);
    g_strfreev(envp);
    if (!ok) {
      why = std::string("The command couldn't start: ") + (err ? err->message : "unknown reason") + ".";
      if (err) g_error_free(err);
      pid_ = 0;
      return false;
    }
    return true;
  }

  bool send(const json& message) {
    // dump escapes line breaks inside strings, so the added one is the only one and marks the
    // message's end.
    std::string line = message.dump() + "\n";
    size_t done = 0;
    while (done < line.size()) {
      ssize_t n = ::write(in_, line.data() + done, line.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      done += static_cast<size_t>(n);
    }
    return true;
  }

  // The answer to request `id`, skipping notifications and log lines; none at the deadline, at
  // the end of the output or past the output limit (`why` says which).
  std::optional<json> answer(int id, Clock::time_point deadline, std::string& why) {
    for (;;) {
      // One read can bring several lines, so those already in the buffer are used up before
      // waiting for more; a partial line stays for the next read.
      auto nl = buffer_.find('\n');
      while (nl != std::string::npos) {
        std::string line = buffer_.substr(0, nl);
        buffer_.erase(0, nl + 1);
        // An answer is copied and printed level by level; one nested past reason is no answer.
        json msg = nested_too_deeply(line) ? json() : json::parse(line, nullptr, false);
        if (msg.is_object() && msg.contains("id") && msg["id"] == id) return msg;
        nl = buffer_.find('\n');
      }
      // Recomputed each round against a fixed deadline, so a chatty server can't extend its time
      // by sending other lines.
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) {
        why = "The server didn't answer in time.";
        return std::nullopt;
      }
      pollfd p{out_, POLLIN, 0};
      int r = ::poll(&p, 1, static_cast<int>(left));
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) continue;
      char chunk[8192];
      ssize_t n = ::read(out_, chunk, sizeof chunk);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        why = ended_;
        return std::nullopt;
      }
      // Counts the whole session's output, log lines included, not only this answer.
      read_ += static_cast<size_t>(n);
      if (read_ > max_output_) {
        why = "The server sent far more than Korvi reads from it; Korvi stopped it.";
        return std::nullopt;
      }
      buffer_.append(chunk, static_cast<size_t>(n));
    }
  }

  void stop() {
    if (in_ >= 0) ::close(in_);
    if (out_ >= 0) ::close(out_);
    in_ = out_ = -1;
    if (!pid_) return;
    // Closing its input ends a well-behaved server; one that lingers is stopped.
    int status = 0;
    // Twenty checks 25 ms apart give about half a second: SIGTERM goes out at the sixth, after
    // some 125 ms, and SIGKILL follows the loop. The wait after that reaps the child, so no zombie
    // is left.
    for (int i = 0; i < 20; ++i) {
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        g_spawn_close_pid(pid_);
        pid_ = 0;
        return;
      }
      if (i == 5) ::kill(pid_, SIGTERM);
      g_usleep(25 * 1000);
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, &status, 0);
    g_spawn_close_pid(pid_);
    pid_ = 0;
  }

 private:
  GPid pid_ = 0;
  int in_ = -1, out_ = -1;
  std::string buffer_;
  size_t read_ = 0;
  size_t max_output_ = kMaxListOutput;
  const char* ended_ = "";
};

// Starts the program and initializes it, sharing one deadline with what follows.
class Session {
 public:
  Session(unsigned timeout_ms, size_t max_output, const char* ended)
      : deadline_(Clock::now() + std::chrono::milliseconds(timeout_ms)) {
    child_.limit(max_output, ended);
  }

  bool open(const std::vector<std::string>& argv, const StdioEnv& env, std::string& why, std::string& version) {
    // A server that exits early must not end this process through a write to its closed pipe.
    sigset_t pipe_set;
    // With the signal blocked, such a write fails with EPIPE instead, and send returns false. The
    // mask belongs to the calling thread and stays in place after this returns.
    sigemptyset(&pipe_set);
    sigaddset(&pipe_set, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_set, nullptr);
    if (argv.empty()) {
      why = "There is no command to run.";
      return false;
    }
    if (!child_.start(argv, env, why)) return false;
    auto hello = ask("initialize", mcp_initialize_params(), why);
    if (!hello) return false;
    version = hello->value("/result/protocolVersion"_json_pointer, std::string());
    // A notification gets no answer, so there is nothing to wait for; if the pipe is broken, the
    // next request reports it.
    child_.send({{"jsonrpc", "2.0"}, {"method", "notifications/initialized"}});
    return true;
  }

  // The answer to one request; none (with `why`) when the server refused or stopped.
  std::optional<json> ask(const char* method, const json& params, std::string& why) {
    int id = next_id_++;
    if (!child_.send({{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", params}})) {
      why = "The server stopped before it answered.";
      return std::nullopt;
    }
    auto answer = child_.answer(id, deadline_, why);
    if (!answer) return std::nullopt;
    if (auto e = mcp_refusal(*answer); !e.empty()) {
      why = e;
      return std::nullopt;
    }
    return answer;
  }

 private:
  Child child_;
  Clock::time_point deadline_;
  int next_id_ = 1;
};

}  // namespace

StdioTools read_stdio_tools(const std::vector<std::string>& argv, const StdioEnv& env, unsigned timeout_ms) {
  StdioTools out;
  Session session(timeout_ms, kMaxListOutput, "The server stopped before it listed its tools.");
  if (!session.open(argv, env, out.detail, out.protocol_version)) return out;
  std::string cursor;
  // Stops at the last page, at a cursor that repeats or after twenty pages, and in each case the
  // tools so far count as a full success.
  for (int page = 0; page < kMcpMaxToolPages; ++page) {
    json params = json::object();
    if (!cursor.empty()) params["cursor"] = cursor;
    auto list = session.ask("tools/list", params, out.detail);
    if (!list) return out;
    std::string next = mcp_take_tools_page(*list, out.tools);
    if (next.empty() || next == cursor) break;
    cursor = next;
  }
  out.ok = true;
  return out;
}

McpCalled call_stdio_tool(const std::vector<std::string>& argv, const StdioEnv& env, const std::string& tool, const json& arguments,
                          unsigned timeout_ms) {
  McpCalled out;
  std::string version;
  Session session(timeout_ms, kMaxCallOutput, "The server stopped before it answered.");
  if (!session.open(argv, env, out.detail, version)) return out;
  auto answer = session.ask("tools/call", {{"name", tool}, {"arguments", arguments.is_object() ? arguments : json::object()}}, out.detail);
  if (!answer) return out;
  out.ok = true;
  // ask has already turned away an answer without an object here, so the field exists.
  out.result = (*answer)["result"];
  return out;
}

// Quotes as a POSIX shell would read it, so different argument lists give different lines: the
// single argument "a b" becomes 'a b', the two arguments a and b stay a b, and it's becomes
// 'it'\''s'. An empty argument becomes a bare pair of quotes, so it still shows.
std::string command_line_of(const std::vector<std::string>& argv) {
  std::string out;
  for (const auto& a : argv) {
    if (!out.empty()) out += ' ';
    bool plain = !a.empty() && a.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_./:=@%+-,") ==
                                   std::string::npos;
    if (plain) {
      out += a;
      continue;
    }
    out += '\'';
    for (char c : a) {
      if (c == '\'') out += "'\\''";
      else out += c;
    }
    out += '\'';
  }
  return out;
}

}  // namespace korvi_api::handlers
