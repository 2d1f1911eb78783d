// Measures the stand-in backend in-process on a free port:
//  - server-sent events per second delivered to one client, checking that none is lost;
//  - paced replies (one word event per tick, as a reply streams) on 1, 4, 16 and 32 streams at once:
//    how late each event arrives against its schedule, as percentiles;
//  - requests per second for a small JSON read (GET /v1/ui-state) on keep-alive connections, with
//    the latency percentiles of the requests and the resident memory after them.
//  - with "soak": replies streamed on many clients for minutes, with the resident memory at the
//    start and the end.
// Usage: korvi_api_bench [events=200000] [requests=100000] [connections=4]
//        korvi_api_bench soak [seconds=180] [clients=16]
#include <arpa/inet.h>
#include <glib.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "work/background.hpp"
#include "server/idle_close.hpp"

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

// Reads a chunked event stream until it ends, de-chunking and splitting frames as it goes; each
// frame's JSON text goes to `on_frame` with the time its bytes arrived.
template <typename OnFrame>
void read_frames(int fd, OnFrame on_frame) {
  std::string raw, body;
  bool head = false;
  size_t pos = 0;
  char buf[1 << 16];
  for (bool last = false; !last;) {
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    const auto now = Clock::now();
    raw.append(buf, static_cast<size_t>(n));
    if (!head) {
      size_t e = raw.find("\r\n\r\n");
      if (e == std::string::npos) continue;
      head = true;
      pos = e + 4;
    }
    // De-chunk whatever is complete.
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
      on_frame(std::string_view(body).substr(start + 6, end - start - 6), now);
      start = end + 2;
    }
    body.erase(0, start);
  }
}

struct StreamCount {
  long deltas = 0;
  bool in_order = true;
  bool done = false;
};

StreamCount read_events(int fd) {
  StreamCount out;
  read_frames(fd, [&](std::string_view frame, Clock::time_point) {
    json ev = json::parse(frame);
    if (ev["type"] == "delta") {
      if (ev["text"] != std::to_string(out.deltas) + " ") out.in_order = false;
      ++out.deltas;
    } else if (ev["type"] == "done") {
      out.done = true;
    }
  });
  return out;
}

// Arrival times of the word events of one reply stream, until the stream ends.
std::vector<Clock::time_point> read_paced(int fd) {
  std::vector<Clock::time_point> at;
  read_frames(fd, [&](std::string_view frame, Clock::time_point now) {
    if (frame.find("\"type\":\"delta\"") != std::string_view::npos) at.push_back(now);
  });
  return at;
}

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

long rss_kib() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  return 0;
}

// Sequential keep-alive reads on one connection; returns how many succeeded. Each request's time
// to its whole answer, in milliseconds, goes to `latency`.
long read_loop(unsigned port, const std::string& token, long count, std::vector<double>* latency = nullptr) {
  int fd = connect_to(port);
  std::string req = http("GET", "/v1/ui-state", token, "", true);
  std::string raw;
  char buf[65536];
  long ok = 0;
  for (long i = 0; i < count; ++i) {
    const auto sent = Clock::now();
    send_all(fd, req);
    for (;;) {
      size_t e = raw.find("\r\n\r\n");
      if (e != std::string::npos) {
        size_t cl = raw.find("Content-Length: ");
        size_t len = std::stoul(raw.substr(cl + 16));
        if (raw.size() >= e + 4 + len) {
          ok += raw.compare(0, 12, "HTTP/1.1 200") == 0;
          raw.erase(0, e + 4 + len);
          if (latency) latency->push_back(std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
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

// The soak run: `clients` threads stream one short reply after another, each on a fresh connection
// that is closed once the reply ended, for `seconds`; the resident memory is read after a warm-up
// and at the end. Memory held for closed connections shows as a rising figure.
int soak(unsigned port, const std::string& token, const std::string& conv, int seconds, int clients) {
  std::atomic<long> replies{0};
  std::atomic<bool> stop{false};
  auto stream_once = [&] {
    call(port, "POST", "/__control/chat-scenarios", "", json{{"name", "default"}, {"text", "one two three"}}.dump());
    int fd = connect_to(port);
    send_all(fd, http("POST", "/v1/chat/stream", token, json{{"conversation_id", conv}, {"message", "soak"}}.dump(),
                      false));
    if (read_events(fd).done) ++replies;
    ::close(fd);
  };
  for (int i = 0; i < 20; ++i) stream_once();
  const long rss_start = rss_kib();
  const long warm = replies;
  std::vector<std::thread> threads;
  for (int c = 0; c < clients; ++c)
    threads.emplace_back([&] {
      while (!stop) stream_once();
    });
  for (int s = 0; s < seconds; ++s) {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    if ((s + 1) % 30 != 0) continue;
    std::printf("soak: %3d s, %ld replies, resident %ld KiB, idle connections watched %zu\n", s + 1, replies - warm,
                rss_kib(), korvi_api::idle_watches());
    std::fflush(stdout);
  }
  stop = true;
  for (auto& t : threads) t.join();
  const long rss_end = rss_kib();
  std::printf("soak: %ld streamed replies on %d clients in %d s; resident memory %ld KiB at the start, %ld KiB at the "
              "end: %.2fx (server and this client), %.0f bytes more per reply\n",
              replies - warm, clients, seconds, rss_start, rss_end, double(rss_end) / double(rss_start),
              double(rss_end - rss_start) * 1024.0 / double(std::max(1L, replies - warm)));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "soak") {
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 180;
    const int clients = argc > 3 ? std::atoi(argv[3]) : 16;
    char* dir = g_dir_make_tmp("korvi-api-soak-XXXXXX", nullptr);
    korvi_api::Options opts;
    opts.data_dir = dir;
    opts.port = 0;
    opts.test_control = true;
    opts.step_ms = 40;
    int rc = 0;
    {
      korvi_api::BackgroundServer server(opts);
      std::string token = json::parse(call(server.port(), "POST", "/__control/seed", "", "{}"))["token"];
      std::string conv = json::parse(call(server.port(), "GET", "/v1/context", token, ""))["conversation"]["id"];
      rc = soak(server.port(), token, conv, seconds, clients);
    }
    std::filesystem::remove_all(dir);
    g_free(dir);
    return rc;
  }
  long events = argc > 1 ? std::atol(argv[1]) : 200000;
  long requests = argc > 2 ? std::atol(argv[2]) : 100000;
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

    // Paced replies: each stream's words leave one per tick; lateness is how long after its place in
    // that schedule (counted from the stream's first word) each word arrives.
    const double tick_ms = std::max(1u, opts.step_ms / 16);
    constexpr int kWords = 120;
    std::string text;
    for (int i = 0; i < kWords; ++i) text += "w" + std::to_string(i) + " ";
    for (int streams : {1, 4, 16, 32}) {
      for (int i = 0; i < streams; ++i)
        call(port, "POST", "/__control/chat-scenarios", "", json{{"name", "default"}, {"text", text}}.dump());
      std::vector<double> late;
      std::mutex mu;
      long words = 0;
      std::vector<std::thread> readers;
      for (int i = 0; i < streams; ++i)
        readers.emplace_back([&] {
          int fd = connect_to(port);
          send_all(fd, http("POST", "/v1/chat/stream", token,
                            json{{"conversation_id", conv}, {"message", "paced"}}.dump(), false));
          auto at = read_paced(fd);
          ::close(fd);
          std::lock_guard lk(mu);
          words += static_cast<long>(at.size());
          for (size_t k = 0; k < at.size(); ++k)
            late.push_back(std::chrono::duration<double, std::milli>(at[k] - at[0]).count() - tick_ms * double(k));
        });
      for (auto& t : readers) t.join();
      std::printf("paced replies: %2d streams, %ld of %d words, one per %.0f ms: lateness p50 %.1f ms, p90 %.1f ms, "
                  "p99 %.1f ms, max %.1f ms\n",
                  streams, words, streams * kWords, tick_ms, percentile(late, 0.5), percentile(late, 0.9),
                  percentile(late, 0.99), percentile(late, 1.0));
    }

    const long rss_before = rss_kib();
    auto t1 = Clock::now();
    std::vector<std::thread> threads;
    std::vector<long> ok(static_cast<size_t>(connections));
    std::vector<std::vector<double>> latency(static_cast<size_t>(connections));
    for (int c = 0; c < connections; ++c)
      threads.emplace_back([&, c] {
        ok[static_cast<size_t>(c)] = read_loop(port, token, requests / connections, &latency[static_cast<size_t>(c)]);
      });
    for (auto& t : threads) t.join();
    double rsecs = std::chrono::duration<double>(Clock::now() - t1).count();
    long total = 0;
    std::vector<double> all;
    for (long n : ok) total += n;
    for (auto& l : latency) all.insert(all.end(), l.begin(), l.end());
    std::printf("requests: %ld GET /v1/ui-state on %d keep-alive connections in %.3f s: %.0f requests/s\n", total,
                connections, rsecs, total / rsecs);
    std::printf("request latency: p50 %.3f ms, p90 %.3f ms, p99 %.3f ms, max %.3f ms\n", percentile(all, 0.5),
                percentile(all, 0.9), percentile(all, 0.99), percentile(all, 1.0));
    std::printf("resident memory: %ld KiB before the requests, %ld KiB after %ld (server and this client)\n",
                rss_before, rss_kib(), total);
    std::ifstream load("/proc/loadavg");
    double one = 0, five = 0, fifteen = 0;
    load >> one >> five >> fifteen;
    std::printf("load average: %.2f %.2f %.2f\n", one, five, fifteen);
  }
  std::filesystem::remove_all(dir);
  g_free(dir);
  return 0;
}
