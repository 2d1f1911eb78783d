#pragma once
// Path-template matching for the route table. A template is split on "/"; "{name}" takes one
// segment made of id characters, "{name:seg}" any one segment, "{name*}" the rest of the path.
// Literal segments beat parameters, and parameters beat the rest-of-path form.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "http.hpp"

namespace korvi_api {

struct App;

// How a row is reached and authenticated.
enum class Kind {
  Open,     // no token: health, sign-in
  Json,     // bearer token
  Upload,   // bearer token, multipart body
  Stream,   // bearer token or ?token= (event streams)
  Media,    // ?mt= media token or bearer token
  Shell,    // X-Korvi-Shell equal to the shell token; raw close-delimited reply
  Socket,   // WebSocket upgrade
  Page,     // an HTML page the browser opens
  Control,  // test control, only when enabled
};

using Handler = std::function<Reply(App&, Request&)>;

struct Route {
  std::string method;  // "*" for any method
  std::string path;
  Kind kind;
  const char* handler_name;  // the registered handler the row runs; nullptr: the row is not built yet
  std::string name;
  Handler handler = nullptr;  // found by handler_name in the handler index; empty answers 501
};

struct Match {
  const Route* route = nullptr;
  std::map<std::string, std::string> params;
  std::string bad_param;  // set when a parameter did not pass its check
  bool method_mismatch = false;
};

class Router {
 public:
  explicit Router(std::vector<Route> routes);
  ~Router();
  Match match(const std::string& method, const std::vector<std::string>& segments) const;
  const std::vector<Route>& routes() const { return routes_; }

 private:
  struct Node;
  std::vector<Route> routes_;
  std::unique_ptr<Node> root_;
};

// Splits a raw (still encoded) path into decoded segments; returns false on a bad escape.
bool split_path(const std::string& raw, std::vector<std::string>& out);

}  // namespace korvi_api
