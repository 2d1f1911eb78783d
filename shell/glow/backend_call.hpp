#pragma once
// The shell's own requests to the local backend: one raw HTTP/1.1 request over loopback with the
// shell token, read until the peer closes. Bounded in time and size so a peer that trickles bytes
// or never closes cannot hang the caller. Blocking: call from a worker thread (or at exit).
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace korvi::glow {

struct CallLimits {
  std::chrono::milliseconds connect{500};  // to establish the connection
  std::chrono::milliseconds read{500};     // longest wait for any single read
  std::chrono::milliseconds total{1000};   // connect, write and every read together
  size_t max_bytes = 64 * 1024;            // a longer reply is no answer
};

// The backend's port: KORVI_API_PORT when it holds a port number (the backend honours the same
// variable), else 8000. Read once.
unsigned api_port();

// The request text exactly as it goes on the wire.
std::string request_text(std::string_view method, std::string_view path, std::string_view shell_token, unsigned port);

// The body of a complete reply that starts with "HTTP/1.1 200" and has its blank line, when the
// whole reply is valid UTF-8; nothing otherwise. Chunked coding is not decoded.
std::optional<std::string> body_of_ok_reply(std::string_view reply);

bool valid_utf8(std::string_view text);

// One request; the body of a 200 reply, or nothing (refused, timed out, too large, malformed,
// another status). Logs nothing.
std::optional<std::string> ask(std::string_view method, std::string_view path, std::string_view shell_token,
                               const CallLimits& limits = {}, unsigned port = api_port());

// Sends the usage flush; the reply is ignored. Takes at most the limits' total time.
void flush_usage(const std::string& shell_token);

}  // namespace korvi::glow
