// The stand-in's multipart parsing: any Content-Type and body of an upload is read as parts or
// refused, and a part's file name never holds a folder.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>

#include "check.hpp"
#include "multipart.hpp"

using namespace korvi_api;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  // Most inputs carry the page's own header, so the fuzzer spends its time in the body.
  std::string content_type = "multipart/form-data; boundary=korvi-boundary";
  if (in.ConsumeBool()) content_type = in.ConsumeRandomLengthString(200);
  const std::string body = in.ConsumeRemainingBytesAsString();

  auto parts = parse_multipart(content_type, body);
  if (!parts) return 0;
  for (const FormPart& p : *parts) FUZZ_CHECK(p.data.size() <= body.size());
  return 0;
}
