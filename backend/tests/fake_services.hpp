#pragma once
// Servers the backend reaches out to, played on a loopback port on a thread of their own: an MCP
// server over the streamable HTTP transport (answering as JSON at /mcp, as an event stream at
// /stream/mcp, wanting a key at /keyed/mcp) and over the older event-stream transport (/sse, and
// /elsewhere/sse, whose stream names another origin), and a small web API under /api. Every
// request is kept, so a test sees exactly what the backend sent.
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace korvi_test {

struct SeenRequest {
  std::string method, path, query, body;
  std::map<std::string, std::string> headers;  // lower-case names
  nlohmann::json message() const;              // the body as JSON (null when it is none)
};

class FakeServices {
 public:
  FakeServices();
  ~FakeServices();
  FakeServices(const FakeServices&) = delete;
  FakeServices& operator=(const FakeServices&) = delete;

  std::string url(const std::string& path) const;
  std::vector<SeenRequest> seen() const;
  // The JSON-RPC methods posted to paths beginning with `prefix`, in order.
  std::vector<std::string> methods(const std::string& prefix) const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// A loopback port where nothing listens.
unsigned dead_port();

}  // namespace korvi_test
