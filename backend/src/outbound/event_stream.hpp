#pragma once
// Reading a server-sent event stream as it arrives: bytes in, whole events out. Lines may end in
// LF, CRLF or CR; "data" lines join with LF; a blank line ends an event; comments are skipped.
#include <string>
#include <vector>

namespace korvi_api {

struct StreamEvent {
  std::string event = "message";
  std::string data;
  std::string id;
};

class EventStreamReader {
 public:
  // The events completed by this piece, in order.
  std::vector<StreamEvent> feed(const std::string& piece);
  // Bytes held for an event not yet complete.
  size_t pending() const { return line_.size() + data_.size(); }

 private:
  void line(const std::string& text, std::vector<StreamEvent>& out);
  std::string line_;
  bool after_cr_ = false;
  std::string event_, data_, id_;
  bool has_data_ = false;
};

}  // namespace korvi_api
