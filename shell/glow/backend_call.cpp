/*
 * Makes one blocking HTTP request to the loopback backend and returns the body of a 200 reply. The
 * request is built as text, sent over a non-blocking socket and answered by reading until the peer
 * closes; only then is the whole reply checked and split. One deadline, fixed at the start, caps
 * every wait, and each failure gives the same empty result.
 */
#include "backend_call.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace korvi::glow {

using clock = std::chrono::steady_clock;

unsigned api_port() {
  static const unsigned port = [] {
    const char* v = std::getenv("KORVI_API_PORT");
    if (!v || !*v) return 8000u;
    unsigned long n = 0;
    for (const char* c = v; *c; ++c) {
      if (*c < '0' || *c > '9') return 8000u;
      n = n * 10 + unsigned(*c - '0');
      // Checking after each digit keeps a long string of digits from overflowing; 65536 already
      // falls back to 8000.
      if (n > 65535) return 8000u;
    }
    return n == 0 ? 8000u : unsigned(n);
  }();
  return port;
}

// The arguments go in unescaped, so they must hold no line breaks. "Connection: close" matters
// because the reader takes the peer's close as the end of the reply.
std::string request_text(std::string_view method, std::string_view path, std::string_view shell_token, unsigned port) {
  std::string out;
  out.append(method).append(" ").append(path).append(" HTTP/1.1\r\n");
  out.append("Host: 127.0.0.1:").append(std::to_string(port)).append("\r\n");
  out.append("X-Korvi-Shell: ").append(shell_token).append("\r\n");
  out.append("Content-Length: 0\r\nConnection: close\r\n\r\n");
  return out;
}

bool valid_utf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t len;
    unsigned cp;
    // C0 and C1 could only begin overlong forms, and F5 upwards would exceed U+10FFFF. For E2 82
    // AC, cp goes from 0x2 to 0x82 to 0x20AC.
    if (c >= 0xC2 && c <= 0xDF)
      len = 2, cp = c & 0x1F;
    else if (c >= 0xE0 && c <= 0xEF)
      len = 3, cp = c & 0x0F;
    else if (c >= 0xF0 && c <= 0xF4)
      len = 4, cp = c & 0x07;
    else
      return false;
    if (i + len > s.size()) return false;
    for (size_t k = 1; k < len; ++k) {
      const auto cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Overlong forms, UTF-16 surrogates and values past U+10FFFF are not UTF-8.
    if ((len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
      return false;
    i += len;
  }
  return true;
}

std::optional<std::string> body_of_ok_reply(std::string_view reply) {
  if (!valid_utf8(reply)) return std::nullopt;
  const size_t blank = reply.find("\r\n\r\n");
  // The status prefix is 12 characters long and must lie wholly before the blank line. An empty
  // body still counts as an answer.
  if (blank == std::string_view::npos || blank < 12) return std::nullopt;
  if (reply.substr(0, 12) != "HTTP/1.1 200") return std::nullopt;
  return std::string(reply.substr(blank + 4));
}

namespace {

struct Socket {
  int fd;
  ~Socket() {
    if (fd >= 0) ::close(fd);
  }
};

// Waits for `events` on fd for at most `wait`; false on time-out or error.
bool wait_for(int fd, short events, std::chrono::milliseconds wait) {
  for (;;) {
    pollfd p{fd, events, 0};
    // A negative timeout would make poll wait forever, hence the floor of zero. An error or
    // hang-up also gives a positive result, so callers learn of it from their next socket call.
    const int r = ::poll(&p, 1, int(std::max<long long>(0, wait.count())));
    if (r < 0 && errno == EINTR) continue;
    return r > 0;
  }
}

}  // namespace

std::optional<std::string> ask(std::string_view method, std::string_view path, std::string_view shell_token,
                               const CallLimits& limits, unsigned port) {
  using std::chrono::milliseconds;
  const auto deadline = clock::now() + limits.total;
  // Trims a step to the time left: with 1000 ms in total and 700 ms gone, a 500 ms read wait
  // becomes 300 ms.
  auto bounded = [&](milliseconds step) {
    auto left = std::chrono::duration_cast<milliseconds>(deadline - clock::now());
    return std::max(milliseconds(0), std::min(step, left));
  };

  Socket s{::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0)};
  if (s.fd < 0) return std::nullopt;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(uint16_t(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(s.fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    if (errno != EINPROGRESS) return std::nullopt;
    if (!wait_for(s.fd, POLLOUT, bounded(limits.connect))) return std::nullopt;
    // A failed connection also makes the socket writable; only SO_ERROR tells the two apart.
    int soerr = 0;
    socklen_t len = sizeof soerr;
    if (::getsockopt(s.fd, SOL_SOCKET, SO_ERROR, &soerr, &len) != 0 || soerr != 0) return std::nullopt;
  }

  const std::string req = request_text(method, path, shell_token, port);
  size_t sent = 0;
  while (sent < req.size()) {
    // MSG_NOSIGNAL turns a peer that has closed into an error return instead of a SIGPIPE that
    // could end the process.
    ssize_t n = ::send(s.fd, req.data() + sent, req.size() - sent, MSG_NOSIGNAL);
    if (n > 0) {
      sent += size_t(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN && wait_for(s.fd, POLLOUT, bounded(limits.total))) continue;
    return std::nullopt;
  }

  std::string in;
  char buf[4096];
  for (;;) {
    // The deadline is tested on its own because a zero wait still succeeds when data is ready, so
    // a steady trickle would otherwise keep the loop going.
    if (clock::now() >= deadline || !wait_for(s.fd, POLLIN, bounded(limits.read))) return std::nullopt;
    ssize_t n = ::recv(s.fd, buf, sizeof buf, 0);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    in.append(buf, size_t(n));
    if (in.size() > limits.max_bytes) return std::nullopt;
  }
  return body_of_ok_reply(in);
}

void flush_usage(const std::string& shell_token) { (void)ask("POST", "/v1/usage/flush", shell_token); }

}  // namespace korvi::glow
