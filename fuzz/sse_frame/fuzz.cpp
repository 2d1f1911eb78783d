// The SSE framer: whatever an event carries (any id, event name and data, text in any bytes),
// the stream gets exactly one event that reads back as what was sent.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>
#include <vector>

#include "check.hpp"
#include "sse.hpp"

using namespace korvi_api;

namespace {

struct Event {
  std::string id, event, data;
  int blank_lines = 0;
};

// Reads a framed stream as a client does: fields up to the blank line that ends an event.
std::vector<Event> read_events(const std::string& stream) {
  std::vector<Event> out;
  Event cur;
  bool open = false;
  size_t at = 0;
  while (at < stream.size()) {
    size_t nl = stream.find('\n', at);
    if (nl == std::string::npos) nl = stream.size();
    std::string line = stream.substr(at, nl - at);
    at = nl + 1;
    if (line.empty()) {
      if (open) out.push_back(cur);
      cur = {};
      open = false;
      continue;
    }
    open = true;
    const size_t colon = line.find(':');
    const std::string field = line.substr(0, colon);
    std::string value = colon == std::string::npos ? "" : line.substr(colon + 1);
    if (!value.empty() && value[0] == ' ') value.erase(0, 1);
    if (field == "id") cur.id = value;
    if (field == "event") cur.event = value;
    if (field == "data") cur.data += value;
  }
  if (open) out.push_back(cur);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const long long id = in.ConsumeIntegral<long long>();
  const std::string name = in.ConsumeRandomLengthString(64);
  const std::string payload = in.ConsumeRemainingBytesAsString();
  // The payload as JSON when it is JSON, otherwise as one text field.
  json value = json::parse(payload, nullptr, false);
  if (value.is_discarded()) value = json{{"text", payload}};

  const std::string framed = sse_event(id, name, value);
  FUZZ_CHECK(framed.find('\r') == std::string::npos);
  const auto events = read_events(framed);
  FUZZ_CHECK(events.size() == 1);
  FUZZ_CHECK(events[0].id == std::to_string(id));
  std::string one_line;
  for (char c : name)
    if (c != '\n' && c != '\r') one_line += c;
  FUZZ_CHECK(events[0].event == one_line);
  const json back = json::parse(events[0].data, nullptr, false);
  FUZZ_CHECK(!back.is_discarded());
  FUZZ_CHECK(back == json::parse(dump_json(value)));

  const auto plain = read_events(sse_data(value));
  FUZZ_CHECK(plain.size() == 1 && json::parse(plain[0].data, nullptr, false) == back);
  return 0;
}
