#pragma once
// Transport-neutral request and reply types. Handlers see only these; libsoup stays in server.cpp.
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace korvi_api {

using json = nlohmann::json;

struct User {
  std::string id;
  std::string email;
  std::string display_name;
};

struct Request {
  std::string method;
  std::string path;                           // decoded path as matched
  std::map<std::string, std::string> params;  // path parameters, decoded
  std::multimap<std::string, std::string> query;
  std::map<std::string, std::string> headers;  // lower-case names
  std::string body;
  std::optional<User> user;  // set for authenticated routes
  std::string session_token;

  std::string header(const std::string& lower_name) const;
  std::optional<std::string> query_one(const std::string& name) const;
  const std::string& param(const std::string& name) const;
};

// Writes to an open streamed reply. Every call happens on the server's main context.
class Sink {
 public:
  virtual ~Sink() = default;
  virtual void write(std::string chunk) = 0;
  virtual void end() = 0;
  // A sink is closed once the client went away or end() was called; writes are then dropped.
  virtual bool closed() const = 0;
  // Drops the connection without finishing the chunked body (test control's "dropped").
  virtual void abort() = 0;
  // Called once when the sink closes for any reason.
  virtual void on_close(std::function<void()> fn) = 0;
  // Until the first write (or send_head) the head is still open: a header learnt from the work
  // itself, such as how long the first bytes took, can be added then.
  virtual void set_header(const std::string& name, const std::string& value) = 0;
  // Sends the head now, with no body bytes yet.
  virtual void send_head() = 0;
};

// One upgraded WebSocket connection. Every call happens on the server's main context.
class SocketPeer {
 public:
  virtual ~SocketPeer() = default;
  virtual void send_text(const std::string& text) = 0;
  // A close frame with the code, then the connection ends.
  virtual void close(unsigned short code, const std::string& reason) = 0;
  // Cuts the connection without a close frame, as a broken network would.
  virtual void drop() = 0;
  virtual bool closed() const = 0;
};

// What a socket handler does with the frames of its connection.
struct SocketEvents {
  std::function<void(const std::string&)> text;
  std::function<void(const std::string&)> binary;
  std::function<void()> closed;  // once, however the connection ended
};

struct Reply;
// Finishes a reply that waited for slow work (see off_loop.hpp): called on the server's main
// loop with what makes the reply; the server runs it only while it still serves.
using Answer = std::function<void(const std::function<Reply()>&)>;

struct Reply {
  int status = 200;
  std::string body;
  std::string content_type = "application/json";
  std::vector<std::pair<std::string, std::string>> headers;
  bool close_connection = false;
  // Set for streamed replies: called with the open sink after the head is sent.
  std::function<void(std::shared_ptr<Sink>)> stream;
  // Set for WebSocket rows: the upgrade goes ahead and this is called with the open connection.
  std::function<SocketEvents(std::shared_ptr<SocketPeer>)> socket;
  // Set for replies made after slow work off the main loop: called with the answer to give then.
  std::function<void(Answer)> later;
};

// Reply builders shared by every handler: the one error path lives here.
Reply ok_json(const json& body, int status = 200);
Reply no_content();
Reply error_reply(int status, const std::string& detail);
// 422 with detail as a list of {loc, msg}.
Reply invalid_reply(const std::vector<std::pair<json, std::string>>& problems);
// True when a JSON text nests deeper than any request of this API may; such text is refused
// unparsed, since handling it would exhaust the stack.
bool nested_too_deeply(const std::string& text);
Reply not_built(const std::string& what);

// The body as a JSON object; on malformed JSON or a non-object returns a 422 reply instead.
struct BodyResult {
  json value;
  std::optional<Reply> error;
};
BodyResult parse_object_body(const Request& req, bool allow_empty = true);

// Field checks that collect 422 problems; a missing optional field is fine.
class FieldCheck {
 public:
  explicit FieldCheck(const json& obj) : obj_(obj) {}
  // It keeps a reference: a temporary would be gone before the first field is read.
  explicit FieldCheck(json&&) = delete;
  std::optional<std::string> str(const std::string& name, bool required = false);
  std::optional<bool> boolean(const std::string& name, bool required = false);
  std::optional<double> number(const std::string& name, bool required = false);
  std::optional<json> list(const std::string& name, bool required = false, bool nullable = false);
  std::optional<json> object(const std::string& name, bool required = false);
  // A string field that may also be null; returns nullopt for missing, json null for null.
  std::optional<json> str_or_null(const std::string& name);
  bool ok() const { return problems_.empty(); }
  Reply reply() const { return invalid_reply(problems_); }
  void fail(const std::string& name, const std::string& msg);

 private:
  const json* typed(const std::string& name, bool required, bool (json::*is)() const noexcept, const char* msg);
  const json& obj_;
  std::vector<std::pair<json, std::string>> problems_;
};

// A string member, or "" when it is missing or not a string (stored records may hold null).
inline std::string text_of(const json& obj, const char* key) {
  if (!obj.is_object()) return {};
  auto it = obj.find(key);
  return it != obj.end() && it->is_string() ? it->get<std::string>() : std::string();
}
inline std::string text_of(const std::optional<json>& obj, const char* key) {
  return obj ? text_of(*obj, key) : std::string();
}

// JSON text for the wire. Bytes that are not UTF-8 become U+FFFD instead of failing the reply.
std::string dump_json(const json& value);
// At most `max_chars` characters of UTF-8 text, never ending inside a character. Every cut of text
// shown to people goes through here.
std::string cut_text(const std::string& text, size_t max_chars);
// The first byte of the UTF-8 character holding byte `pos`: where a cut at `pos` may fall.
size_t char_start(const std::string& text, size_t pos);

bool valid_id(const std::string& id);
// Parses a query string or an application/x-www-form-urlencoded body.
std::multimap<std::string, std::string> parse_query(const std::string& s);
std::string new_id(const std::string& prefix);
std::string random_token(size_t bytes);
std::string now_iso();
double now_seconds();

}  // namespace korvi_api
