/*
 * Runs a libsoup server on its own thread and main context and answers MCP and plain web requests
 * with fixed replies. Each request enters through handle, which records it under the mutex and
 * then picks a handler by path. Both MCP transports take their JSON-RPC replies from answer, so
 * they differ only in framing and session rules. The recorded requests are shared with the test's
 * thread, while sessions and open streams stay on the server's. The constructor blocks until the
 * port is known, and the destructor joins the thread before freeing the loop and context it runs
 * on.
 */
#include "fake_services.hpp"

#include <gio/gio.h>
#include <libsoup/soup.h>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <thread>

namespace korvi_test {

using json = nlohmann::json;

namespace {

// The list comes in two pages: any cursor but "page-2" gives the first, whose nextCursor leads to
// the second. A client that stops after one page sees read_page and echo but misses drop_page. The
// three tools differ in their hints: read-only, none and destructive.
json tools_page(const std::string& cursor) {
  if (cursor == "page-2")
    return {{"tools", {{{"name", "drop_page"}, {"description", "Deletes a page."}, {"annotations", {{"destructiveHint", true}}},
                        {"inputSchema", {{"type", "object"}}}}}}};
  return {{"tools",
           {{{"name", "read_page"}, {"title", "Read a page"}, {"description", "Reads a page."}, {"annotations", {{"readOnlyHint", true}}},
             {"inputSchema", {{"type", "object"}}}},
            {{"name", "echo"}, {"description", "Says back what it was given."}, {"inputSchema", {{"type", "object"}}}}}},
          {"nextCursor", "page-2"}};
}

// The answer to one JSON-RPC message; none for a notification (or an answer the client sent).
std::optional<json> answer(const json& m) {
  // A message without an id is a notification, and one without a method is a reply, such as the
  // client's to the "srv-1" ping. A body that failed to parse is no object, so it ends here too.
  if (!m.is_object() || !m.contains("id") || !m.contains("method")) return std::nullopt;
  json out = {{"jsonrpc", "2.0"}, {"id", m["id"]}};
  std::string method = m.value("method", "");
  // An absent params becomes an empty object, because value() throws on anything that is not an
  // object.
  json params = m.value("params", json::object());
  if (method == "initialize") {
    out["result"] = {{"protocolVersion", "2025-03-26"}, {"capabilities", {{"tools", json::object()}}}, {"serverInfo", {{"name", "fake"}, {"version", "1"}}}};
  } else if (method == "tools/list") {
    out["result"] = tools_page(params.value("cursor", ""));
  } else if (method == "tools/call" && params.value("name", "") == "echo") {
    // The JSON pointer gives the default when any level is missing, so a call without arguments is
    // answered with "echo: " and nothing after it.
    out["result"] = {{"content", {{{"type", "text"}, {"text", "echo: " + params.value("/arguments/text"_json_pointer, std::string())}}}}};
  } else if (method == "tools/call" && params.value("name", "") == "read_page") {
    out["result"] = {{"content", {{{"type", "text"}, {"text", "page " + params.value("/arguments/id"_json_pointer, std::string()) + " says hi"}}}}};
  } else if (method == "tools/call") {
    // Reached after the callable names have been tried, so drop_page ends here as well: it is
    // listed but cannot be called.
    out["error"] = {{"code", -32602}, {"message", "Unknown tool"}};
  } else {
    out["error"] = {{"code", -32601}, {"message", "Method not found"}};
  }
  return out;
}

// dump() without an indent stays on one line and escapes line breaks inside strings, so one data
// line holds any message; the blank line ends the event.
std::string event(const json& m) { return "event: message\ndata: " + m.dump() + "\n\n"; }

// SOUP_MEMORY_COPY makes libsoup keep its own bytes, so callers may pass a temporary as the body.
// A null type goes only with an empty body.
void respond(SoupServerMessage* msg, int status, const char* type, const std::string& body) {
  soup_server_message_set_status(msg, status, nullptr);
  soup_server_message_set_response(msg, type, SOUP_MEMORY_COPY, body.data(), body.size());
}

// Opens a chunked event stream that stays open after `first`.
void open_stream(SoupServerMessage* msg, const std::string& first) {
  soup_server_message_set_status(msg, 200, nullptr);
  auto* h = soup_server_message_get_response_headers(msg);
  // The length is not known in advance, so the body must be chunked. Nothing calls
  // soup_message_body_complete, which is why the client never sees the response end.
  soup_message_headers_set_encoding(h, SOUP_ENCODING_CHUNKED);
  soup_message_headers_replace(h, "Content-Type", "text/event-stream");
  soup_server_message_pause(msg);
  soup_message_body_append(soup_server_message_get_response_body(msg), SOUP_MEMORY_COPY, first.data(), first.size());
  soup_server_message_unpause(msg);
}

// For a stream begun by open_stream. libsoup stops writing once the queued chunks are sent, so
// without the unpause the new text would stay in the queue.
void write_more(SoupServerMessage* msg, const std::string& text) {
  soup_message_body_append(soup_server_message_get_response_body(msg), SOUP_MEMORY_COPY, text.data(), text.size());
  soup_server_message_unpause(msg);
}

}  // namespace

// With exceptions off, a body that does not parse gives a discarded value, which is not an object;
// test is_object() before reading fields, since value() would throw.
json SeenRequest::message() const { return json::parse(body, nullptr, false); }

struct FakeServices::Impl {
  GMainContext* ctx = g_main_context_new();
  // Built from ctx, so it must stay declared after it.
  GMainLoop* loop = g_main_loop_new(ctx, FALSE);
  SoupServer* server = nullptr;
  std::thread thread;
  // Stays 0 unless listening succeeded; the thread and the constructor both read it as the sign of
  // success.
  unsigned port = 0;

  mutable std::mutex mutex;
  std::vector<SeenRequest> seen;
  // Touched on the server's thread only.
  std::set<std::string> sessions;
  // Maps a session to its stream without owning it. The reference in held keeps the pointer valid,
  // so a stream must go through hold before it is stored here.
  std::map<std::string, SoupServerMessage*> legacy;  // open event streams of the older transport
  std::vector<SoupServerMessage*> held;              // every stream left open, released at the end
  // One counter serves both transports, so a number is not used twice: "sess-1" may be followed by
  // "legacy-2".
  int next = 1;

  void handle(SoupServerMessage* msg, const std::string& path);
  void streamable(SoupServerMessage* msg, const std::string& path, const SeenRequest& r);
  void legacy_stream(SoupServerMessage* msg, const std::string& path);
  void legacy_post(SoupServerMessage* msg, const SeenRequest& r);
  void web_api(SoupServerMessage* msg, const std::string& path, const SeenRequest& r);

  // Takes a reference of its own, so the message outlives the handler; the server's thread drops
  // it after the loop ends. The same pointer is returned so that calls can be nested.
  SoupServerMessage* hold(SoupServerMessage* msg) {
    held.push_back(SOUP_SERVER_MESSAGE(g_object_ref(msg)));
    return msg;
  }
};

void FakeServices::Impl::handle(SoupServerMessage* msg, const std::string& path) {
  SeenRequest r;
  r.method = soup_server_message_get_method(msg);
  r.path = path;
  if (const char* q = g_uri_get_query(soup_server_message_get_uri(msg))) r.query = q;
  SoupMessageBody* body = soup_server_message_get_request_body(msg);
  if (body && body->length) r.body.assign(body->data, body->length);
  soup_message_headers_foreach(
      soup_server_message_get_request_headers(msg),
      [](const char* n, const char* v, gpointer out) {
        // Header names are case-insensitive in HTTP, and the lookups below use lower case. A
        // repeated header keeps its last value.
        std::string name = n;
        for (auto& c : name) c = static_cast<char>(g_ascii_tolower(c));
        (*static_cast<std::map<std::string, std::string>*>(out))[name] = v;
      },
      &r.headers);
  {
    // Recorded before any answer is given, refusals included, so a test that has its reply will
    // find the request in seen().
    std::lock_guard lock(mutex);
    seen.push_back(r);
  }
  if (path == "/mcp" || path == "/stream/mcp" || path == "/keyed/mcp") return streamable(msg, path, r);
  if (path == "/sse" || path == "/elsewhere/sse") return legacy_stream(msg, path);
  if (path == "/messages") return legacy_post(msg, r);
  if (path.rfind("/api/", 0) == 0) return web_api(msg, path, r);
  if (path == "/notmcp") return respond(msg, 200, "text/html", "<!doctype html><p>A web page.</p>");
  respond(msg, 404, "text/plain", "not here");
}

// The checks run in order: key, DELETE, other methods, session. A wrong key is therefore refused
// before the session is looked at, and an unknown session before the message is answered.
void FakeServices::Impl::streamable(SoupServerMessage* msg, const std::string& path, const SeenRequest& r) {
  if (path == "/keyed/mcp" && r.headers.count("x-api-key") == 0) return respond(msg, 401, "application/json", R"({"error":"unauthorized"})");
  // at() throws on a missing header, so this relies on the check above it.
  if (path == "/keyed/mcp" && r.headers.at("x-api-key") != "k-123") return respond(msg, 401, "application/json", R"({"error":"unauthorized"})");
  std::string session = r.headers.count("mcp-session-id") ? r.headers.at("mcp-session-id") : "";
  if (r.method == "DELETE") {
    // Ending a session works once: the first DELETE gets 200 and a second one 404. A missing
    // header looks up the empty string, which is never stored, since ids begin with "sess-".
    bool known = sessions.erase(session) > 0;
    return respond(msg, known ? 200 : 404, "text/plain", "");
  }
  if (r.method != "POST") return respond(msg, 405, "text/plain", "Method not allowed");
  json m = r.message();
  bool init = m.is_object() && m.value("method", "") == "initialize";
  // Notifications need a live session too; only initialize may come without one.
  if (!init && !sessions.count(session)) return respond(msg, 400, "application/json", R"({"jsonrpc":"2.0","error":{"code":-32000,"message":"No valid session"},"id":null})");
  if (init) {
    session = "sess-" + std::to_string(next++);
    sessions.insert(session);
    soup_message_headers_replace(soup_server_message_get_response_headers(msg), "Mcp-Session-Id", session.c_str());
  }
  auto a = answer(m);
  // Notifications and the client's reply to the ping have no answer, so they get a bare 202.
  if (!a) return respond(msg, 202, nullptr, "");
  if (path != "/stream/mcp") return respond(msg, 200, "application/json", a->dump());
  // A log line and a ping from the server come first; the answer arrives in two pieces, and the
  // stream stays open after it.
  json note = {{"jsonrpc", "2.0"}, {"method", "notifications/message"}, {"params", {{"level", "info"}, {"data", "working"}}}};
  // Carrying both an id and a method, this is a request to the client, whose reply arrives as a
  // separate POST.
  json ping = {{"jsonrpc", "2.0"}, {"id", "srv-1"}, {"method", "ping"}};
  std::string text = event(*a);
  // The cut falls inside the answer's event: 101 bytes split into 50 and 51, so a client must
  // buffer up to the blank line. The "id: 7" line belongs to that same event, and line endings are
  // mixed.
  open_stream(hold(msg), ": comment\r\n\r\n" + event(note) + event(ping) + "id: 7\r\n" + text.substr(0, text.size() / 2));
  write_more(msg, text.substr(text.size() / 2));
}

// The first event tells the client where to post. From /sse it is a relative path, otherwise a
// full URL on another loopback host, so the origin differs though the port is the same.
void FakeServices::Impl::legacy_stream(SoupServerMessage* msg, const std::string& path) {
  std::string session = "legacy-" + std::to_string(next++);
  std::string where = path == "/sse" ? "/messages?session=" + session
                                     : "http://127.0.0.2:" + std::to_string(port) + "/messages?session=" + session;
  legacy[session] = hold(msg);
  open_stream(msg, "event: endpoint\ndata: " + where + "\n\n");
}

void FakeServices::Impl::legacy_post(SoupServerMessage* msg, const SeenRequest& r) {
  // "session=" has 8 characters, so "session=legacy-1" leaves "legacy-1". It must come first in
  // the query, or the session stays empty and gets 404.
  std::string session = r.query.rfind("session=", 0) == 0 ? r.query.substr(8) : "";
  auto it = legacy.find(session);
  if (it == legacy.end()) return respond(msg, 404, "text/plain", "Unknown session");
  respond(msg, 202, "text/plain", "Accepted");
  // The POST itself gets only the 202; the JSON-RPC answer travels down the stream that opened the
  // session.
  if (auto a = answer(r.message())) write_more(it->second, event(*a));
}

void FakeServices::Impl::web_api(SoupServerMessage* msg, const std::string& path, const SeenRequest& r) {
  auto header = [&](const char* n) { return r.headers.count(n) ? r.headers.at(n) : std::string(); };
  // The length 8 covers name, colon and password without the terminating zero.
  gchar* basic = g_base64_encode(reinterpret_cast<const guchar*>("ana:pw-1"), 8);
  // Any one of four forms is enough. The query must match as a whole, so a further parameter
  // beside the key makes it fail. Only /api/me looks at the result.
  bool ok = header("authorization") == "Bearer good-key" || header("x-key") == "good-key" || r.query == "api_key=good-key" ||
            header("authorization") == std::string("Basic ") + basic;
  g_free(basic);
  if (path == "/api/openapi.json") {
    json spec = {{"openapi", "3.0.0"},
                 {"paths",
                  {{"/items", {{"get", {{"operationId", "listItems"}, {"summary", "Lists items."}}}, {"post", {{"operationId", "addItem"}}}}},
                   {"/items/{id}", {{"delete", {{"operationId", "dropItem"}}}}}}}};
    return respond(msg, 200, "application/json", spec.dump());
  }
  // Status and type look right, so only parsing the body shows that it is no spec.
  if (path == "/api/broken.json") return respond(msg, 200, "application/json", "this is not a spec");
  if (path == "/api/me") return ok ? respond(msg, 200, "application/json", R"({"me":"ana"})") : respond(msg, 401, "application/json", R"({"error":"who are you"})");
  respond(msg, 404, "application/json", R"({"error":"no such thing"})");
}

FakeServices::FakeServices() : impl_(std::make_unique<Impl>()) {
  std::mutex m;
  std::condition_variable cv;
  bool ready = false;
  std::string error;
  Impl* self = impl_.get();
  self->thread = std::thread([&, self] {
    // libsoup attaches the server's sources to the thread-default context, so this must come
    // before the server is created and listens.
    g_main_context_push_thread_default(self->ctx);
    self->server = soup_server_new("server-header", "fake", nullptr);
    // A null path makes this the handler for every path, so unknown ones are recorded too before
    // they get their 404.
    soup_server_add_handler(
        self->server, nullptr,
        [](SoupServer*, SoupServerMessage* msg, const char* path, GHashTable*, gpointer data) {
          static_cast<Impl*>(data)->handle(msg, path);
        },
        self, nullptr);
    GError* err = nullptr;
    if (soup_server_listen_local(self->server, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, &err)) {
      GSList* uris = soup_server_get_uris(self->server);
      // Port 0 asked the system for a free port; the real one is read back here.
      self->port = static_cast<unsigned>(g_uri_get_port(static_cast<GUri*>(uris->data)));
      g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
    } else {
      error = err->message;
      g_error_free(err);
    }
    {
      std::lock_guard lock(m);
      ready = true;
    }
    cv.notify_all();
    // After a failed start the loop is skipped and the thread goes straight to its cleanup, which
    // lets the constructor join it.
    if (self->port) g_main_loop_run(self->loop);
    for (auto* held : self->held) g_object_unref(held);
    soup_server_disconnect(self->server);
    g_object_unref(self->server);
    g_main_context_pop_thread_default(self->ctx);
  });
  std::unique_lock lock(m);
  cv.wait(lock, [&] { return ready; });
  if (!self->port) {
    lock.unlock();
    // The destructor does not run when the constructor throws, and destroying a std::thread that
    // is still joinable ends the process, so the join has to happen here.
    self->thread.join();
    throw std::runtime_error("fake services did not start: " + error);
  }
}

FakeServices::~FakeServices() {
  g_main_context_invoke(
      impl_->ctx,
      [](gpointer loop) -> gboolean {
        g_main_loop_quit(static_cast<GMainLoop*>(loop));
        return G_SOURCE_REMOVE;
      },
      impl_->loop);
  // The thread uses the loop and context until it returns, so both may be released only after
  // this.
  impl_->thread.join();
  g_main_loop_unref(impl_->loop);
  g_main_context_unref(impl_->ctx);
}

std::string FakeServices::url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(impl_->port) + path; }

// Returns a copy made under the lock, so a test can walk it while further requests arrive.
std::vector<SeenRequest> FakeServices::seen() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->seen;
}

// The prefix is matched from the start: "/mcp" does not take in "/keyed/mcp". Replies the client
// posted have no method and are left out.
std::vector<std::string> FakeServices::methods(const std::string& prefix) const {
  std::vector<std::string> out;
  for (const auto& r : seen()) {
    if (r.path.rfind(prefix, 0) != 0 || r.method != "POST") continue;
    json m = r.message();
    if (m.is_object() && m.contains("method")) out.push_back(m["method"]);
  }
  return out;
}

unsigned dead_port() {
  // A port just bound and released: nothing listens there now.
  GSocket* s = g_socket_new(G_SOCKET_FAMILY_IPV4, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP, nullptr);
  GInetAddress* lo = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
  GSocketAddress* any = g_inet_socket_address_new(lo, 0);
  g_socket_bind(s, any, FALSE, nullptr);
  // The socket was bound to port 0, so the number the system chose is known only from the local
  // address.
  GSocketAddress* bound = g_socket_get_local_address(s, nullptr);
  unsigned port = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(bound));
  g_object_unref(bound);
  g_object_unref(any);
  g_object_unref(lo);
  g_socket_close(s, nullptr);
  g_object_unref(s);
  return port;
}

}  // namespace korvi_test
