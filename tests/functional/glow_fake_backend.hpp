#pragma once
// A scripted stand-in for the backend's glow calls on a loopback port: each GET of the glow state
// takes the next scripted reply (then the standing one); every request is recorded. Replies can
// be sent and closed, held open without ever closing, trickled a byte at a time, held (trickling)
// until a Stop has been answered, or started slowly.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace korvi::test {

struct FakeReply {
  enum Mode {
    send_and_close,
    hold_open,
    trickle,
    close_at_once,
    // A byte every 100 ms (so no read of the caller waits long) until a stop request has been
    // answered, then the rest at once.
    until_stop,
    // The first kSlowBytes a byte every 100 ms, then the rest: a backend slow to answer.
    slow_start,
  };
  static constexpr size_t kSlowBytes = 4;
  std::string bytes;
  Mode mode = send_and_close;
};

inline std::string http(const std::string& status_line, const std::string& body) {
  return status_line + "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n\r\n" + body;
}
inline FakeReply ok_body(const std::string& body) { return {http("HTTP/1.1 200 OK", body)}; }
inline FakeReply active_running() { return ok_body(R"({"active":true,"state":"running","task_id":null})"); }
inline FakeReply inactive() { return ok_body(R"({"active":false})"); }

class FakeBackend {
 public:
  struct Request {
    std::string line;  // "GET /v1/computer/glow HTTP/1.1"
    std::string head;  // the whole head, CR LF separated
  };

  FakeBackend() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd_, 16);
    socklen_t len = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    accepter_ = std::thread([this] { accept_loop(); });
  }
  ~FakeBackend() { stop(); }

  unsigned port() const { return port_; }

  // Stops listening and closes every held connection; the port is free afterwards.
  void stop() {
    if (stopping_.exchange(true)) return;
    {
      std::lock_guard lk(mu_);
      stop_cv_.notify_all();
    }
    ::shutdown(fd_, SHUT_RDWR);
    if (accepter_.joinable()) accepter_.join();
    ::close(fd_);
    for (auto& t : workers_) t.join();
  }

  // The replies for the next glow polls, then `standing` for every later one.
  void script(std::vector<FakeReply> next, FakeReply standing) {
    std::lock_guard lk(mu_);
    queue_.assign(next.begin(), next.end());
    standing_ = std::move(standing);
    scripted_served_ = 0;
    standing_served_ = 0;
  }
  // The reply to POST /v1/computer/glow/stop and what the glow polls answer after it.
  void on_stop(FakeReply reply, FakeReply standing_after) {
    std::lock_guard lk(mu_);
    stop_reply_ = std::move(reply);
    after_stop_ = std::move(standing_after);
  }

  size_t standing_served() {
    std::lock_guard lk(mu_);
    return standing_served_;
  }
  bool script_done() {
    std::lock_guard lk(mu_);
    return queue_.empty();
  }
  std::vector<Request> requests() {
    std::lock_guard lk(mu_);
    return log_;
  }
  // Glow polls held by until_stop that are still waiting for a Stop.
  size_t holding() {
    std::lock_guard lk(mu_);
    return holding_;
  }
  // Stop requests answered so far; each resets standing_served() to count the polls after it.
  size_t stops_answered() {
    std::lock_guard lk(mu_);
    return stops_answered_;
  }
  // Held replies sent after a Stop was answered, to a caller still waiting for them.
  size_t held_delivered() {
    std::lock_guard lk(mu_);
    return held_delivered_;
  }
  size_t count(const std::string& line_prefix) {
    std::lock_guard lk(mu_);
    size_t n = 0;
    for (const auto& r : log_) n += r.line.rfind(line_prefix, 0) == 0;
    return n;
  }

 private:
  void accept_loop() {
    for (;;) {
      int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) {
        if (stopping_) return;
        continue;
      }
      serve(c);
    }
  }

  static std::string read_head(int c) {
    std::string in;
    char buf[1024];
    while (in.find("\r\n\r\n") == std::string::npos && in.size() < 16384) {
      pollfd p{c, POLLIN, 0};
      if (::poll(&p, 1, 2000) <= 0) break;
      ssize_t n = ::recv(c, buf, sizeof buf, 0);
      if (n <= 0) break;
      in.append(buf, size_t(n));
    }
    return in;
  }

  FakeReply choose(const std::string& line) {
    std::lock_guard lk(mu_);
    if (line.rfind("GET /v1/computer/glow ", 0) == 0) {
      if (!queue_.empty()) {
        FakeReply r = queue_.front();
        queue_.pop_front();
        ++scripted_served_;
        return r;
      }
      ++standing_served_;
      return standing_;
    }
    if (line.rfind("POST /v1/computer/glow/stop ", 0) == 0) return stop_reply_;
    return ok_body("{}");
  }

  // The backend has ended the run: the polls answer what the test set for after a Stop.
  void stop_answered() {
    std::lock_guard lk(mu_);
    queue_.clear();
    standing_ = after_stop_;
    standing_served_ = 0;
    ++stops_answered_;
    stop_cv_.notify_all();
  }

  static bool peer_gone(int c) {
    pollfd p{c, POLLRDHUP, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR));
  }

  void serve(int c) {
    const std::string head = read_head(c);
    const std::string line = head.substr(0, head.find("\r\n"));
    {
      std::lock_guard lk(mu_);
      log_.push_back({line, head});
    }
    const bool is_stop = line.rfind("POST /v1/computer/glow/stop ", 0) == 0;
    FakeReply r = choose(line);
    switch (r.mode) {
      case FakeReply::close_at_once:
        ::close(c);
        if (is_stop) stop_answered();
        return;
      case FakeReply::send_and_close:
        (void)::send(c, r.bytes.data(), r.bytes.size(), MSG_NOSIGNAL);
        ::close(c);
        if (is_stop) stop_answered();
        return;
      case FakeReply::slow_start:
        workers_.emplace_back([this, c, r, is_stop] {
          const size_t slow = std::min(r.bytes.size(), FakeReply::kSlowBytes);
          for (size_t i = 0; i < slow && !stopping_; ++i) {
            (void)::send(c, r.bytes.data() + i, 1, MSG_NOSIGNAL);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
          }
          (void)::send(c, r.bytes.data() + slow, r.bytes.size() - slow, MSG_NOSIGNAL);
          ::close(c);
          if (is_stop) stop_answered();
        });
        return;
      case FakeReply::until_stop:
        workers_.emplace_back([this, c, r] {
          std::unique_lock lk(mu_);
          const size_t stops = stops_answered_;
          ++holding_;
          size_t i = 0;
          // Paced by the clock, released by the Stop.
          while (!stopping_ && stops_answered_ == stops && i + 1 < r.bytes.size()) {
            lk.unlock();
            (void)::send(c, r.bytes.data() + i++, 1, MSG_NOSIGNAL);
            lk.lock();
            stop_cv_.wait_for(lk, std::chrono::milliseconds(100),
                              [&] { return stopping_ || stops_answered_ != stops; });
          }
          const bool delivered = stops_answered_ != stops && !peer_gone(c);
          lk.unlock();
          (void)::send(c, r.bytes.data() + i, r.bytes.size() - i, MSG_NOSIGNAL);
          ::close(c);
          lk.lock();
          held_delivered_ += delivered;
          --holding_;
        });
        return;
      case FakeReply::hold_open:
      case FakeReply::trickle:
        workers_.emplace_back([this, c, r] {
          if (r.mode == FakeReply::hold_open) (void)::send(c, r.bytes.data(), r.bytes.size(), MSG_NOSIGNAL);
          // A trickling peer sends one byte every 100 ms, for as long as the test runs.
          for (size_t i = 0; !stopping_; ++i) {
            if (r.mode == FakeReply::trickle && i < r.bytes.size())
              (void)::send(c, r.bytes.data() + i, 1, MSG_NOSIGNAL);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
          }
          ::close(c);
        });
        return;
    }
  }

  int fd_ = -1;
  unsigned port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread accepter_;
  std::vector<std::thread> workers_;  // touched by the accept thread only, joined after it
  std::mutex mu_;
  std::deque<FakeReply> queue_;
  FakeReply standing_ = inactive();
  FakeReply stop_reply_ = ok_body(R"({"stopped":true})");
  FakeReply after_stop_ = inactive();
  size_t scripted_served_ = 0, standing_served_ = 0;
  std::condition_variable stop_cv_;
  size_t stops_answered_ = 0, holding_ = 0, held_delivered_ = 0;
  std::vector<Request> log_;
};

// One raw request with a body, as a test client (the glow's own client sends none).
inline std::string raw_request(unsigned port, const std::string& method, const std::string& path,
                               const std::string& body = "", const std::string& extra_headers = "") {
  int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(uint16_t(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string out;
  if (::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
    std::string req = method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                      "\r\nConnection: close\r\n" + extra_headers +
                      (body.empty() ? "" : "Content-Type: application/json\r\n") +
                      "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    (void)::send(s, req.data(), req.size(), MSG_NOSIGNAL);
    char buf[4096];
    for (;;) {
      pollfd p{s, POLLIN, 0};
      if (::poll(&p, 1, 5000) <= 0) break;
      ssize_t n = ::recv(s, buf, sizeof buf, 0);
      if (n <= 0) break;
      out.append(buf, size_t(n));
    }
  }
  ::close(s);
  return out;
}

}  // namespace korvi::test
