#pragma once
// Server-sent event framing: LF line endings, one line per field, a blank line after each event.
#include <string>

#include "http.hpp"

namespace korvi_api {

inline std::string sse_data(const json& data) { return "data: " + dump_json(data) + "\n\n"; }

inline std::string sse_event(long long id, const std::string& event, const json& data) {
  // A line break in the name would end its field early and could start a field or an event of its
  // own; the name keeps everything else.
  std::string name;
  for (char c : event)
    if (c != '\n' && c != '\r') name += c;
  return "id: " + std::to_string(id) + "\nevent: " + name + "\ndata: " + dump_json(data) + "\n\n";
}

}  // namespace korvi_api
