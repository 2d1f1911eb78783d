// The updater's signature checks: public-key files (plain and in the configured Base64 form),
// Base64 itself, and signature files over a package, against a real key.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>
#include <vector>

#include "check.hpp"
#include "updates/minisign.hpp"

using namespace korvi::updates;

namespace {

// A key made for these runs; the seed corpus holds signatures it made.
constexpr const char* kKeyFile =
    "untrusted comment: minisign public key 8622E1130C62FB59\n"
    "RWRZ+2IME+Eihg2Kf6eKw02SchPc439jCClYDR9XN4v1VjgusD77Q2Cg\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  static const PublicKey key = [] {
    auto k = parse_public_key_file(kKeyFile);
    FUZZ_CHECK(k.ok());
    return *k;
  }();
  FuzzedDataProvider in(data, size);
  const std::string first = in.ConsumeRandomLengthString(512);
  const std::string signature = in.ConsumeRandomLengthString(1024);
  const std::vector<std::uint8_t> package = in.ConsumeRemainingBytes<std::uint8_t>();

  (void)parse_public_key_file(first);
  (void)parse_public_key(first);
  if (auto decoded = base64_decode(first)) FUZZ_CHECK(decoded->size() <= first.size() * 3 / 4 + 3);
  (void)verify(key, signature, package);
  return 0;
}
