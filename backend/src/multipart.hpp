#pragma once
// multipart/form-data bodies, as the page's uploads send them.
#include <optional>
#include <string>
#include <vector>

namespace korvi_api {

struct FormPart {
  std::string name;
  std::string filename;
  // The file name exactly as sent, folders included; `filename` keeps only its last part.
  std::string sent_filename;
  std::string content_type;
  std::string data;
};

// Parses a body by its Content-Type header; none when the body is not multipart or is malformed.
std::optional<std::vector<FormPart>> parse_multipart(const std::string& content_type, const std::string& body);

}  // namespace korvi_api
