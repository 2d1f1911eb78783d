#pragma once
// One HTTP(S) GET for the updater. TLS uses the system's certificate store. Blocking: call it on
// a pool thread, never on the main loop.
#include <string>

#include "../framework/result.hpp"

namespace korvi::updates {

struct HttpReply {
  unsigned status = 0;
  std::string body;
};

// An error when the request cannot be made or the body does not arrive whole.
fw::result<HttpReply> http_get(const std::string& url, const std::string& user_agent);

}  // namespace korvi::updates
