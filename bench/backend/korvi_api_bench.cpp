// Measures the stand-in backend in-process on a free port:
//  - server-sent events per second delivered to one client, checking that none is lost;
//  - requests per second for a small JSON read (GET /v1/ui-state) on keep-alive connections.
// Usage: korvi_api_bench [events=200000] [requests=20000] [connections=4]
#include <arpa/inet.h>
#include <glib.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "background.hpp"

using json = nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {

int connect_to(unsigned port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) throw std::runtime_error("connect failed");
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return fd;
}

void send_all(int fd, const std::string& s) {
  size_t off = 0;
  while (off < s.size()) {
    ssize_t n = ::send(fd, s.data() + off, s.size() - off, MSG_NOSIGNAL);
    if (n <= 0) throw std::runtime_error("send failed");
    off += static_cast<size_t>(n);
  }
}

std::string http(const std::string& method, const std::string& path, const std::string& token, const std::string& body,
                 bool keep_alive) {
  std::string r = method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  if (!token.empty()) r += "Authorization: Bearer " + token + "\r\n";
  if (!keep_alive) r += "Connection: close\r\n";
  if (!body.empty()) r += "Content-Type: application/json\r\n";
  return r + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// One whole exchange on a fresh connection; returns the body (not chunked).
std::string call(unsigned port, const std::string& method, const std::string& path, const std::string& token,
                 const std::string& body) {
  int fd = connect_to(port);
  send_all(fd, http(method, path, token, body, false));
  std::string raw;
  char buf[65536];
  ssize_t n;
  while ((n = ::recv(fd, buf, sizeof buf, 0)) > 0) raw.append(buf, static_cast<size_t>(n));
  ::close(fd);
  return raw.substr(raw.find("\r\n\r\n") + 4);
}

// Reads a chunked event stream, de-chunking and splitting frames as it goes.
struct StreamCount {
  long deltas = 0;
  bool in_order = true;
  bool done = false;
};

StreamCount read_events(int fd) {
  StreamCount out;
  std::string raw, body;
  bool head = false;
  size_t pos = 0;
  char buf[1 << 16];
  for (;;) {
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    raw.append(buf, static_cast<size_t>(n));
    if (!head) {
      size_t e = raw.find("\r\n\r\n");
      if (e == std::string::npos) continue;
      head = true;
      pos = e + 4;
    }
    // De-chunk whatever is complete.
    bool last = false;
    for (;;) {
      size_t e = raw.find("\r\n", pos);
      if (e == std::string::npos) break;
      size_t len = std::stoul(raw.substr(pos, e - pos), nullptr, 16);
      if (raw.size() < e + 2 + len + 2) break;
      body.append(raw, e + 2, len);
      pos = e + 2 + len + 2;
      if (len == 0) {
        last = true;
        break;
      }
    }
    size_t start = 0, end;
    while ((end = body.find("\n\n", start)) != std::string::npos) {
      json ev = json::parse(body.begin() + static_cast<long>(start) + 6, body.begin() + static_cast<long>(end));
      start = end + 2;
      if (ev["type"] == "delta") {
        if (ev["text"] != std::to_string(out.deltas) + " ") out.in_order = false;
        ++out.deltas;
      } else if (ev["type"] == "done") {
        out.done = true;
      }
    }
    body.erase(0, start);
    if (last) break;
  }
  return out;
}

// Sequential keep-alive reads on one connection; returns how many succeeded.
long read_loop(unsigned port, const std::string& token, long count) {
  int fd = connect_to(port);
  std::string req = http("GET", "/v1/ui-state", token, "", true);
  std::string raw;
  char buf[65536];
  long ok = 0;
  for (long i = 0; i < count; ++i) {
    send_all(fd, req);
    for (;;) {
      size_t e = raw.find("\r\n\r\n");
      if (e != std::string::npos) {
        size_t cl = raw.find("Content-Length: ");
        size_t len = std::stoul(raw.substr(cl + 16));
        if (raw.size() >= e + 4 + len) {
          ok += raw.compare(0, 12, "HTTP/1.1 200") == 0;
          raw.erase(0, e + 4 + len);
          break;
        }
      }
      ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n <= 0) {
        ::close(fd);
        return ok;
      }
      raw.append(buf, static_cast<size_t>(n));
    }
  }
  ::close(fd);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  long events = argc > 1 ? std::atol(argv[1]) : 200000;
  long requests = argc > 2 ? std::atol(argv[2]) : 20000;
  int connections = argc > 3 ? std::atoi(argv[3]) : 4;

  char* dir = g_dir_make_tmp("korvi-api-bench-XXXXXX", nullptr);
  korvi_api::Options opts;
  opts.data_dir = dir;
  opts.port = 0;
  opts.test_control = true;
  {
    korvi_api::BackgroundServer server(opts);
    unsigned port = server.port();
    std::string token = json::parse(call(port, "POST", "/__control/seed", "", "{}"))["token"];
    std::string conv = json::parse(call(port, "GET", "/v1/context", token, ""))["conversation"]["id"];
    call(port, "POST", "/__control/chat-scenarios", "", json{{"name", "burst"}, {"count", events}}.dump());

    int fd = connect_to(port);
    auto t0 = Clock::now();
    send_all(fd, http("POST", "/v1/chat/stream", token,
                      json{{"conversation_id", conv}, {"message", "benchmark"}}.dump(), false));
    StreamCount got = read_events(fd);
    double secs = std::chrono::duration<double>(Clock::now() - t0).count();
    ::close(fd);
    std::printf("events: %ld of %ld delivered%s%s in %.3f s: %.0f events/s\n", got.deltas, events,
                got.in_order ? ", in order" : ", OUT OF ORDER", got.done ? ", done received" : ", NO done", secs,
                got.deltas / secs);

    auto t1 = Clock::now();
    std::vector<std::thread> threads;
    std::vector<long> ok(static_cast<size_t>(connections));
    for (int c = 0; c < connections; ++c)
      threads.emplace_back([&, c] { ok[static_cast<size_t>(c)] = read_loop(port, token, requests / connections); });
    for (auto& t : threads) t.join();
    double rsecs = std::chrono::duration<double>(Clock::now() - t1).count();
    long total = 0;
    for (long n : ok) total += n;
    std::printf("requests: %ld GET /v1/ui-state on %d keep-alive connections in %.3f s: %.0f requests/s\n", total,
                connections, rsecs, total / rsecs);
  }
  std::filesystem::remove_all(dir);
  g_free(dir);
  return 0;
}
