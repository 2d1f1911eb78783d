#include "http.hpp"

#include <sodium.h>

#include <chrono>
#include <cstdio>
#include <ctime>

namespace korvi_api {

std::string Request::header(const std::string& lower_name) const {
  auto it = headers.find(lower_name);
  return it == headers.end() ? std::string() : it->second;
}

std::optional<std::string> Request::query_one(const std::string& name) const {
  auto it = query.find(name);
  if (it == query.end()) return std::nullopt;
  return it->second;
}

const std::string& Request::param(const std::string& name) const {
  static const std::string empty;
  auto it = params.find(name);
  return it == params.end() ? empty : it->second;
}

Reply ok_json(const json& body, int status) {
  Reply r;
  r.status = status;
  r.body = body.dump();
  return r;
}

Reply no_content() {
  Reply r;
  r.status = 204;
  r.content_type.clear();
  return r;
}

Reply error_reply(int status, const std::string& detail) { return ok_json(json{{"detail", detail}}, status); }

Reply invalid_reply(const std::vector<std::pair<json, std::string>>& problems) {
  json list = json::array();
  for (const auto& [loc, msg] : problems) list.push_back({{"loc", loc}, {"msg", msg}});
  return ok_json(json{{"detail", list}}, 422);
}

Reply not_built(const std::string& what) { return error_reply(501, what + " is not built yet"); }

BodyResult parse_object_body(const Request& req, bool allow_empty) {
  BodyResult out;
  bool blank = req.body.find_first_not_of(" \t\r\n") == std::string::npos;
  if (blank) {
    if (allow_empty) {
      out.value = json::object();
      return out;
    }
    out.error = invalid_reply({{json::array({"body"}), "A JSON object is required"}});
    return out;
  }
  json parsed = json::parse(req.body, nullptr, false);
  if (parsed.is_discarded()) {
    out.error = invalid_reply({{json::array({"body"}), "The body is not valid JSON"}});
    return out;
  }
  if (!parsed.is_object()) {
    out.error = invalid_reply({{json::array({"body"}), "The body must be a JSON object"}});
    return out;
  }
  out.value = std::move(parsed);
  return out;
}

void FieldCheck::fail(const std::string& name, const std::string& msg) {
  problems_.emplace_back(json::array({"body", name}), msg);
}

std::optional<std::string> FieldCheck::str(const std::string& name, bool required) {
  auto it = obj_.find(name);
  if (it == obj_.end() || it->is_null()) {
    if (required) fail(name, "Field required");
    return std::nullopt;
  }
  if (!it->is_string()) {
    fail(name, "Input should be a valid string");
    return std::nullopt;
  }
  return it->get<std::string>();
}

std::optional<bool> FieldCheck::boolean(const std::string& name, bool required) {
  auto it = obj_.find(name);
  if (it == obj_.end() || it->is_null()) {
    if (required) fail(name, "Field required");
    return std::nullopt;
  }
  if (!it->is_boolean()) {
    fail(name, "Input should be a valid boolean");
    return std::nullopt;
  }
  return it->get<bool>();
}

std::optional<double> FieldCheck::number(const std::string& name, bool required) {
  auto it = obj_.find(name);
  if (it == obj_.end() || it->is_null()) {
    if (required) fail(name, "Field required");
    return std::nullopt;
  }
  if (!it->is_number()) {
    fail(name, "Input should be a valid number");
    return std::nullopt;
  }
  return it->get<double>();
}

std::optional<json> FieldCheck::list(const std::string& name, bool required, bool nullable) {
  auto it = obj_.find(name);
  if (it == obj_.end() || (it->is_null() && nullable)) {
    if (required && it == obj_.end()) fail(name, "Field required");
    return it == obj_.end() ? std::nullopt : std::optional<json>(json(nullptr));
  }
  if (!it->is_array()) {
    fail(name, "Input should be a valid list");
    return std::nullopt;
  }
  return *it;
}

std::optional<json> FieldCheck::object(const std::string& name, bool required) {
  auto it = obj_.find(name);
  if (it == obj_.end() || it->is_null()) {
    if (required) fail(name, "Field required");
    return std::nullopt;
  }
  if (!it->is_object()) {
    fail(name, "Input should be a valid object");
    return std::nullopt;
  }
  return *it;
}

std::optional<json> FieldCheck::str_or_null(const std::string& name) {
  auto it = obj_.find(name);
  if (it == obj_.end()) return std::nullopt;
  if (it->is_null()) return json(nullptr);
  if (!it->is_string()) {
    fail(name, "Input should be a valid string or null");
    return std::nullopt;
  }
  return *it;
}

bool valid_id(const std::string& id) {
  if (id.empty() || id.size() > 128) return false;
  for (unsigned char c : id) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

std::string random_token(size_t bytes) {
  // URL-safe base64 without padding keeps tokens inside the id alphabet.
  std::vector<unsigned char> raw(bytes);
  randombytes_buf(raw.data(), raw.size());
  std::string out(sodium_base64_ENCODED_LEN(bytes, sodium_base64_VARIANT_URLSAFE_NO_PADDING), '\0');
  sodium_bin2base64(out.data(), out.size(), raw.data(), raw.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  out.resize(std::char_traits<char>::length(out.c_str()));
  return out;
}

std::string new_id(const std::string& prefix) { return prefix + "_" + random_token(12); }

std::string now_iso() {
  using namespace std::chrono;
  auto now = system_clock::now();
  auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
  std::time_t t = system_clock::to_time_t(now);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms));
  return buf;
}

double now_seconds() {
  using namespace std::chrono;
  return duration_cast<duration<double>>(system_clock::now().time_since_epoch()).count();
}

}  // namespace korvi_api
