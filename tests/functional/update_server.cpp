/*
 * Serves canned HTTP replies on the loopback interface from one background thread, handling one
 * connection at a time. The constructor binds, listens and then starts the thread, which waits on
 * both the listening socket and a stop pipe. Each readable request has its target recorded under
 * the mutex and is then passed to the handler, whose reply is sent before the connection closes.
 */
#include "update_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace korvi::testing {

namespace {

const char* reason(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 204:
      return "No Content";
    case 404:
      return "Not Found";
    default:
      return "Internal Server Error";
  }
}

// Repeats because send may accept only part of the data. MSG_NOSIGNAL turns a client that hung up
// into an error return instead of a SIGPIPE that would end the test process.
void send_all(int fd, const char* p, size_t n) {
  while (n > 0) {
    ssize_t w = ::send(fd, p, n, MSG_NOSIGNAL);
    if (w <= 0) return;
    p += w;
    n -= size_t(w);
  }
}

}  // namespace

UpdateServer::UpdateServer(unsigned port, Handler handler) : handler_(std::move(handler)) {
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int one = 1;
  ::setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(uint16_t(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listen_fd_, 16) != 0) {
    ::close(listen_fd_);
    throw std::runtime_error("update server cannot listen on port " + std::to_string(port) + ": " +
                             std::strerror(errno));
  }
  // With port 0 the kernel picks the port, so the real number is read back for port() and base().
  socklen_t len = sizeof addr;
  ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  if (::pipe2(stop_pipe_, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  // Started last, because serve() uses the socket and the pipe at once.
  thread_ = std::thread([this] { serve(); });
}

UpdateServer::~UpdateServer() {
  (void)!::write(stop_pipe_[1], "x", 1);
  // Joined before the descriptors are closed, since the thread still polls them. A reply in
  // progress is finished first.
  thread_.join();
  ::close(stop_pipe_[0]);
  ::close(stop_pipe_[1]);
  ::close(listen_fd_);
}

std::vector<std::string> UpdateServer::requests() const {
  std::lock_guard lk(mu_);
  return requests_;
}

void UpdateServer::serve() {
  for (;;) {
    pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) continue;
    // Checked before accepting, so a stop request wins over connections still waiting.
    if (fds[1].revents) return;
    int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    answer(fd);
    ::close(fd);
  }
}

void UpdateServer::answer(int fd) {
  std::string req;
  char buf[4096];
  while (req.find("\r\n\r\n") == std::string::npos && req.size() < 65536) {
    pollfd p{fd, POLLIN, 0};
    // The five seconds apply to each wait for data, so a silent client cannot hold up the only
    // thread for good.
    if (::poll(&p, 1, 5000) <= 0) return;
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return;
    req.append(buf, size_t(n));
  }
  // "GET <target> HTTP/1.1"
  size_t sp1 = req.find(' '), sp2 = req.find(' ', sp1 + 1);
  // For "GET /a?b=1 HTTP/1.1" the spaces are at 3 and 10, which gives "/a?b=1".
  if (sp1 == std::string::npos || sp2 == std::string::npos) return;
  const std::string target = req.substr(sp1 + 1, sp2 - sp1 - 1);
  {
    // Recorded before the reply is sent, so a client that has its answer finds its request listed.
    // The lock ends before the handler runs, which may therefore call requests().
    std::lock_guard lk(mu_);
    requests_.push_back(target);
  }
  Reply r = handler_(target);
  std::string head = "HTTP/1.1 " + std::to_string(r.status) + " " + reason(r.status) + "\r\n";
  if (r.status != 204) {
    head += "Content-Type: " + r.content_type + "\r\n";
    head += "Content-Length: " + std::to_string(r.body.size()) + "\r\n";
  }
  head += "Connection: close\r\n\r\n";
  send_all(fd, head.data(), head.size());
  if (r.status == 204) return;
  // The header announced the full body, so with 1000 bytes and cut_at 100 the client gets 100 and
  // then a closed connection.
  send_all(fd, r.body.data(), r.cut_at ? std::min(*r.cut_at, r.body.size()) : r.body.size());
}

}  // namespace korvi::testing
