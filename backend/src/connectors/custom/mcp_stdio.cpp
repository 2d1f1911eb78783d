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

// A server that talks more than this before listing its tools is not one Korvi keeps reading.
constexpr size_t kMaxOutput = 1 << 20;
constexpr int kMaxPages = 20;

using Clock = std::chrono::steady_clock;

class Child {
 public:
  ~Child() { stop(); }

  bool start(const std::vector<std::string>& argv, const std::vector<std::pair<std::string, std::string>>& env, std::string& why) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    gchar** envp = g_get_environ();
    // The shell's token and the backend's own settings are not the third-party program's business.
    std::vector<std::string> own;
    for (gchar** e = envp; *e; ++e) {
      const char* eq = std::strchr(*e, '=');
      if (eq && (g_str_has_prefix(*e, "KORVI_") || g_str_has_prefix(*e, "BRENN_"))) own.emplace_back(*e, eq - *e);
    }
    for (const auto& name : own) envp = g_environ_unsetenv(envp, name.c_str());
    for (const auto& [k, v] : env) envp = g_environ_setenv(envp, k.c_str(), v.c_str(), TRUE);
    GError* err = nullptr;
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
      auto nl = buffer_.find('\n');
      while (nl != std::string::npos) {
        std::string line = buffer_.substr(0, nl);
        buffer_.erase(0, nl + 1);
        // An answer is copied and printed level by level; one nested past reason is no answer.
        json msg = nested_too_deeply(line) ? json() : json::parse(line, nullptr, false);
        if (msg.is_object() && msg.contains("id") && msg["id"] == id) return msg;
        nl = buffer_.find('\n');
      }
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
        why = "The server stopped before it listed its tools.";
        return std::nullopt;
      }
      read_ += static_cast<size_t>(n);
      if (read_ > kMaxOutput) {
        why = "The server sent far more than a tool list; Korvi stopped it.";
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
};

std::string error_text(const json& msg) {
  if (msg.contains("error") && msg["error"].is_object())
    return "The server refused: " + msg["error"].value("message", std::string("no reason given")) + ".";
  return "";
}

}  // namespace

StdioTools read_stdio_tools(const std::vector<std::string>& argv, const std::vector<std::pair<std::string, std::string>>& env,
                            unsigned timeout_ms) {
  // A server that exits early must not end this process through a write to its closed pipe.
  sigset_t pipe_set;
  sigemptyset(&pipe_set);
  sigaddset(&pipe_set, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_set, nullptr);

  StdioTools out;
  if (argv.empty()) {
    out.detail = "There is no command to run.";
    return out;
  }
  Child child;
  if (!child.start(argv, env, out.detail)) return out;
  auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  json init = {{"jsonrpc", "2.0"},
               {"id", 1},
               {"method", "initialize"},
               {"params",
                {{"protocolVersion", "2025-06-18"}, {"capabilities", json::object()}, {"clientInfo", {{"name", "Korvi"}, {"version", "1"}}}}}};
  if (!child.send(init)) {
    out.detail = "The server stopped before it answered.";
    return out;
  }
  auto hello = child.answer(1, deadline, out.detail);
  if (!hello) return out;
  if (auto e = error_text(*hello); !e.empty()) {
    out.detail = e;
    return out;
  }
  out.protocol_version = hello->value("/result/protocolVersion"_json_pointer, std::string());
  child.send({{"jsonrpc", "2.0"}, {"method", "notifications/initialized"}});
  json cursor = nullptr;
  for (int page = 0; page < kMaxPages; ++page) {
    json params = json::object();
    if (cursor.is_string()) params["cursor"] = cursor;
    int id = 2 + page;
    if (!child.send({{"jsonrpc", "2.0"}, {"id", id}, {"method", "tools/list"}, {"params", params}})) {
      out.detail = "The server stopped before it listed its tools.";
      return out;
    }
    auto list = child.answer(id, deadline, out.detail);
    if (!list) return out;
    if (auto e = error_text(*list); !e.empty()) {
      out.detail = e;
      return out;
    }
    json tools = list->value("/result/tools"_json_pointer, json::array());
    if (!tools.is_array()) tools = json::array();
    for (auto& t : tools)
      if (t.is_object() && t.contains("name") && t["name"].is_string()) out.tools.push_back(t);
    cursor = list->value("/result/nextCursor"_json_pointer, json(nullptr));
    if (!cursor.is_string() || cursor.get<std::string>().empty()) break;
  }
  out.ok = true;
  return out;
}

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
