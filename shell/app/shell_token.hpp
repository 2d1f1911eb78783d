#pragma once
// The secret the shell shares with its backend: the backend asks for it on the glow's calls.
#include <cstddef>
#include <cstdint>
#include <string>

namespace korvi {

// 48 lowercase hex digits from 24 random bytes (/dev/urandom, else the system generator).
std::string make_shell_token();
// The hex form of the bytes, two digits each; exposed for tests.
std::string hex_lower(const std::uint8_t* bytes, size_t n);

}  // namespace korvi
