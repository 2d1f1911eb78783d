#pragma once
// Requests the stand-in itself sends to other servers (the user's MCP servers and web APIs), made
// on the server's main loop without blocking it. Every call and callback happens on the thread
// that runs the server's main context. Header values may be keys: nothing here logs them, nor the
// address, which may carry a key in its query.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace korvi_api {

struct App;

struct WebCall {
  std::string method = "GET";
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::string content_type;  // sent only with a body
  unsigned timeout_ms = 20000;  // for the whole exchange, body included; 0: none
};

struct WebHead {
  int status = 0;
  std::map<std::string, std::string> headers;  // lower-case names
  std::string header(const std::string& lower_name) const;
};

// One exchange read piece by piece. `head` comes once before any data; `data` returning false
// stops reading, and then nothing more is called. Otherwise `end` comes exactly once: with an
// empty text at the end of the body, else with a sentence saying why the exchange failed.
struct WebEvents {
  std::function<void(const WebHead&)> head;
  std::function<bool(const std::string&)> data;
  std::function<void(const std::string& failure)> end;
};

// What a whole-body fetch got: a status of 0 means no answer, and `failure` says why.
struct WebReply {
  WebHead head;
  std::string body;
  std::string failure;
  int status() const { return head.status; }
};

class WebClient {
 public:
  WebClient();
  ~WebClient();  // stops every exchange still running; none of their callbacks comes afterwards
  WebClient(const WebClient&) = delete;
  WebClient& operator=(const WebClient&) = delete;

  // Starts an exchange; calling the returned function stops it (nothing more is called).
  std::function<void()> stream(WebCall call, WebEvents events);
  // Reads the whole body, at most `limit` bytes: a longer one fails with a sentence saying so.
  void fetch(WebCall call, size_t limit, std::function<void(WebReply)> done);
  // Expires with the client: work that outlives it (a timer of its own) checks it first.
  std::weak_ptr<void> life() const { return life_; }

  struct Impl;

 private:
  std::shared_ptr<Impl> impl_;
  std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

// The backend's one client, made on first use on the server's main loop.
WebClient& web_client(App& app);

// The sentence a user reads for an answer that is not a success, e.g. "The server answered 404.".
std::string answered_with(int status);

}  // namespace korvi_api
