#pragma once
// A small AI service on a loopback port of the test process, on its own thread: it answers
// GET /v1/models, POST /v1/chat/completions and POST /v1/messages in the services' own streamed
// forms (text and calls for tools, the arguments cut in pieces as services send them), or fails as told, and keeps every request it was sent. Nothing leaves this computer.
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace korvi_test {

class FakeAi {
 public:
  struct Seen {
    std::string method, path;
    std::map<std::string, std::string> headers;  // lower-case names
    nlohmann::json body;
  };
  // How the next chat requests are answered.
  struct Behaviour {
    std::vector<std::string> pieces = {"Hello", " from", " the", " fake", " service."};
    int status = 200;        // anything else: that status with `error_body`
    std::string error_body;  // the service's error JSON
    int cut_after = -1;      // >= 0: the connection ends after that many pieces, mid-reply
    // Tools every answer asks for after its pieces: {id, name, arguments}.
    std::vector<nlohmann::json> calls;
    bool refuse_tools = false;  // a request offering tools is refused with 400, as by a model without tools
    // Answers for the next chat requests, one each, before the ones above: {pieces, calls}.
    std::vector<std::pair<std::vector<std::string>, std::vector<nlohmann::json>>> script;
  };

  FakeAi();
  ~FakeAi();
  FakeAi(const FakeAi&) = delete;
  FakeAi& operator=(const FakeAi&) = delete;

  std::string base() const;  // http://127.0.0.1:<port>
  void behave(const Behaviour& b);
  void set_models(const std::vector<std::string>& ids);
  std::vector<Seen> seen() const;
  // The chat requests (completions or messages) only.
  std::vector<Seen> chats() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// A loopback port nobody listens on.
unsigned closed_port();

}  // namespace korvi_test
