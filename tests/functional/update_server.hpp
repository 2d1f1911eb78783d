#pragma once
// A loopback HTTP/1.1 server standing in for the update endpoint and the package host. Each
// request gets the handler's reply and the connection is closed.
#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace korvi::testing {

struct Reply {
  int status = 200;
  std::string content_type = "application/json";
  std::string body;
  // Announce the whole body but send only this many bytes, then hang up.
  std::optional<size_t> cut_at;
};

class UpdateServer {
 public:
  using Handler = std::function<Reply(const std::string& target)>;
  // Port 0 takes any free port. Throws when the port cannot be bound.
  UpdateServer(unsigned port, Handler handler);
  ~UpdateServer();
  UpdateServer(const UpdateServer&) = delete;
  UpdateServer& operator=(const UpdateServer&) = delete;

  unsigned port() const { return port_; }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
  // Request targets (path and query) in the order they arrived.
  std::vector<std::string> requests() const;

 private:
  void serve();
  void answer(int fd);

  Handler handler_;
  int listen_fd_ = -1;
  int stop_pipe_[2] = {-1, -1};
  unsigned port_ = 0;
  mutable std::mutex mu_;
  std::vector<std::string> requests_;
  std::thread thread_;
};

}  // namespace korvi::testing
