// The stand-in's route matcher: any method and raw request path reach at most one row, whose
// method fits, and every id parameter it hands a handler passed the id check.
#include <cstdint>
#include <string>
#include <vector>

#include "app.hpp"
#include "check.hpp"
#include "router.hpp"

using namespace korvi_api;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  static const Router router(build_routes());
  const std::string input(reinterpret_cast<const char*>(data), size);
  // "METHOD path": the method is what comes before the first blank.
  const size_t blank = input.find(' ');
  if (blank == std::string::npos) return 0;
  const std::string method = input.substr(0, blank), raw = input.substr(blank + 1);

  std::vector<std::string> segs;
  if (!split_path(raw, segs)) return 0;
  FUZZ_CHECK(!raw.empty() && raw[0] == '/');
  const Match m = router.match(method, segs);
  if (!m.route) return 0;
  FUZZ_CHECK(!m.method_mismatch);
  FUZZ_CHECK(m.route->method == method || m.route->method == "*");
  if (!m.bad_param.empty()) {
    FUZZ_CHECK(m.params.count(m.bad_param) == 1);
    return 0;
  }
  // A "{name}" parameter in the row's template holds a valid id.
  for (const auto& [name, value] : m.params)
    if (m.route->path.find("{" + name + "}") != std::string::npos) FUZZ_CHECK(valid_id(value));
  return 0;
}
