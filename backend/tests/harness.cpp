/*
 * Talks HTTP/1.1 to the server under test over plain sockets and keeps the raw bytes beside the
 * parsed reply. Client and OneAccount build calls, request writes them out, and raw_exchange sends
 * them and reads until the server closes, which the "Connection: close" header asks for. Each call
 * opens a new connection, so nothing carries over but the token. Replies that stay open go through
 * partial_exchange, and read_sse splits event text into frames.
 */
#include "harness.hpp"

#include "loopback.hpp"

#include <arpa/inet.h>
#include <glib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

namespace korvi_test {

TempDir::TempDir() {
  char* p = g_dir_make_tmp("korvi-api-test-XXXXXX", nullptr);
  path_ = p;
  g_free(p);
}

TempDir::~TempDir() {
  // The error_code overload reports a failed removal without throwing, which a destructor must not
  // do.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

korvi_api::Options TestServer::options(const std::string& data_dir) {
  korvi_api::Options o;
  o.data_dir = data_dir;
  o.shell_token = std::string(48, 'a');
  o.app_version = "1.2.3";
  o.port = 0;
  o.test_control = true;
  o.step_ms = 20;
  return o;
}

namespace {

int connect_and_send(unsigned port, const std::string& bytes) {
  int fd = loopback_connect(port);
  send_all(fd, bytes);
  return fd;
}

}  // namespace

// Returns once the marker has arrived or the peer has closed, so the text may run past the marker
// or lack it. The whole text is searched each time, which finds a marker split across two reads.
std::string partial_exchange(unsigned port, const std::string& bytes, const std::string& until) {
  int fd = connect_and_send(port, bytes);
  std::string out;
  char buf[4096];
  while (out.find(until) == std::string::npos) {
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return out;
}

std::string raw_exchange(unsigned port, const std::string& bytes) {
  int fd = connect_and_send(port, bytes);
  std::string out;
  char buf[65536];
  for (;;) {
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    // An error ends the loop just as a close does, and what came before it is returned.
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return out;
}

json Response::json_body() const { return json::parse(body, nullptr, false); }

Response request(unsigned port, const Call& call) {
  std::string req = call.method + " " + call.path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                    "\r\nConnection: close\r\n";
  bool has_type = false;
  for (const auto& [k, v] : call.headers) {
    req += k + ": " + v + "\r\n";
    // A caller's own Content-Type wins, in whatever case it is written; otherwise a body that is
    // not empty is sent as JSON.
    has_type = has_type || g_ascii_strcasecmp(k.c_str(), "Content-Type") == 0;
  }
  if (!call.body.empty() && !has_type) req += "Content-Type: application/json\r\n";
  req += "Content-Length: " + std::to_string(call.body.size()) + "\r\n\r\n" + call.body;
  Response r;
  r.raw = raw_exchange(port, req);
  size_t head_end = r.raw.find("\r\n\r\n");
  // Without a complete head only raw is filled in, and the other fields keep their defaults.
  if (head_end == std::string::npos) return r;
  std::string head = r.raw.substr(0, head_end);
  size_t line_end = head.find("\r\n");
  r.status_line = head.substr(0, line_end);
  // In "HTTP/1.1 200 OK" the code sits at positions 9 to 11, so the line needs at least 12
  // characters.
  if (r.status_line.size() >= 12) r.status = std::stoi(r.status_line.substr(9, 3));
  size_t pos = line_end == std::string::npos ? head.size() : line_end + 2;
  while (pos < head.size()) {
    size_t e = head.find("\r\n", pos);
    if (e == std::string::npos) e = head.size();
    std::string line = head.substr(pos, e - pos);
    size_t colon = line.find(':');
    if (colon != std::string::npos) {
      std::string name = line.substr(0, colon);
      for (auto& c : name) c = static_cast<char>(g_ascii_tolower(c));
      std::string value = line.substr(colon + 1);
      // A value of spaces alone finds no other character, and the erase then empties it.
      value.erase(0, value.find_first_not_of(' '));
      r.headers[name] = value;
    }
    pos = e + 2;
  }
  std::string rest = r.raw.substr(head_end + 4);
  if (r.headers["transfer-encoding"] == "chunked") {
    size_t p = 0;
    while (p < rest.size()) {
      size_t e = rest.find("\r\n", p);
      if (e == std::string::npos) break;
      // The size is hexadecimal. For "5\r\nhello\r\n0\r\n\r\n" e is 1, the data starts at 3 and p
      // moves to 1 + 2 + 5 + 2 = 10, where the size 0 ends the loop.
      size_t len = std::stoul(rest.substr(p, e - p), nullptr, 16);
      if (len == 0) break;
      // Chunks are also kept apart, so a test can see how the server cut its reply.
      r.chunks.push_back(rest.substr(e + 2, len));
      r.body += r.chunks.back();
      p = e + 2 + len + 2;
    }
  } else {
    r.body = rest;
  }
  return r;
}

Response Client::get(const std::string& path) const {
  return request(port, {"GET", path, {{"Authorization", "Bearer " + token}}, ""});
}

Response Client::send(const std::string& method, const std::string& path, const json& body) const {
  return send_raw(method, path, body.dump());
}

Response Client::send_raw(const std::string& method, const std::string& path, const std::string& body) const {
  return request(port, {method, path, {{"Authorization", "Bearer " + token}}, body});
}

Client sign_in(unsigned port, const std::string& email) {
  auto r = request(port, {"POST", "/__control/seed", {}, json{{"email", email}}.dump()});
  // A JSON reply without a token gives a client with an empty one.
  return Client{port, r.json_body().value("token", "")};
}

std::string OneAccount::new_chat(bool is_private) const {
  return c.send("POST", "/v1/conversations", {{"private", is_private}}).json_body().value("id", "");
}

// The body is taken by value so the account's email can be added; one already in it is replaced.
Response OneAccount::control(const std::string& path, json body) const {
  body["email"] = email;
  return request(server.port(), {"POST", path, {}, body.dump()});
}

std::vector<SseFrame> read_sse(const std::string& text) {
  std::vector<SseFrame> out;
  size_t start = 0;
  for (;;) {
    size_t end = text.find("\n\n", start);
    // Text after the last blank line is an unfinished frame and is dropped.
    if (end == std::string::npos) break;
    std::string frame = text.substr(start, end - start);
    start = end + 2;
    SseFrame f;
    size_t p = 0;
    while (p <= frame.size()) {
      size_t e = frame.find('\n', p);
      if (e == std::string::npos) e = frame.size();
      std::string line = frame.substr(p, e - p);
      // Each prefix includes the space after the colon, so "data:x" is ignored. Once data is set,
      // further data lines are skipped rather than joined, and data that is not JSON throws.
      if (line.rfind("id: ", 0) == 0)
        f.id = line.substr(4);
      else if (line.rfind("event: ", 0) == 0)
        f.event = line.substr(7);
      else if (line.rfind("data: ", 0) == 0 && f.data.is_null())
        f.data = json::parse(line.substr(6));
      p = e + 1;
    }
    out.push_back(std::move(f));
  }
  return out;
}

}  // namespace korvi_test
