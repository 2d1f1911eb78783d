#include "server/cors.hpp"

namespace korvi_api {

// Only the app's own page and pages served from this machine's loopback (a browser pointed at a
// local build) may read replies across origins. Any other web site the user has open must not be
// able to drive the sign-in or read what the backend answers.
bool trusted_origin(const std::string& origin) {
  if (origin == "korvi-app://localhost") return true;
  for (std::string host : {"http://127.0.0.1", "http://localhost", "http://[::1]"}) {
    if (origin.compare(0, host.size(), host) != 0) continue;
    if (origin.size() == host.size()) return true;
    if (origin[host.size()] == ':' && origin.size() > host.size() + 1 &&
        origin.find_first_not_of("0123456789", host.size() + 1) == std::string::npos)
      return true;
  }
  return false;
}

void cors(SoupServerMessage* msg) {
  auto* h = soup_server_message_get_response_headers(msg);
  const char* origin = soup_message_headers_get_one(soup_server_message_get_request_headers(msg), "Origin");
  if (!origin)
    soup_message_headers_replace(h, "Access-Control-Allow-Origin", "*");
  else if (trusted_origin(origin))
    soup_message_headers_replace(h, "Access-Control-Allow-Origin", origin);
  soup_message_headers_replace(h, "Vary", "Origin");
  soup_message_headers_replace(h, "Access-Control-Allow-Headers", "Authorization, Content-Type, Last-Event-ID");
  soup_message_headers_replace(h, "Access-Control-Allow-Methods", "GET, POST, PUT, PATCH, DELETE, OPTIONS");
  soup_message_headers_replace(h, "Access-Control-Expose-Headers", "X-Korvi-Voice, X-Korvi-Timing");
  soup_message_headers_replace(h, "Access-Control-Max-Age", "600");
}

}  // namespace korvi_api
