/*
 * Opens IPv4 sockets to the loopback address, writes whole buffers and collects replies within a
 * time bound. The caller owns the descriptor until read_bounded closes it; send_all leaves it open
 * even on failure. read_bounded checks its deadline only between receives, so a silent peer is
 * bounded only by the guard set at connect.
 */
#include "loopback.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

namespace korvi_test {

int loopback_connect(unsigned port, int guard_seconds) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    throw std::runtime_error("connect failed");
  }
  if (guard_seconds > 0) {
    timeval guard{guard_seconds, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &guard, sizeof guard);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &guard, sizeof guard);
  }
  return fd;
}

bool send_all(int fd, const std::string& bytes) {
  for (size_t off = 0; off < bytes.size();) {
    // MSG_NOSIGNAL makes a closed peer an error return and not a SIGPIPE, which would end the test
    // process.
    ssize_t n = ::send(fd, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL);
    if (n <= 0) return false;
    off += static_cast<size_t>(n);
  }
  return true;
}

std::string read_bounded(int fd, int most_seconds) {
  const auto stop = std::chrono::steady_clock::now() + std::chrono::seconds(most_seconds);
  std::string out;
  char buf[65536];
  while (std::chrono::steady_clock::now() < stop) {
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return out;
}

}  // namespace korvi_test
