// Measures the stand-in backend in-process on a free port:
//  - server-sent events per second delivered to one client, checking that none is lost;
//  - paced replies (one word event per tick, as a reply streams) on 1, 4, 16 and 32 streams at once:
//    how late each event arrives against its schedule, as percentiles;
//  - requests per second for a small JSON read (GET /v1/ui-state) on keep-alive connections, with
//    the latency percentiles of the requests and the resident memory after them.
//  - with "soak": replies streamed on many clients for minutes, with the resident memory at the
//    start and the end.
//  - with "search": the sidebar's chat search over many chats, each query's time against a small
//    JSON read timed in the same run.
//  - with "replies": many clients streaming chat replies back to back, against a bare libsoup
//    server in the same process that plays the very same reply steps with no sign-in and no store:
//    the response head's latency and the events delivered a second, as ratios per round.
// Usage: korvi_api_bench [events=200000] [requests=100000] [connections=4]
//        korvi_api_bench soak [seconds=180] [clients=16]
//        korvi_api_bench search [chats=1000] [messages=10]
//        korvi_api_bench replies [clients=50] [seconds=5] [step_ms=16] [rounds=3]
#include <arpa/inet.h>
#include <glib.h>
#include <libsoup/soup.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <future>
#include <mutex>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "conversation/chat_script.hpp"
#include "work/background.hpp"
#include "server/idle_close.hpp"

using json = nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {

// Opens a blocking TCP connection to the loopback address on `port` and hands the descriptor to
// the caller, who closes it. A refused connection throws, so callers do not test the result.
int connect_to(unsigned port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) throw std::runtime_error("connect failed");
  int one = 1;
  // Turns off Nagle's algorithm, so a small request leaves at once instead of waiting for an
  // earlier segment's acknowledgement, which would show up as latency in the figures.
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return fd;
}

// A send may take just part of the text, so the loop resumes at `off` until the whole string is
// handed to the kernel. MSG_NOSIGNAL turns a write to a closed peer into an error return, and so
// into an exception, where SIGPIPE would end the whole benchmark.
void send_all(int fd, const std::string& s) {
  size_t off = 0;
  while (off < s.size()) {
    ssize_t n = ::send(fd, s.data() + off, s.size() - off, MSG_NOSIGNAL);
    if (n <= 0) throw std::runtime_error("send failed");
    off += static_cast<size_t>(n);
  }
}

// Writes the request text by hand, so the client adds little cost of its own to the timings.
// HTTP/1.1 keeps a connection open by default, so just the closing case needs a header.
// Content-Length is sent even as 0, which tells the server where a bodyless POST ends.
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
  // Asking the server to close is what ends the read loop below: it runs until recv returns 0 and
  // does not look at Content-Length. On a keep-alive connection it would wait after the answer had
  // already arrived.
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
template <typename OnFrame, typename OnHead>
void read_frames(int fd, OnFrame on_frame, OnHead on_head) {
  // `raw` keeps all bytes received, and `pos` marks the size line of the next chunk not yet taken.
  // `body` holds de-chunked text that does not yet make a whole frame. Chunk borders and frame
  // borders need not match, hence two buffers.
  std::string raw, body;
  bool head = false;
  size_t pos = 0;
  char buf[1 << 16];
  for (bool last = false; !last;) {
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    // The time is taken once per recv and before any parsing, so frames that arrive together share
    // it and the cost of handling one frame does not count as lateness of the next.
    const auto now = Clock::now();
    raw.append(buf, static_cast<size_t>(n));
    if (!head) {
      size_t e = raw.find("\r\n\r\n");
      if (e == std::string::npos) continue;
      head = true;
      pos = e + 4;
      // Runs once, when the blank line after the headers is in. Body bytes that came in the same
      // recv are handled further down in this same pass.
      on_head(now);
    }
    // De-chunk whatever is complete.
    for (;;) {
      size_t e = raw.find("\r\n", pos);
      if (e == std::string::npos) break;
      // The size line is hexadecimal: "1a" means 26 bytes of data, so the chunk is whole once
      // `raw` reaches 2 + 26 + 2 bytes past `e`, counting the line break after the size and the
      // one after the data.
      size_t len = std::stoul(raw.substr(pos, e - pos), nullptr, 16);
      // An incomplete chunk leaves `pos` where it is, so the next recv reads the same size line
      // again with more data behind it.
      if (raw.size() < e + 2 + len + 2) break;
      body.append(raw, e + 2, len);
      pos = e + 2 + len + 2;
      // A chunk of length 0 ends the stream. The break leaves just the inner loop, so frames
      // completed by the last data are still delivered before the outer loop stops.
      if (len == 0) {
        last = true;
        break;
      }
    }
    size_t start = 0, end;
    while ((end = body.find("\n\n", start)) != std::string::npos) {
      // Skips the six characters of "data: " and leaves out the blank line. For `data: {"a":1}`
      // the blank line is found at 13, so the view starts at 6 and is 7 long. The view points into
      // `body` and is valid only during the call, because `body` is trimmed afterwards.
      on_frame(std::string_view(body).substr(start + 6, end - start - 6), now);
      start = end + 2;
    }
    // Drops the delivered frames and keeps the start of an unfinished one for the next pass.
    body.erase(0, start);
  }
}

// For callers that have no use for the arrival time of the response head.
template <typename OnFrame>
void read_frames(int fd, OnFrame on_frame) {
  read_frames(fd, on_frame, [](Clock::time_point) {});
}

// `deltas` is both the count of word events and the number expected in the next one, so a lost or
// swapped event clears `in_order`, and it stays cleared.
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
      // The burst reply numbers its words "0 ", "1 ", "2 " and so on, so the third delta must read
      // "2 ". The soak run streams ordinary words and therefore looks at `done` alone.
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
    // A text search in place of a JSON parse keeps the reader quick between recv calls. It relies
    // on the compact form, with no space after the colon.
    if (frame.find("\"type\":\"delta\"") != std::string_view::npos) at.push_back(now);
  });
  return at;
}

// Takes its own copy, so sorting leaves the caller's order alone. The index is p times the count,
// rounded down and capped at the last element: 21 values at 0.5 give index 10, the true middle,
// and 120 values at 0.99 give 118. A `p` of 0 is the minimum and 1 the maximum; an even count
// yields the upper of the two middle values. No values give 0.
double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

// Reads this process's own status, and since the server runs in the same process the figure covers
// server and client together. atol skips the blanks after the label and stops at the unit. Without
// such a line the result is 0.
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
  // Built once and sent again for each round, so building the text is not part of the measured
  // time.
  std::string req = http("GET", "/v1/ui-state", token, "", true);
  std::string raw;
  char buf[65536];
  long ok = 0;
  for (long i = 0; i < count; ++i) {
    const auto sent = Clock::now();
    send_all(fd, req);
    for (;;) {
      // Earlier answers are erased from the front of `raw`, so the first blank line found belongs
      // to the answer now awaited. The buffer is checked before recv is called, and the next
      // request is sent only after this answer is complete.
      size_t e = raw.find("\r\n\r\n");
      if (e != std::string::npos) {
        size_t cl = raw.find("Content-Length: ");
        size_t len = std::stoul(raw.substr(cl + 16));
        // The answer is whole when head, blank line and body are all in: a head ending at 150 with
        // Content-Length 40 needs 194 bytes.
        if (raw.size() >= e + 4 + len) {
          // Compares the first 12 characters, the protocol and the status. Another status is still
          // consumed and timed but does not add to `ok`.
          ok += raw.compare(0, 12, "HTTP/1.1 200") == 0;
          raw.erase(0, e + 4 + len);
          if (latency) latency->push_back(std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
          break;
        }
      }
      ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      // A closed or failed connection ends the loop early with the count so far, so a shortfall
      // shows in the total.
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
  // Shared by the warm-up and the client threads. It posts the reply's text first and then streams
  // it, and counts a reply only if its done event arrived.
  auto stream_once = [&] {
    call(port, "POST", "/__control/chat-scenarios", "", json{{"name", "default"}, {"text", "one two three"}}.dump());
    int fd = connect_to(port);
    send_all(fd, http("POST", "/v1/chat/stream", token, json{{"conversation_id", conv}, {"message", "soak"}}.dump(),
                      false));
    if (read_events(fd).done) ++replies;
    ::close(fd);
  };
  // Twenty replies on this thread first, so memory allocated on first use is already in the
  // starting figure and does not pass for growth per reply.
  for (int i = 0; i < 20; ++i) stream_once();
  const long rss_start = rss_kib();
  // The warm-up replies are in the same counter, so they are subtracted wherever replies are
  // reported.
  const long warm = replies;
  std::vector<std::thread> threads;
  for (int c = 0; c < clients; ++c)
    threads.emplace_back([&] {
      while (!stop) stream_once();
    });
  for (int s = 0; s < seconds; ++s) {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    // Prints once per 30 seconds: `s` counts from 0, so the first line comes at s = 29.
    if ((s + 1) % 30 != 0) continue;
    std::printf("soak: %3d s, %ld replies, resident %ld KiB, idle connections watched %zu\n", s + 1, replies - warm,
                rss_kib(), korvi_api::idle_watches());
    std::fflush(stdout);
  }
  // The threads look at the flag between replies, so the joins wait for streams under way, and
  // those still count. The memory is read after that, with no client streaming.
  stop = true;
  for (auto& t : threads) t.join();
  const long rss_end = rss_kib();
  // Growth per reply is in bytes: 1000 KiB more after 10,000 replies prints as 102. The divisor is
  // at least 1, so a run with no finished reply does not divide by zero.
  std::printf("soak: %ld streamed replies on %d clients in %d s; resident memory %ld KiB at the start, %ld KiB at the "
              "end: %.2fx (server and this client), %.0f bytes more per reply\n",
              replies - warm, clients, seconds, rss_start, rss_end, double(rss_end) / double(rss_start),
              double(rss_end - rss_start) * 1024.0 / double(std::max(1L, replies - warm)));
  return 0;
}

}  // namespace

// Printed with the results because other work on the machine shifts the timings. The averages stay
// 0 if the file cannot be read.
void print_load() {
  std::ifstream load("/proc/loadavg");
  double one = 0, five = 0, fifteen = 0;
  load >> one >> five >> fifteen;
  std::printf("load average: %.2f %.2f %.2f\n", one, five, fifteen);
}

// Median time of `rounds` exchanges of one request, each on a fresh connection, in milliseconds;
// `size` gets the answer's length.
double median_call_ms(unsigned port, const std::string& path, const std::string& token, int rounds, size_t* size) {
  // The clock covers connecting, the whole answer and the close, so ratios between two paths
  // compare like with like. `size` may be null and otherwise keeps the length from the last round.
  std::vector<double> ms;
  for (int i = 0; i < rounds; ++i) {
    auto t0 = Clock::now();
    std::string body = call(port, "GET", path, token, "");
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    if (size) *size = body.size();
  }
  return percentile(ms, 0.5);
}

// Chats of a few messages each, written from a small vocabulary, with one rare word in one chat;
// then each query of the search box against GET /v1/ui-state.
int search_bench(int chats, int messages) {
  char* dir = g_dir_make_tmp("korvi-api-search-XXXXXX", nullptr);
  korvi_api::Options opts;
  opts.data_dir = dir;
  opts.port = 0;
  opts.test_control = true;
  {
    // The server lives in this inner block so that it is destroyed before its data directory is
    // removed below. The other runs have the same shape.
    korvi_api::BackgroundServer server(opts);
    const unsigned port = server.port();
    const char* words[] = {"budget", "plan",   "meeting", "travel", "garden", "invoice", "recipe", "report",
                           "weekend", "family", "project", "answer", "letter", "market", "window", "summer"};
    // A fixed seed gives the same chats on each run, so results can be compared between runs.
    unsigned seed = 7;
    // A linear congruential generator whose low bits repeat after short cycles, so they are
    // shifted out before the result is cut to 0..15. The 16 must match the number of words in the
    // table.
    auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 8) % 16; };
    std::string token;
    auto t0 = Clock::now();
    // `made` advances in the inner loop, which fills one request with up to 100 chats: 250 chats
    // go out as 100, 100 and 50.
    for (int made = 0; made < chats;) {
      json list = json::array();
      for (int c = 0; c < 100 && made < chats; ++c, ++made) {
        json msgs = json::array();
        for (int m = 0; m < messages; ++m) {
          std::string text;
          for (int w = 0; w < 30; ++w) text += std::string(words[next()]) + (w % 7 == 6 ? ". " : " ");
          // Puts the rare word at the very end of the last message of the middle chat, number 500
          // of 1000, so a single chat holds it.
          if (made == chats / 2 && m == messages - 1) text += "zanzibar";
          msgs.push_back({{"role", m % 2 ? "assistant" : "user"}, {"content", text}});
        }
        list.push_back({{"title", std::string("Chat about ") + words[next()] + " " + std::to_string(made)},
                        {"messages", msgs}});
      }
      // Each batch's answer carries a token, and the queries below use the one from the last
      // batch.
      token = json::parse(call(port, "POST", "/__control/seed", "", json{{"conversations", list}}.dump()))["token"];
    }
    std::printf("search: %d chats of %d messages seeded in %.1f s\n", chats, messages,
                std::chrono::duration<double>(Clock::now() - t0).count());
    // An odd number of rounds makes the median a measured value: index 10 of 21.
    constexpr int kRounds = 21;
    const double base = median_call_ms(port, "/v1/ui-state", token, kRounds, nullptr);
    std::printf("baseline: GET /v1/ui-state, median %.2f ms\n", base);
    // `q` goes into the request line as it stands, so it must already be percent-encoded, as the
    // phrase with %20 is.
    struct Query {
      const char* label;
      const char* q;
    } queries[] = {{"one rare word (one chat)", "zanzibar"},
                   {"a common word (first 50 chats)", "budget"},
                   {"two letters", "et"},
                   {"a phrase found nowhere", "not%20in%20any%20chat"}};
    for (const auto& q : queries) {
      size_t size = 0;
      const double ms = median_call_ms(port, std::string("/v1/conversations/search?q=") + q.q, token, kRounds, &size);
      std::printf("search, %s: median %.2f ms (%zu bytes), %.1fx the baseline read\n", q.label, ms, size, ms / base);
    }
    std::printf("target: results within 100 ms of the last key, the page waiting 60 ms of it\n");
    print_load();
  }
  std::filesystem::remove_all(dir);
  g_free(dir);
  return 0;
}

// The baseline for replies: a libsoup server on its own thread and main context that answers
// every request with the given reply steps, paced the same way, as server-sent events.
class BareServer {
 public:
  explicit BareServer(std::vector<korvi_api::handlers::Step> steps) : steps_(std::move(steps)) {
    // A context of its own lets the baseline run on its thread without depending on a loop over
    // the default context.
    ctx_ = g_main_context_new();
    loop_ = g_main_loop_new(ctx_, FALSE);
    // The constructor waits on this promise, so once it returns `port_` is written and visible to
    // the calling thread.
    std::promise<void> ready;
    thread_ = std::thread([this, &ready] {
      // Must come before the server listens: libsoup attaches its sources to the thread's default
      // context, and the loop run below serves just `ctx_`.
      g_main_context_push_thread_default(ctx_);
      server_ = soup_server_new(nullptr, nullptr);
      soup_server_add_handler(server_, "/", &BareServer::handle, this, nullptr);
      GError* err = nullptr;
      soup_server_listen_local(server_, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, &err);
      GSList* uris = soup_server_get_uris(server_);
      // With no listening address the port is 0.
      port_ = uris ? static_cast<unsigned>(g_uri_get_port(static_cast<GUri*>(uris->data))) : 0;
      g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
      ready.set_value();
      g_main_loop_run(loop_);
      g_object_unref(server_);
      g_main_context_pop_thread_default(ctx_);
    });
    ready.get_future().wait();
  }
  // Stops the loop, then joins, because the thread still releases the server and pops the context
  // after the loop returns. The loop and context are released only once the thread is gone.
  ~BareServer() {
    g_main_loop_quit(loop_);
    thread_.join();
    g_main_loop_unref(loop_);
    g_main_context_unref(ctx_);
  }
  unsigned port() const { return port_; }

 private:
  // One reply in progress. It holds a reference on its message from the handler until `arm` finds
  // no step left and frees both. Its callbacks run on the server's thread, so it needs no lock.
  struct Play {
    BareServer* self;
    SoupServerMessage* msg;
    size_t next = 0;
    std::string text;
  };
  static void handle(SoupServer*, SoupServerMessage* msg, const char*, GHashTable*, gpointer data) {
    soup_server_message_set_status(msg, 200, nullptr);
    SoupMessageHeaders* headers = soup_server_message_get_response_headers(msg);
    soup_message_headers_set_content_type(headers, "text/event-stream", nullptr);
    soup_message_headers_set_encoding(headers, SOUP_ENCODING_CHUNKED);
    // Without the pause libsoup would go on with the response as soon as the handler returned,
    // before there are events to send. Each tick appends its batch and unpauses.
    soup_server_message_pause(msg);
    arm(new Play{static_cast<BareServer*>(data), SOUP_SERVER_MESSAGE(g_object_ref(msg))});
  }
  static void arm(Play* p) {
    SoupMessageBody* body = soup_server_message_get_response_body(p->msg);
    // All steps are played: completing the body lets the final empty chunk go out, which is what
    // ends the client's read loop. `p` is gone after this branch.
    if (p->next >= p->self->steps_.size()) {
      soup_message_body_complete(body);
      soup_server_message_unpause(p->msg);
      g_object_unref(p->msg);
      delete p;
      return;
    }
    GSource* t = g_timeout_source_new(p->self->steps_[p->next].delay_ms);
    g_source_set_callback(t, &BareServer::tick, p, nullptr);
    // Attached to the server's own context; g_timeout_add would use the default one, which this
    // loop does not run. The context keeps its own reference, so the local one can be dropped.
    g_source_attach(t, p->self->ctx_);
    g_source_unref(t);
  }
  // Steps without a pause go out together, as the stand-in sends them.
  static gboolean tick(gpointer data) {
    auto* p = static_cast<Play*>(data);
    const auto& steps = p->self->steps_;
    std::string batch;
    // `arm` starts a timer only while a step is left, so the first pass has one to read. With
    // delays 16, 0, 0, 16 the first tick sends three steps in one batch and the fourth waits for a
    // new timer.
    do {
      const json& ev = steps[p->next].event;
      const std::string type = ev.value("type", "");
      if (type == "delta") p->text += ev.value("text", "");
      // The "_done" step is turned into a done event carrying the text gathered from the deltas.
      // Other types that start with an underscore are not sent to the client.
      if (type == "_done")
        batch += "data: " + json{{"type", "done"}, {"message", {{"role", "assistant"}, {"content", p->text}}}}.dump() +
                 "\n\n";
      else if (type.rfind('_', 0) != 0)
        batch += "data: " + ev.dump() + "\n\n";
      ++p->next;
    } while (p->next < steps.size() && steps[p->next].delay_ms == 0);
    SoupMessageBody* body = soup_server_message_get_response_body(p->msg);
    // Copied, because `batch` ends with this call while libsoup may write the bytes later.
    soup_message_body_append(body, SOUP_MEMORY_COPY, batch.data(), batch.size());
    soup_server_message_unpause(p->msg);
    // Either starts a new timer for the next step or frees `p`, so nothing may touch `p` after it.
    // The timer that just fired is removed by the return value.
    arm(p);
    return G_SOURCE_REMOVE;
  }

  // Not changed once the thread runs, so replies in progress can read the same steps, each with
  // its own index.
  std::vector<korvi_api::handlers::Step> steps_;
  GMainContext* ctx_ = nullptr;
  GMainLoop* loop_ = nullptr;
  // Created and released on the server's thread, where its context is the default one.
  SoupServer* server_ = nullptr;
  std::thread thread_;
  unsigned port_ = 0;
};

// Times are in milliseconds. `events_per_s` counts all frames, not just words, and `replies`
// includes the unfinished ones.
struct ReplyRound {
  double events_per_s = 0, head_p50 = 0, head_p99 = 0, first_p50 = 0;
  long replies = 0, unfinished = 0;
};

// `clients` threads each stream one reply after another on fresh connections for `seconds`.
ReplyRound reply_round(unsigned port, const std::vector<std::string>& requests, int seconds) {
  std::mutex mu;
  std::vector<double> heads, firsts;
  long events = 0, replies = 0, unfinished = 0;
  // One deadline for all threads, tested before a reply starts. A reply under way is read to its
  // end, so a round can outlast `seconds`, and the rate below divides by the time really taken.
  const auto until = Clock::now() + std::chrono::seconds(seconds);
  const auto t0 = Clock::now();
  std::vector<std::thread> threads;
  // One thread per request text, each with its own copy.
  for (const auto& req : requests)
    threads.emplace_back([&, req] {
      while (Clock::now() < until) {
        int fd = connect_to(port);
        const auto sent = Clock::now();
        send_all(fd, req);
        // A default time point stands for "not seen yet", so only the first word event sets
        // `first`.
        Clock::time_point head{}, first{};
        long got = 0;
        bool done = false;
        read_frames(
            fd,
            [&](std::string_view frame, Clock::time_point now) {
              ++got;
              if (first == Clock::time_point{} && frame.find("\"type\":\"delta\"") != std::string_view::npos) first = now;
              if (frame.find("\"type\":\"done\"") != std::string_view::npos) done = true;
            },
            [&](Clock::time_point now) { head = now; });
        ::close(fd);
        // Taken once per reply after the stream has ended, so threads do not wait for each other
        // while they read events.
        std::lock_guard lk(mu);
        events += got;
        ++replies;
        if (!done) ++unfinished;
        heads.push_back(std::chrono::duration<double, std::milli>(head - sent).count());
        // A reply without any word event is left out here, so it does not distort the first-word
        // median.
        if (first != Clock::time_point{}) firsts.push_back(std::chrono::duration<double, std::milli>(first - sent).count());
      }
    });
  for (auto& t : threads) t.join();
  const double secs = std::chrono::duration<double>(Clock::now() - t0).count();
  return {events / secs, percentile(heads, 0.5), percentile(heads, 0.99), percentile(firsts, 0.5), replies, unfinished};
}

int replies_bench(int clients, int seconds, unsigned step_ms, int rounds) {
  char* dir = g_dir_make_tmp("korvi-api-replies-XXXXXX", nullptr);
  korvi_api::Options opts;
  opts.data_dir = dir;
  opts.port = 0;
  opts.test_control = true;
  opts.step_ms = step_ms;
  const std::string message = "Tell me about the weather";
  {
    korvi_api::BackgroundServer stand_in(opts);
    BareServer bare(korvi_api::handlers::script(json{{"name", "default"}}, message, step_ms));
    std::string token = json::parse(call(stand_in.port(), "POST", "/__control/seed", "", "{}"))["token"];
    std::vector<std::string> ours, theirs;
    for (int c = 0; c < clients; ++c) {
      // One conversation per client, so the streams running side by side do not write to the same
      // one.
      std::string conv = json::parse(call(stand_in.port(), "POST", "/v1/conversations", token, "{}"))["id"];
      std::string body = json{{"conversation_id", conv}, {"message", message}}.dump();
      ours.push_back(http("POST", "/v1/chat/stream", token, body, false));
      // Byte for byte the same request. The bare server's handler reads neither the token nor the
      // body, so the difference lies in the work done on the server.
      theirs.push_back(http("POST", "/v1/chat/stream", token, body, false));
    }
    // The gap between words is a sixteenth of the step in whole milliseconds, at least 1: a step
    // of 16 gives 1 ms, 40 gives 2, and 5 would give 0 and is raised to 1.
    std::printf("replies: %d clients, %d s a round, words %u ms apart; stand-in (data on %s) against a bare libsoup "
                "server playing the same steps\n",
                clients, seconds, std::max(1u, step_ms / 16), dir);
    std::vector<double> event_ratios, head_ratios;
    for (int r = 0; r < rounds; ++r) {
      // Alternating which goes first, so a change of the machine's load falls on both.
      ReplyRound a, b;
      if (r % 2) {
        b = reply_round(bare.port(), theirs, seconds);
        a = reply_round(stand_in.port(), ours, seconds);
      } else {
        a = reply_round(stand_in.port(), ours, seconds);
        b = reply_round(bare.port(), theirs, seconds);
      }
      std::printf("round %d: stand-in %.0f events/s, head p50 %.2f ms p99 %.2f ms, first word p50 %.2f ms, %ld replies "
                  "(%ld unfinished); bare %.0f events/s, head p50 %.2f ms p99 %.2f ms, first word p50 %.2f ms, %ld "
                  "replies (%ld unfinished)\n",
                  r + 1, a.events_per_s, a.head_p50, a.head_p99, a.first_p50, a.replies, a.unfinished, b.events_per_s,
                  b.head_p50, b.head_p99, b.first_p50, b.replies, b.unfinished);
      event_ratios.push_back(a.events_per_s / b.events_per_s);
      head_ratios.push_back(a.head_p50 / b.head_p50);
    }
    std::printf("events a second, stand-in / bare: median %.2fx (min %.2fx, max %.2fx; target at least 0.9x)\n",
                percentile(event_ratios, 0.5), percentile(event_ratios, 0), percentile(event_ratios, 1));
    std::printf("response head p50, stand-in / bare: median %.2fx (min %.2fx, max %.2fx)\n", percentile(head_ratios, 0.5),
                percentile(head_ratios, 0), percentile(head_ratios, 1));
    print_load();
  }
  std::filesystem::remove_all(dir);
  g_free(dir);
  return 0;
}

int main(int argc, char** argv) {
  // The first argument selects a run by name; anything else is taken as the number of events for
  // the default run.
  if (argc > 1 && std::string(argv[1]) == "replies")
    return replies_bench(argc > 2 ? std::atoi(argv[2]) : 50, argc > 3 ? std::atoi(argv[3]) : 5,
                         argc > 4 ? static_cast<unsigned>(std::atoi(argv[4])) : 16, argc > 5 ? std::atoi(argv[5]) : 3);
  if (argc > 1 && std::string(argv[1]) == "search")
    return search_bench(argc > 2 ? std::atoi(argv[2]) : 1000, argc > 3 ? std::atoi(argv[3]) : 10);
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
      // The seeded account's conversation is looked up, and the soak clients all stream into this
      // one.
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
    // Started after connecting, so the rate covers sending the request, the server's start of the
    // reply and the delivery of all events, but not the connection.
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
    // Each stream gets 120 distinct short words, so a full run with 4 streams reports 480 of 480.
    constexpr int kWords = 120;
    std::string text;
    for (int i = 0; i < kWords; ++i) text += "w" + std::to_string(i) + " ";
    for (int streams : {1, 4, 16, 32}) {
      // One script is posted per stream before any reader starts, so these posts do not disturb
      // the timed part.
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
          // Measured from the stream's own first word, whose lateness is therefore 0. With a 1 ms
          // tick, word 10 arriving 12.5 ms after the first is 2.5 ms late; a value is negative
          // when the first word itself was held up longer.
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
    // One slot per thread, sized before the threads start, so each writes its own element without
    // a lock and no vector is resized under them.
    std::vector<long> ok(static_cast<size_t>(connections));
    std::vector<std::vector<double>> latency(static_cast<size_t>(connections));
    for (int c = 0; c < connections; ++c)
      threads.emplace_back([&, c] {
        // Whole division: 100000 requests on 4 connections are 25000 each, while 10 on 4 would be
        // 2 each and 8 in all. The rate below uses the number that succeeded.
        ok[static_cast<size_t>(c)] = read_loop(port, token, requests / connections, &latency[static_cast<size_t>(c)]);
      });
    for (auto& t : threads) t.join();
    double rsecs = std::chrono::duration<double>(Clock::now() - t1).count();
    long total = 0;
    std::vector<double> all;
    for (long n : ok) total += n;
    // Percentiles are taken over all samples merged, since those of single connections cannot be
    // averaged into a true one.
    for (auto& l : latency) all.insert(all.end(), l.begin(), l.end());
    std::printf("requests: %ld GET /v1/ui-state on %d keep-alive connections in %.3f s: %.0f requests/s\n", total,
                connections, rsecs, total / rsecs);
    std::printf("request latency: p50 %.3f ms, p90 %.3f ms, p99 %.3f ms, max %.3f ms\n", percentile(all, 0.5),
                percentile(all, 0.9), percentile(all, 0.99), percentile(all, 1.0));
    // The latency samples live in this process as well: 100000 of them are 800000 bytes, and `all`
    // holds them a second time, so part of the rise is the client's.
    std::printf("resident memory: %ld KiB before the requests, %ld KiB after %ld (server and this client)\n",
                rss_before, rss_kib(), total);
    print_load();
  }
  std::filesystem::remove_all(dir);
  g_free(dir);
  return 0;
}
