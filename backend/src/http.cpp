/*
 * Holds the plumbing the handlers share: reading a request, checking its JSON body, building
 * replies, and making ids and times. A body goes through parse_object_body, which yields either an
 * object or a finished error reply, and FieldCheck then reads typed fields from that object and
 * gathers problems as it goes. JSON replies are built through ok_json, so they share one way of
 * writing text. Query strings are split and decoded by parse_query, while valid_id guards ids that
 * come from outside.
 */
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

// A name given without a value yields an empty string, not nullopt: "?size=" therefore skips a
// caller's value_or default.
std::optional<std::string> Request::query_one(const std::string& name) const {
  auto it = query.find(name);
  if (it == query.end()) return std::nullopt;
  return it->second;
}

// The static empty string gives the returned reference something to point at when the name is
// absent, so a missing and an empty parameter look the same.
const std::string& Request::param(const std::string& name) const {
  static const std::string empty;
  auto it = params.find(name);
  return it == params.end() ? empty : it->second;
}

// Bytes that are not valid UTF-8 become the replacement character; a plain dump() would throw on
// them.
std::string dump_json(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

// Steps back over UTF-8 continuation bytes (10xxxxxx): position 1 inside a two-byte "é" becomes 0.
// A position at or past the end is returned unchanged.
size_t char_start(const std::string& text, size_t pos) {
  while (pos > 0 && pos < text.size() && (static_cast<unsigned char>(text[pos]) & 0xC0) == 0x80) --pos;
  return pos;
}

// Counts code points, not bytes: "aéb" cut to 2 keeps three bytes, and no character is split.
std::string cut_text(const std::string& text, size_t max_chars) {
  size_t bytes = 0;
  for (size_t chars = 0; bytes < text.size() && chars < max_chars; ++chars) {
    ++bytes;
    while (bytes < text.size() && (static_cast<unsigned char>(text[bytes]) & 0xC0) == 0x80) ++bytes;
  }
  return text.substr(0, bytes);
}

Reply ok_json(const json& body, int status) {
  Reply r;
  r.status = status;
  r.body = dump_json(body);
  return r;
}

Reply no_content() {
  Reply r;
  r.status = 204;
  r.content_type.clear();
  return r;
}

Reply error_reply(int status, const std::string& detail) { return ok_json(json{{"detail", detail}}, status); }

// Here "detail" is a list of loc and msg pairs, while error_reply makes it a plain string, so
// readers must expect both.
Reply invalid_reply(const std::vector<std::pair<json, std::string>>& problems) {
  json list = json::array();
  for (const auto& [loc, msg] : problems) list.push_back({{"loc", loc}, {"msg", msg}});
  return ok_json(json{{"detail", list}}, 422);
}

Reply not_built(const std::string& what) { return error_reply(501, what + " is not built yet"); }

// Copying or printing a JSON value recurses once per level of nesting, so a body nested a few
// hundred thousand levels deep would exhaust the stack and take the whole backend down. No request
// of this API comes near this depth; deeper bodies are refused before they are parsed.
constexpr int kMaxBodyDepth = 100;

// Brackets inside strings don't count, and the escape flag keeps \" from ending a string early.
// Depth 100 passes and the 101st open bracket is refused; malformed text is left to the parser.
bool nested_too_deeply(const std::string& text) {
  int depth = 0;
  bool in_string = false, escaped = false;
  for (char c : text) {
    if (in_string) {
      if (escaped)
        escaped = false;
      else if (c == '\\')
        escaped = true;
      else if (c == '"')
        in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxBodyDepth) return true;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return false;
}

namespace {}  // namespace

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
  if (nested_too_deeply(req.body)) {
    out.error = invalid_reply({{json::array({"body"}), "The body is nested too deeply"}});
    return out;
  }
  // With exceptions turned off, bad JSON comes back as a discarded value, which must be tested
  // before the object check to get its own message.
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

// Null counts as missing: a problem if the field is required, silently nullptr if not. The
// returned pointer refers into obj_, so callers copy the value out.
const json* FieldCheck::typed(const std::string& name, bool required, bool (json::*is)() const noexcept,
                              const char* msg) {
  auto it = obj_.find(name);
  if (it == obj_.end() || it->is_null()) {
    if (required) fail(name, "Field required");
    return nullptr;
  }
  if (!((*it).*is)()) {
    fail(name, msg);
    return nullptr;
  }
  return &*it;
}

std::optional<std::string> FieldCheck::str(const std::string& name, bool required) {
  if (auto* v = typed(name, required, &json::is_string, "Input should be a valid string")) return v->get<std::string>();
  return std::nullopt;
}

std::optional<bool> FieldCheck::boolean(const std::string& name, bool required) {
  if (auto* v = typed(name, required, &json::is_boolean, "Input should be a valid boolean")) return v->get<bool>();
  return std::nullopt;
}

std::optional<double> FieldCheck::number(const std::string& name, bool required) {
  if (auto* v = typed(name, required, &json::is_number, "Input should be a valid number")) return v->get<double>();
  return std::nullopt;
}

// An allowed null is handled first because typed() would treat it as missing. The caller gets JSON
// null for it and nullopt for an absent or wrong field.
std::optional<json> FieldCheck::list(const std::string& name, bool required, bool nullable) {
  auto it = obj_.find(name);
  if (it != obj_.end() && it->is_null() && nullable) return json(nullptr);
  if (auto* v = typed(name, required, &json::is_array, "Input should be a valid list")) return *v;
  return std::nullopt;
}

std::optional<json> FieldCheck::object(const std::string& name, bool required) {
  if (auto* v = typed(name, required, &json::is_object, "Input should be a valid object")) return *v;
  return std::nullopt;
}

// Absent gives nullopt and null gives JSON null, so the two stay distinct. A wrong type also gives
// nullopt, but records a problem.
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

namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A malformed escape stays as typed, so "100%" is unchanged. "+" becomes a space, while "%2B"
// gives a real plus.
std::string decode_component(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    int hi = -1, lo = -1;
    if (s[i] == '%' && i + 2 < s.size()) {
      hi = hex_digit(s[i + 1]);
      lo = hex_digit(s[i + 2]);
    }
    if (s[i] == '+') {
      out.push_back(' ');
    } else if (hi >= 0 && lo >= 0) {
      out.push_back(static_cast<char>(hi * 16 + lo));
      i += 2;
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

}  // namespace

// Splits before decoding, so an encoded "&" or "=" stays inside its value. "a=1&b&c=x=y" gives a
// as "1", b as empty and c as "x=y".
std::multimap<std::string, std::string> parse_query(const std::string& s) {
  std::multimap<std::string, std::string> out;
  size_t i = 0;
  while (i <= s.size()) {
    size_t j = s.find('&', i);
    if (j == std::string::npos) j = s.size();
    std::string part = s.substr(i, j - i);
    if (!part.empty()) {
      size_t eq = part.find('=');
      if (eq == std::string::npos)
        out.emplace(decode_component(part), "");
      else
        out.emplace(decode_component(part.substr(0, eq)), decode_component(part.substr(eq + 1)));
    }
    i = j + 1;
  }
  return out;
}

// Leaves out "/" and ".", so an accepted id used as a file name stays a single entry in its
// directory.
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
  // The encoded length includes a closing NUL, which the resize below drops: 12 bytes become 16
  // characters.
  std::string out(sodium_base64_ENCODED_LEN(bytes, sodium_base64_VARIANT_URLSAFE_NO_PADDING), '\0');
  sodium_bin2base64(out.data(), out.size(), raw.data(), raw.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  out.resize(std::char_traits<char>::length(out.c_str()));
  return out;
}

std::string new_id(const std::string& prefix) { return prefix + "_" + random_token(12); }

// UTC with fixed-width fields, so these strings sort in time order.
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

// Uses the wall clock, since values such as ready_at are stored and compared again after a
// restart.
double now_seconds() {
  using namespace std::chrono;
  return duration_cast<duration<double>>(system_clock::now().time_since_epoch()).count();
}

}  // namespace korvi_api
