/*
 * Turns arriving bytes into lines and lines into events. An unfinished line is kept between calls,
 * so a piece may break anywhere, even between CR and LF. Each ended line goes to the field parser,
 * which gathers fields until a blank line emits them as one event.
 */
#include "outbound/event_stream.hpp"

namespace korvi_api {

std::vector<StreamEvent> EventStreamReader::feed(const std::string& piece) {
  std::vector<StreamEvent> out;
  for (char c : piece) {
    // A CR ends the line at once; an LF straight after it belongs to the same line end.
    if (after_cr_) {
      after_cr_ = false;
      if (c == '\n') continue;
    }
    if (c == '\r' || c == '\n') {
      after_cr_ = c == '\r';
      std::string text;
      text.swap(line_);
      line(text, out);
      continue;
    }
    line_ += c;
  }
  return out;
}

void EventStreamReader::line(const std::string& text, std::vector<StreamEvent>& out) {
  if (text.empty()) {
    // With no data line seen, a blank line emits nothing yet still resets the event name; the id
    // carries over to later events.
    if (has_data_) {
      StreamEvent e;
      if (!event_.empty()) e.event = event_;
      e.data = data_;
      e.id = id_;
      out.push_back(std::move(e));
    }
    event_.clear();
    data_.clear();
    has_data_ = false;
    return;
  }
  if (text[0] == ':') return;
  auto colon = text.find(':');
  std::string field = text.substr(0, colon), value = colon == std::string::npos ? "" : text.substr(colon + 1);
  // Just one space is dropped: a value sent as two spaces and "x" keeps one of them.
  if (!value.empty() && value[0] == ' ') value.erase(0, 1);
  if (field == "data") {
    if (has_data_) data_ += '\n';
    data_ += value;
    has_data_ = true;
  } else if (field == "event") {
    event_ = value;
  } else if (field == "id") {
    id_ = value;
  }
}

}  // namespace korvi_api
