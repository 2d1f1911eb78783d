/*
 * Draws 24 random bytes from the kernel and returns them as text, turning to a second kernel
 * interface when the first delivers too few.
 */
#include <sys/random.h>

#include <cstdio>

#include "shell_token.hpp"

namespace korvi {

std::string hex_lower(const std::uint8_t* bytes, size_t n) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(n * 2);
  for (size_t i = 0; i < n; ++i) {
    // The high half goes first, so 0x0a becomes "0a" and the length is exactly 2n.
    out.push_back(digits[bytes[i] >> 4]);
    out.push_back(digits[bytes[i] & 0xf]);
  }
  return out;
}

std::string make_shell_token() {
  std::uint8_t buf[24] = {};
  size_t got = 0;
  if (FILE* f = std::fopen("/dev/urandom", "rb")) {
    got = std::fread(buf, 1, sizeof buf, f);
    std::fclose(f);
  }
  if (got != sizeof buf) {
    // Never fall back to predictable bytes: the kernel's generator blocks until seeded.
    size_t filled = 0;
    while (filled < sizeof buf) {
      ssize_t n = getrandom(buf + filled, sizeof buf - filled, 0);
      // An interrupted call adds nothing, and the loop asks again for the rest.
      if (n > 0) filled += size_t(n);
    }
  }
  return hex_lower(buf, sizeof buf);
}

}  // namespace korvi
