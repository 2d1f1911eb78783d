// Deep-link routing: any text the desktop hands over as a korvi:// link is sorted into the
// signed-in return, an import link kept for the page, or nothing at all.
#include <cstdint>
#include <string>

#include "check.hpp"
#include "deep_link.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  const std::string link(reinterpret_cast<const char*>(data), size);
  switch (korvi::classify_link(link)) {
    case korvi::LinkKind::signed_in: {
      const std::string rest = link.substr(std::string("korvi://signed-in").size());
      FUZZ_CHECK(link.rfind("korvi://signed-in", 0) == 0);
      FUZZ_CHECK(rest.empty() || rest[0] == '?' || rest[0] == '/');
      break;
    }
    case korvi::LinkKind::import:
      FUZZ_CHECK(link.rfind("korvi://import", 0) == 0);
      break;
    case korvi::LinkKind::ignored:
      FUZZ_CHECK(link.rfind("korvi://import", 0) != 0);
      break;
  }
  return 0;
}
