#include "backend_call.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace korvi::glow {

using clock = std::chrono::steady_clock;

bool parse_raw_reply(const std::string& bytes, RawReply& out) {
  if (bytes.rfind("HTTP/1.", 0) != 0 || bytes.size() < 12) return false;
  auto sp = bytes.find(' ');
  if (sp == std::string::npos || sp + 4 > bytes.size()) return false;
  int status = 0;
  for (size_t i = sp + 1; i < sp + 4; ++i) {
    if (bytes[i] < '0' || bytes[i] > '9') return false;
    status = status * 10 + (bytes[i] - '0');
  }
  auto head_end = bytes.find("\r\n\r\n");
  out.status = status;
  out.body = head_end == std::string::npos ? std::string() : bytes.substr(head_end + 4);
  return true;
}

fw::result<RawReply> backend_call(const std::string& method, const std::string& path, const std::string& shell_token,
                                  std::chrono::milliseconds budget, size_t max_bytes, unsigned port) {
  const auto deadline = clock::now() + budget;
  auto left_ms = [&] {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count();
    return int(ms > 0 ? ms : 0);
  };
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return fw::error{std::strerror(errno)};
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(uint16_t(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 && errno != EINPROGRESS)
    return fw::error{std::strerror(errno)};
  pollfd pfd{fd, POLLOUT, 0};
  if (::poll(&pfd, 1, left_ms()) <= 0) return fw::error{"connect timed out"};
  int soerr = 0;
  socklen_t len = sizeof soerr;
  getsockopt(fd, SOL_SOCKET, SO_ERROR, &soerr, &len);
  if (soerr) return fw::error{std::strerror(soerr)};

  const std::string req = method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                          "\r\nX-Korvi-Shell: " + shell_token +
                          "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
  size_t sent = 0;
  while (sent < req.size()) {
    pfd = {fd, POLLOUT, 0};
    if (::poll(&pfd, 1, left_ms()) <= 0) return fw::error{"send timed out"};
    ssize_t n = ::send(fd, req.data() + sent, req.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (n < 0) return fw::error{std::strerror(errno)};
    sent += size_t(n);
  }
  std::string in;
  char buf[4096];
  for (;;) {
    int ms = left_ms();
    if (ms == 0) return fw::error{"reply timed out"};
    pfd = {fd, POLLIN, 0};
    int pr = ::poll(&pfd, 1, ms);
    if (pr == 0) return fw::error{"reply timed out"};
    if (pr < 0 && errno == EINTR) continue;
    if (pr < 0) return fw::error{std::strerror(errno)};
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (n < 0) return fw::error{std::strerror(errno)};
    if (n == 0) break;
    in.append(buf, size_t(n));
    if (in.size() > max_bytes) return fw::error{"reply too large"};
  }
  RawReply r;
  if (!parse_raw_reply(in, r)) return fw::error{"not an HTTP reply"};
  return r;
}

void flush_usage(const std::string& shell_token) {
  (void)backend_call("POST", "/v1/usage/flush", shell_token);
}

}  // namespace korvi::glow
