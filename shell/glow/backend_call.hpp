#pragma once
// The shell's own requests to the local backend: raw HTTP/1.1 over loopback with the shell token,
// read until the peer closes. Bounded in time and size so a peer that trickles bytes or never
// closes cannot hang the caller. Blocking: call from a worker thread (or at exit).
#include <chrono>
#include <string>

#include "../framework/result.hpp"

namespace korvi::glow {

struct RawReply {
  int status = 0;
  std::string body;
};

fw::result<RawReply> backend_call(const std::string& method, const std::string& path, const std::string& shell_token,
                                  std::chrono::milliseconds budget = std::chrono::milliseconds(1000),
                                  size_t max_bytes = 64 * 1024, unsigned port = 8000);

// Parses "HTTP/1.x NNN ...\r\n...\r\n\r\nbody"; false when it is not a response.
bool parse_raw_reply(const std::string& bytes, RawReply& out);

// Sends the glow usage to the backend; one request of at most about a second, result ignored.
void flush_usage(const std::string& shell_token);

}  // namespace korvi::glow
