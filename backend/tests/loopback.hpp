#pragma once
// Raw loopback exchanges for tests that need more than request(): a reply that may never come, or
// a stream that never ends, is read for a bounded time so the test fails instead of hanging.
#include <string>

namespace korvi_test {

// Connects to 127.0.0.1:port with receive and send guards of `guard_seconds` (0: none); throws
// std::runtime_error when nobody listens.
int loopback_connect(unsigned port, int guard_seconds = 0);
// False once the peer stops taking bytes.
bool send_all(int fd, const std::string& bytes);
// Reads until the peer closes, a guard runs out, or `most_seconds` have passed; then closes fd.
std::string read_bounded(int fd, int most_seconds);

}  // namespace korvi_test
