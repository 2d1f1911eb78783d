// What is decided from a request's head alone, before libsoup reads its body: the name it was
// sent to, the page that sent it, who is calling, and how much it may send. A refused body is
// never kept in memory.
#include <gio/gio.h>
#include <libsoup/soup.h>

#include <algorithm>

#include "auth.hpp"
#include "server/cors.hpp"
#include "server/impl.hpp"

namespace korvi_api {

namespace {

// Nobody needs more than this before saying who they are: sign-in forms and tickets are tiny.
constexpr size_t kUnsignedBodyLimit = 1024 * 1024;

bool digits(const std::string& s) { return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos; }

// A name this machine's loopback answers to. Any other name means the request came through a
// name someone else controls (a rebound DNS name), whatever address it finally reached.
bool loopback_host(std::string host) {
  for (auto& c : host) c = static_cast<char>(g_ascii_tolower(c));
  std::string name = host, port;
  if (host.rfind("[", 0) == 0) {
    size_t close = host.find(']');
    if (close == std::string::npos) return false;
    name = host.substr(0, close + 1);
    port = host.substr(close + 1);
  } else if (size_t colon = host.find(':'); colon != std::string::npos) {
    name = host.substr(0, colon);
    port = host.substr(colon);
  }
  if (!port.empty() && (port[0] != ':' || !digits(port.substr(1)))) return false;
  return name == "127.0.0.1" || name == "localhost" || name == "[::1]";
}

bool changes_state(const std::string& method) { return method != "GET" && method != "HEAD" && method != "OPTIONS"; }

std::string too_big(size_t limit) {
  return "That file is too big. The limit is " + std::to_string(std::max<size_t>(1, limit / (1024 * 1024))) + " MB.";
}

// libsoup reads a request's whole body before it answers, whatever an early handler decided. A
// refusal is therefore written straight onto the socket and the sending side shut; what the
// client still sends is read but no longer kept, and one that sends on far beyond the limit is
// cut off.
constexpr size_t kDrainBytes = 16 * 1024 * 1024;

struct BodyWatch {
  size_t limit;
  size_t seen = 0;
  bool refused = false;
};

void refuse(SoupServerMessage* msg, int status, const std::string& detail) {
  std::string body = dump_json({{"detail", detail}});
  std::string head = "HTTP/1.1 " + std::to_string(status) + " " + soup_status_get_phrase(status) +
                     "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
                     "\r\nConnection: close\r\n";
  const char* origin = soup_message_headers_get_one(soup_server_message_get_request_headers(msg), "Origin");
  if (origin && trusted_origin(origin))
    head += "Access-Control-Allow-Origin: " + std::string(origin) + "\r\nVary: Origin\r\n";
  const std::string bytes = head + "\r\n" + body;
  if (GSocket* sock = soup_server_message_get_socket(msg)) {
    g_socket_send(sock, bytes.data(), bytes.size(), nullptr, nullptr);
    g_socket_shutdown(sock, FALSE, TRUE, nullptr);
  }
  SoupMessageBody* request_body = soup_server_message_get_request_body(msg);
  soup_message_body_set_accumulate(request_body, FALSE);
  soup_message_body_truncate(request_body);
  // Set, so the handler never runs once the body is in; libsoup's own reply then finds the
  // sending side shut and the connection ends.
  soup_server_message_set_status(msg, status, nullptr);
}

void on_chunk(SoupServerMessage* msg, GBytes* chunk, gpointer data) {
  auto* w = static_cast<BodyWatch*>(data);
  w->seen += g_bytes_get_size(chunk);
  if (w->seen <= w->limit) return;
  if (!w->refused) {
    w->refused = true;
    refuse(msg, 413, too_big(w->limit));
  } else if (w->seen > w->limit + kDrainBytes) {
    if (GSocket* sock = soup_server_message_get_socket(msg)) g_socket_shutdown(sock, TRUE, TRUE, nullptr);
  }
}

// Counts the body as it comes: past `limit` it is refused; once refused, it is drained.
void watch_body(SoupServerMessage* msg, size_t limit, bool refused) {
  auto* watch = new BodyWatch{limit, 0, refused};
  g_signal_connect_data(
      msg, "got-chunk", G_CALLBACK(on_chunk), watch,
      [](gpointer data, GClosure*) { delete static_cast<BodyWatch*>(data); }, static_cast<GConnectFlags>(0));
}

}  // namespace

void Server::Impl::admit(SoupServerMessage* msg) {
  auto* headers = soup_server_message_get_request_headers(msg);
  const std::string method = soup_server_message_get_method(msg);
  auto refuse_all = [&](int status, const std::string& detail) {
    refuse(msg, status, detail);
    watch_body(msg, 0, true);
  };
  if (const char* host = soup_message_headers_get_one(headers, "Host"); host && !loopback_host(host))
    return refuse_all(403, "This address does not serve Korvi.");
  // Another web site open in the user's browser may send simple requests here; they must not
  // change anything. Pages of the app and of this machine's loopback may.
  const char* origin = soup_message_headers_get_one(headers, "Origin");
  if (origin && changes_state(method) && !trusted_origin(origin))
    return refuse_all(403, "Requests from other web pages are not accepted.");

  const bool chunked = soup_message_headers_get_encoding(headers) == SOUP_ENCODING_CHUNKED;
  const goffset length = soup_message_headers_get_content_length(headers);
  if (!chunked && length <= 0) return;

  GUri* uri = soup_server_message_get_uri(msg);
  std::vector<std::string> segs;
  const Route* route = nullptr;
  if (split_path(g_uri_get_path(uri), segs)) route = app.router->match(method, segs).route;
  size_t limit = app.opts.upload_limit;
  if (route) {
    Request req;
    req.method = method;
    req.query = parse_query(g_uri_get_query(uri) ? g_uri_get_query(uri) : "");
    soup_message_headers_foreach(
        headers,
        [](const char* name, const char* value, gpointer data) {
          std::string key = name;
          for (auto& c : key) c = static_cast<char>(g_ascii_tolower(c));
          static_cast<Request*>(data)->headers[key] = value;
        },
        &req);
    // Who is calling is known from the head: a caller without the row's credentials is not
    // worth reading a body from.
    if (auto refusal = authenticate(app, route->kind, req))
      return refuse_all(refusal->status, json::parse(refusal->body, nullptr, false).value("detail", ""));
    if (route->kind == Kind::Open || route->kind == Kind::Page) limit = std::min(limit, kUnsignedBodyLimit);
  } else {
    limit = std::min(limit, kUnsignedBodyLimit);
  }
  if (!chunked && static_cast<size_t>(length) > limit) {
    // A body of announced length ends by itself. A browser sends the whole body before it reads
    // the reply, so the body is read to its end (and dropped); cut off early, the browser sees a
    // broken connection instead of the sentence naming the limit.
    refuse(msg, 413, too_big(limit));
    return watch_body(msg, static_cast<size_t>(length), true);
  }
  watch_body(msg, limit, false);
}

}  // namespace korvi_api
