#pragma once
// Runs the backend in-process on a free port (its own thread and main context) and talks to it
// over plain sockets, so tests see exactly the bytes a client gets.
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "work/background.hpp"

namespace korvi_test {

using json = nlohmann::json;

class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// The backend on its own thread, with options suited to tests.
class TestServer : public korvi_api::BackgroundServer {
 public:
  using korvi_api::BackgroundServer::BackgroundServer;
  static korvi_api::Options options(const std::string& data_dir);
};

struct Response {
  int status = 0;
  std::string status_line;
  std::map<std::string, std::string> headers;  // lower-case names
  std::string body;                            // de-chunked
  std::vector<std::string> chunks;             // the chunks as sent, for streamed replies
  std::string raw;                             // every byte received
  json json_body() const;
};

struct Call {
  std::string method = "GET";
  std::string path;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

// One request with Connection: close; reads until the server closes.
Response request(unsigned port, const Call& call);
// Sends raw bytes and returns every byte read until close.
std::string raw_exchange(unsigned port, const std::string& bytes);
// Sends raw bytes, reads until `until` appears in what came back, then closes the connection.
std::string partial_exchange(unsigned port, const std::string& bytes, const std::string& until);

// A signed-in client for one server.
struct Client {
  unsigned port;
  std::string token;
  Response get(const std::string& path) const;
  Response send(const std::string& method, const std::string& path, const json& body) const;
  Response send_raw(const std::string& method, const std::string& path, const std::string& body) const;
};

// Creates an account through test control and returns a client holding its session.
Client sign_in(unsigned port, const std::string& email = "user@korvi.test");

// A server with one signed-in account, for tests of that account's own features.
struct OneAccount {
  TempDir dir;
  TestServer server{TestServer::options(dir.path())};
  std::string email = "user@korvi.test";
  Client c = sign_in(server.port(), email);

  // A new chat in the account's everyday chats.
  std::string new_chat(bool is_private = false) const;
  // A test-control POST acting for this account (its `email` is added to the body).
  Response control(const std::string& path, json body) const;
};

// Server-sent events read as the web page reads them: split at blank lines, "data: " frames.
struct SseFrame {
  std::string id, event;
  json data;
};
std::vector<SseFrame> read_sse(const std::string& text);

}  // namespace korvi_test
