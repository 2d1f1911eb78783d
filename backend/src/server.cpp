/*
 * Serves HTTP and WebSocket requests through libsoup. A request is matched by the router,
 * authenticated and given to its route's handler, and the Reply goes out as a body, a stream or a
 * socket upgrade. Server::Impl owns the App and the tables that tie libsoup's messages and
 * connections to open streams, unfinished handshakes and live sockets; libsoup's signals clear
 * those entries. Server::start builds the parts in order of need and opens the listeners, and
 * serve then runs the main loop that drives it all.
 */
#include "server.hpp"

#include <gio/gio.h>
#include <libsoup/soup.h>
#include <sodium.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <unordered_map>

#include "auth.hpp"
#include "tasks.hpp"
#include "timer.hpp"
#include "voice.hpp"

namespace korvi_api {

namespace {

// Lets unique_ptr drop a GObject reference in place of deleting the object.
template <typename T>
struct GUnref {
  void operator()(T* p) const {
    if (p) g_object_unref(p);
  }
};
// Takes over a reference without adding one, so a borrowed pointer has to go through g_object_ref
// before it is put in here.
template <typename T>
using GPtr = std::unique_ptr<T, GUnref<T>>;

// A streamed reply on a paused libsoup message: each write appends one chunk and resumes output.
class SoupSink final : public Sink {
 public:
  // The sink holds its own reference, so the message stays valid for a handler that keeps the sink
  // after the request has ended.
  explicit SoupSink(SoupServerMessage* msg) : msg_(SOUP_SERVER_MESSAGE(g_object_ref(msg))) {
    g_signal_connect(msg_, "wrote-chunk", G_CALLBACK(+[](SoupServerMessage*, gpointer data) {
                       auto* self = static_cast<SoupSink*>(data);
                       if (self->unwritten_) --self->unwritten_;
                       // The last outstanding chunk has gone out, so a cut that abort put off can
                       // happen now.
                       if (self->cut_pending_ && !self->unwritten_) self->shutdown();
                     }),
                     this);
  }
  ~SoupSink() override {
    // The message can outlive the sink. A handler left connected would then be called with a freed
    // pointer.
    g_signal_handlers_disconnect_by_data(msg_, this);
    g_object_unref(msg_);
  }

  void write(std::string chunk) override {
    // Empty chunks are skipped because a zero-length chunk marks the end of a chunked body.
    if (closed_ || chunk.empty()) return;
    head_sent_ = true;
    ++unwritten_;
    // The bytes are copied because `chunk` is gone when this returns, while libsoup writes them
    // later.
    soup_message_body_append(soup_server_message_get_response_body(msg_), SOUP_MEMORY_COPY, chunk.data(), chunk.size());
    soup_server_message_unpause(msg_);
  }
  void end() override {
    if (closed_) return;
    head_sent_ = true;
    soup_message_body_complete(soup_server_message_get_response_body(msg_));
    soup_server_message_unpause(msg_);
    mark_closed();
  }
  // Reads as closed from the moment abort is called, although the close callbacks wait until the
  // connection is really cut.
  bool closed() const override { return closed_ || cut_pending_; }
  void abort() override {
    if (closed_ || cut_pending_) return;
    // What was written so far still goes out; the connection is cut right after it.
    cut_pending_ = true;
    // With no chunk waiting, no wrote-chunk signal would come to trigger the cut, so it is made at
    // once.
    if (!unwritten_) shutdown();
  }
  void shutdown() {
    cut_pending_ = false;
    if (GSocket* sock = soup_server_message_get_socket(msg_)) g_socket_shutdown(sock, TRUE, TRUE, nullptr);
    mark_closed();
  }
  void on_close(std::function<void()> fn) override {
    // A callback registered too late runs right away, so its cleanup isn't lost.
    if (closed_) {
      fn();
      return;
    }
    callbacks_.push_back(std::move(fn));
  }
  void set_header(const std::string& name, const std::string& value) override {
    // Once the head is out a header can no longer reach the client, so later changes are ignored.
    if (closed_ || head_sent_) return;
    soup_message_headers_replace(soup_server_message_get_response_headers(msg_), name.c_str(), value.c_str());
  }
  void send_head() override {
    if (closed_ || head_sent_) return;
    head_sent_ = true;
    soup_server_message_unpause(msg_);
  }
  void mark_closed() {
    if (closed_) return;
    closed_ = true;
    // The flag is set and the list moved out before the callbacks run. One that calls end or
    // mark_closed again finds the sink closed, so no callback runs twice and the loop's list isn't
    // altered.
    auto cbs = std::move(callbacks_);
    for (auto& cb : cbs) cb();
  }

 private:
  SoupServerMessage* msg_;
  bool closed_ = false;
  bool head_sent_ = false;
  bool cut_pending_ = false;
  unsigned unwritten_ = 0;  // chunks handed to libsoup and not yet on the wire
  std::vector<std::function<void()>> callbacks_;
};

// An upgraded connection. The socket is taken before the upgrade, because the connection's own
// stream hides it afterwards and drop() needs it.
class SoupPeer final : public SocketPeer {
 public:
  SoupPeer(SoupWebsocketConnection* conn, GSocket* sock)
      : conn_(SOUP_WEBSOCKET_CONNECTION(g_object_ref(conn))), sock_(sock ? G_SOCKET(g_object_ref(sock)) : nullptr) {}
  ~SoupPeer() override {
    g_signal_handlers_disconnect_by_data(conn_, this);
    // A connection still open when its last owner lets go is closed with the "going away" code, so
    // the client sees a regular close.
    if (soup_websocket_connection_get_state(conn_) == SOUP_WEBSOCKET_STATE_OPEN)
      soup_websocket_connection_close(conn_, SOUP_WEBSOCKET_CLOSE_GOING_AWAY, nullptr);
    g_object_unref(conn_);
    if (sock_) g_object_unref(sock_);
  }
  void send_text(const std::string& text) override {
    if (!closed()) soup_websocket_connection_send_text(conn_, text.c_str());
  }
  void close(unsigned short code, const std::string& reason) override {
    if (!closed()) soup_websocket_connection_close(conn_, code, reason.empty() ? nullptr : reason.c_str());
  }
  // Cuts the connection without a close frame. The flag makes closed() true at once, since
  // libsoup's own state may still say open until it notices the cut.
  void drop() override {
    if (closed()) return;
    dropped_ = true;
    if (sock_) g_socket_shutdown(sock_, TRUE, TRUE, nullptr);
  }
  bool closed() const override {
    return dropped_ || soup_websocket_connection_get_state(conn_) != SOUP_WEBSOCKET_STATE_OPEN;
  }
  SoupWebsocketConnection* conn() const { return conn_; }

 private:
  SoupWebsocketConnection* conn_;
  GSocket* sock_;
  bool dropped_ = false;
};

// Folds ASCII letters only, whatever the locale. Header names are case-insensitive, so handlers
// look them up in lower case.
std::string lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(g_ascii_tolower(c));
  return s;
}

// Only the app's own page and pages served from this machine's loopback (a browser pointed at a
// local build) may read replies across origins. Any other web site the user has open must not be
// able to drive the sign-in or read what the backend answers.
bool trusted_origin(const std::string& origin) {
  if (origin == "korvi-app://localhost") return true;
  for (std::string host : {"http://127.0.0.1", "http://localhost", "http://[::1]"}) {
    if (origin.compare(0, host.size(), host) != 0) continue;
    if (origin.size() == host.size()) return true;
    if (origin[host.size()] == ':' && origin.size() > host.size() + 1 &&
        origin.find_first_not_of("0123456789", host.size() + 1) == std::string::npos)
      return true;
  }
  return false;
}

void cors(SoupServerMessage* msg) {
  auto* h = soup_server_message_get_response_headers(msg);
  const char* origin = soup_message_headers_get_one(soup_server_message_get_request_headers(msg), "Origin");
  // An origin that is present but not accepted gets no Allow-Origin header, and the browser then
  // keeps the reply from that page.
  if (!origin)
    soup_message_headers_replace(h, "Access-Control-Allow-Origin", "*");
  else if (trusted_origin(origin))
    soup_message_headers_replace(h, "Access-Control-Allow-Origin", origin);
  // The answer depends on the Origin header, so a cache must not reuse one origin's reply for
  // another.
  soup_message_headers_replace(h, "Vary", "Origin");
  soup_message_headers_replace(h, "Access-Control-Allow-Headers", "Authorization, Content-Type, Last-Event-ID");
  soup_message_headers_replace(h, "Access-Control-Allow-Methods", "GET, POST, PUT, PATCH, DELETE, OPTIONS");
  soup_message_headers_replace(h, "Access-Control-Expose-Headers", "X-Korvi-Voice, X-Korvi-Timing");
  soup_message_headers_replace(h, "Access-Control-Max-Age", "600");
}

// libsoup 3.2 keeps a kept-alive connection open after the client closed its end (CLOSE-WAIT),
// one open file each, until the server can accept nothing more. Each connection that finished a
// reply is watched while it idles: the peer's end of stream closes it here; the next request's
// first bytes hand it back to libsoup untouched.
void close_when_peer_leaves(SoupServerMessage* msg) {
  GSocket* sock = soup_server_message_get_socket(msg);
  if (!sock || g_socket_is_closed(sock)) return;
  GSource* src = g_socket_create_source(sock, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), nullptr);
  auto on_ready = +[](GSocket* s, GIOCondition, gpointer) -> gboolean {
    if (g_socket_is_closed(s)) return G_SOURCE_REMOVE;
    char byte;
    // Peeking leaves the byte in place for libsoup to read as part of the next request, and not
    // waiting keeps the main loop from blocking.
    ssize_t n = recv(g_socket_get_fd(s), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    if (n > 0) return G_SOURCE_REMOVE;
    // A wake-up with nothing to read says nothing about the peer, so the watch goes on.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return G_SOURCE_CONTINUE;
    // Reached when recv returned 0, the peer's end of stream, or failed with a real error.
    g_socket_shutdown(s, TRUE, TRUE, nullptr);
    g_socket_close(s, nullptr);
    return G_SOURCE_REMOVE;
  };
  g_source_set_callback(src, reinterpret_cast<GSourceFunc>(on_ready), nullptr, nullptr);
  g_source_attach(src, server_context());
  // The context holds its own reference once the source is attached, so the watch lives on until
  // its callback returns G_SOURCE_REMOVE.
  g_source_unref(src);
}

bool quiet_path(const std::string& method, const std::string& path) {
  // Polled several times a second; logging them would drown every other line.
  return method == "GET" && (path == "/health" || path == "/v1/computer/glow");
}

}  // namespace

// Members are destroyed in reverse order, so with `app` first the server and the tables go before
// the App they use.
struct Server::Impl {
  App app;
  GPtr<SoupServer> server;
  // An entry lasts from the start of a stream until `finished`. The pointer is shared because
  // handlers may hold the sink longer than that.
  std::unordered_map<SoupServerMessage*, std::shared_ptr<SoupSink>> open_streams;
  // Socket rows between the handler's answer and the finished upgrade.
  struct PendingSocket {
    std::function<SocketEvents(std::shared_ptr<SocketPeer>)> start;
    GPtr<GSocket> sock;
    std::string path;  // for the request log, written once the handshake is decided
    double started = 0;
  };
  std::unordered_map<SoupServerMessage*, PendingSocket> pending_sockets;
  struct OpenSocket {
    std::shared_ptr<SoupPeer> peer;
    SocketEvents events;
  };
  // Each OpenSocket is held by pointer because its address is given to the message signal and must
  // not move.
  std::map<SoupWebsocketConnection*, std::unique_ptr<OpenSocket>> open_sockets;

  ~Impl() {
    // Handlers hold on to the App; no frame may reach them once it is gone.
    for (auto& [conn, open] : open_sockets) {
      // Disconnected before the table is cleared: destroying a peer closes its connection, and a
      // "closed" signal would come back into the table while it is being emptied.
      g_signal_handlers_disconnect_by_data(conn, open.get());
      g_signal_handlers_disconnect_by_data(conn, this);
    }
    open_sockets.clear();
  }

  void upgraded(SoupServerMessage* msg, SoupWebsocketConnection* conn) {
    auto it = pending_sockets.find(msg);
    // No entry means that no handler accepted this socket, so it is closed at once.
    if (it == pending_sockets.end()) {
      soup_websocket_connection_close(conn, SOUP_WEBSOCKET_CLOSE_POLICY_VIOLATION, nullptr);
      return;
    }
    PendingSocket pending = std::move(it->second);
    // Removed here because `finished` takes a leftover entry for a refused handshake and would log
    // it a second time.
    pending_sockets.erase(it);
    log_request("GET", pending.path, 101, pending.started);
    auto open = std::make_unique<OpenSocket>();
    open->peer = std::make_shared<SoupPeer>(conn, pending.sock.get());
    OpenSocket* raw = open.get();
    open_sockets[conn] = std::move(open);
    g_signal_connect(conn, "message",
                     G_CALLBACK(+[](SoupWebsocketConnection*, gint type, GBytes* bytes, gpointer data) {
                       auto* o = static_cast<OpenSocket*>(data);
                       gsize len = 0;
                       const char* p = static_cast<const char*>(g_bytes_get_data(bytes, &len));
                       // An empty frame may come with a null data pointer, which std::string must
                       // not be given.
                       std::string payload(p ? p : "", len);
                       if (type == SOUP_WEBSOCKET_DATA_TEXT) {
                         // `events` stays empty until `start` has returned, and a handler may
                         // leave a callback unset, so each is tested before the call.
                         if (o->events.text) o->events.text(payload);
                       } else if (o->events.binary) {
                         o->events.binary(payload);
                       }
                     }),
                     raw);
    g_signal_connect(conn, "closed", G_CALLBACK(+[](SoupWebsocketConnection* c, gpointer data) {
                       auto* self = static_cast<Impl*>(data);
                       auto found = self->open_sockets.find(c);
                       if (found == self->open_sockets.end()) return;
                       // Ownership leaves the table before the callback runs, so the events stay
                       // alive for the call even though their entry is gone.
                       auto open = std::move(found->second);
                       self->open_sockets.erase(found);
                       g_signal_handlers_disconnect_by_data(c, open.get());
                       if (open->events.closed) open->events.closed();
                     }),
                     this);
    // Runs last, when the peer is in the table and both signals are connected.
    raw->events = pending.start(raw->peer);
  }

  void log_request(const std::string& method, const std::string& path, int status, double started) {
    // Times are in seconds: a request that took 0.25 is logged as 250.0ms.
    double ms = (now_seconds() - started) * 1000.0;
    // The in-memory log is kept only under test control and holds the latest 1000 requests.
    if (app.opts.test_control) {
      app.request_log.push_back({method, path, status, started});
      while (app.request_log.size() > 1000) app.request_log.pop_front();
    }
    if (!quiet_path(method, path)) std::fprintf(stderr, "%s %s %d %.1fms\n", method.c_str(), path.c_str(), status, ms);
  }

  void apply(SoupServerMessage* msg, Reply& reply) {
    if (reply.socket) {
      // No status: libsoup answers the handshake itself (101, or 400 for a plain GET).
      GSocket* sock = soup_server_message_get_socket(msg);
      // Keeps a reference to the socket for `upgraded`, which can no longer get it from the
      // connection. The entry waits there or is cleared by `finished` if the handshake fails.
      pending_sockets[msg] = {std::move(reply.socket), GPtr<GSocket>(sock ? G_SOCKET(g_object_ref(sock)) : nullptr),
                              g_uri_get_path(soup_server_message_get_uri(msg)), now_seconds()};
      return;
    }
    soup_server_message_set_status(msg, reply.status, nullptr);
    auto* h = soup_server_message_get_response_headers(msg);
    for (const auto& [k, v] : reply.headers) soup_message_headers_replace(h, k.c_str(), v.c_str());
    if (reply.close_connection) soup_message_headers_replace(h, "Connection", "close");
    if (reply.stream) {
      // A stream's length isn't known in advance, so it is sent in chunks.
      soup_message_headers_set_encoding(h, SOUP_ENCODING_CHUNKED);
      soup_message_headers_replace(h, "Content-Type", reply.content_type.c_str());
      soup_message_headers_replace(h, "Cache-Control", "no-cache");
      soup_message_headers_replace(h, "X-Accel-Buffering", "no");
      // Without this libsoup would keep every chunk already sent, and a long stream would grow in
      // memory.
      soup_message_body_set_accumulate(soup_server_message_get_response_body(msg), FALSE);
      // Paused so that libsoup doesn't finish the reply when the handler returns; the sink's
      // writes resume it.
      soup_server_message_pause(msg);
      auto sink = std::make_shared<SoupSink>(msg);
      open_streams[msg] = sink;
      try {
        reply.stream(sink);
      } catch (const std::exception& e) {
        std::fprintf(stderr, "stream failed: %s\n", e.what());
        // Ends the stream so that the client isn't left waiting on a paused message.
        sink->end();
      }
      return;
    }
    // These statuses carry no body, so no content type or length is set for them.
    if (reply.status == 204 || reply.status == 304) return;
    soup_server_message_set_response(msg, reply.content_type.empty() ? nullptr : reply.content_type.c_str(),
                                     SOUP_MEMORY_COPY, reply.body.data(), reply.body.size());
  }

  void finished(SoupServerMessage* msg) {
    // After an upgrade the socket belongs to the WebSocket connection, and watching it here would
    // interfere with its traffic.
    if (soup_server_message_get_status(msg) != SOUP_STATUS_SWITCHING_PROTOCOLS) close_when_peer_leaves(msg);
    if (auto p = pending_sockets.find(msg); p != pending_sockets.end()) {
      // The handshake was refused (a plain GET, a bad upgrade header).
      log_request("GET", p->second.path, static_cast<int>(soup_server_message_get_status(msg)), p->second.started);
      pending_sockets.erase(p);
    }
    auto it = open_streams.find(msg);
    if (it == open_streams.end()) return;
    // This copy keeps the sink alive through its close callbacks after the table has let go of it.
    auto sink = it->second;
    open_streams.erase(it);
    sink->mark_closed();
  }

  // Authentication first, so an unbuilt row still answers 401 without a token.
  Reply run(const Route& route, Request& req) {
    if (auto refusal = authenticate(app, route.kind, req)) return *refusal;
    if (!route.handler) return not_built(route.name);
    // Handlers return errors as replies; this only catches a slip (a JSON type error) so that one
    // bad request never takes the process down.
    try {
      return route.handler(app, req);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s %s failed: %s\n", req.method.c_str(), req.path.c_str(), e.what());
      return error_reply(500, "Something went wrong on Korvi's side.");
    }
  }

  void handle(SoupServerMessage* msg) {
    // Already answered from its headers (413) by the early handler.
    if (soup_server_message_get_status(msg) != 0) return;
    double started = now_seconds();
    // Set before any outcome is known, so a page can also read the error replies.
    cors(msg);
    std::string method = soup_server_message_get_method(msg);
    GUri* uri = soup_server_message_get_uri(msg);
    std::string raw_path = g_uri_get_path(uri);
    // A browser's preflight carries no token, so it is answered before routing and authentication.
    if (method == "OPTIONS") {
      soup_server_message_set_status(msg, 204, nullptr);
      return;
    }
    std::vector<std::string> segs;
    Reply reply;
    Request req;
    if (!split_path(raw_path, segs)) {
      reply = error_reply(404, "Not Found");
    } else {
      // An unknown path, a wrong method and a malformed id are answered here, before
      // authentication.
      Match m = app.router->match(method, segs);
      if (!m.route) {
        reply = m.method_mismatch ? error_reply(405, "Method Not Allowed") : error_reply(404, "Not Found");
      } else if (!m.bad_param.empty()) {
        reply = invalid_reply({{json::array({"path", m.bad_param}), "Ids are made of letters, digits, _ and - only"}});
      } else {
        req.method = method;
        req.path = raw_path;
        req.params = std::move(m.params);
        // The query is null when the address has no question mark.
        req.query = parse_query(g_uri_get_query(uri) ? g_uri_get_query(uri) : "");
        soup_message_headers_foreach(
            soup_server_message_get_request_headers(msg),
            [](const char* name, const char* value, gpointer data) {
              static_cast<Request*>(data)->headers[lower(name)] = value;
            },
            &req);
        GBytes* body = soup_message_body_flatten(soup_server_message_get_request_body(msg));
        gsize len = 0;
        const char* data = static_cast<const char*>(g_bytes_get_data(body, &len));
        // The bytes are copied out before the reference to libsoup's buffer is dropped.
        req.body.assign(data ? data : "", len);
        g_bytes_unref(body);
        if (auto fault = take_fault(*m.route)) {
          serve_fault(msg, *fault, *m.route, std::move(req), started);
          // The timer set by serve_fault replies and logs later, so nothing more may be done with
          // the message here.
          return;
        }
        reply = run(*m.route, req);
      }
    }
    // Read before apply, which moves the socket function out of the reply.
    bool socket = static_cast<bool>(reply.socket);
    apply(msg, reply);
    if (!socket) log_request(method, raw_path, reply.status, started);  // sockets log when the handshake ends
  }

  std::optional<Fault> take_fault(const Route& route) {
    if (app.faults.empty()) return std::nullopt;
    // Faults are keyed by the row's method and template, not by the requested path, so one entry
    // covers every id. Each call uses up the first fault in the queue, and an empty queue means
    // normal service.
    auto it = app.faults.find(route.method + " " + route.path);
    if (it == app.faults.end() || it->second.empty()) return std::nullopt;
    Fault f = it->second.front();
    it->second.pop_front();
    return f;
  }

  // Serves a call that test control asked to fail or to be slow.
  void serve_fault(SoupServerMessage* msg, const Fault& f, const Route& route, Request req, double started) {
    // Holds what the timer needs after `handle` has returned, including a reference to the
    // message. The route pointer stays valid because the rows live in the router for as long as
    // the App does.
    struct Pending {
      Impl* self;
      GPtr<SoupServerMessage> msg;
      Fault fault;
      const Route* route;
      Request req;
      double started;
    };
    // Shared because Pending holds a unique_ptr and can't be copied along with the timer's
    // function.
    auto p = std::make_shared<Pending>(Pending{this, GPtr<SoupServerMessage>(SOUP_SERVER_MESSAGE(g_object_ref(msg))), f,
                                               &route, std::move(req), started});
    soup_server_message_pause(msg);
    start_timer(f.delay_ms, [p] {
      SoupServerMessage* m = p->msg.get();
      Reply r;
      if (p->fault.mode == "drop") {
        if (GSocket* sock = soup_server_message_get_socket(m)) g_socket_shutdown(sock, TRUE, TRUE, nullptr);
        // Status 0 stands for no reply at all: apply is skipped below, and the log shows 0.
        r.status = 0;
      } else if (p->fault.mode == "malformed") {
        r.status = p->fault.status;
        // JSON cut off in the middle, so the client's parser fails on it.
        r.body = "{\"detail\": ";
      } else if (p->fault.mode == "delay") {
        // After the wait the call is served as usual, authentication included.
        r = p->self->run(*p->route, p->req);
      } else {
        r = error_reply(p->fault.status, "Failure injected by test control");
      }
      if (r.status) p->self->apply(m, r);
      soup_server_message_unpause(m);
      p->self->log_request(p->req.method, p->req.path, r.status, p->started);
    });
  }
};

Server::Server(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Server::~Server() {
  // Done while Impl still exists, because libsoup's callbacks hold a bare pointer to it.
  if (impl_->server) soup_server_disconnect(impl_->server.get());
}

App& Server::app() { return impl_->app; }
unsigned Server::port() const { return impl_->app.base_port; }

namespace {

// Unset, empty or partly numeric text gives the fallback, so "80x" doesn't become 80. A plain "0"
// is accepted as 0.
unsigned env_unsigned(const char* name, unsigned fallback) {
  const char* v = std::getenv(name);
  if (!v || !*v) return fallback;
  char* end = nullptr;
  unsigned long n = std::strtoul(v, &end, 10);
  return (end && *end == '\0') ? static_cast<unsigned>(n) : fallback;
}

std::string env_string(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

void early_handler(SoupServer*, SoupServerMessage* msg, const char*, GHashTable*, gpointer data) {
  // Refuse an oversized body from its headers, before it is read into memory.
  auto* self = static_cast<Server::Impl*>(data);
  goffset len = soup_message_headers_get_content_length(soup_server_message_get_request_headers(msg));
  if (len > 0 && static_cast<size_t>(len) > self->app.opts.upload_limit) {
    // `handle` returns early once a status is set, so the cross-origin headers have to be added
    // here.
    cors(msg);
    Reply r = error_reply(413, "That file is too big. The limit is " +
                                   std::to_string(self->app.opts.upload_limit / (1024 * 1024)) + " MB.");
    // The rest of the body may still be on its way, and on a kept connection it would be taken for
    // the next request.
    r.close_connection = true;
    self->apply(msg, r);
  }
}

}  // namespace

Options options_from_env() {
  Options o;
  o.data_dir = env_string("BRENN_APP_DATA_DIR");
  o.shell_token = env_string("KORVI_SHELL_TOKEN");
  o.app_version = env_string("KORVI_APP_VERSION");
  o.port = env_unsigned("KORVI_API_PORT", 8000);
  o.test_control = env_string("KORVI_API_TEST_CONTROL") == "1";
  o.upload_limit = env_unsigned("KORVI_API_UPLOAD_LIMIT", static_cast<unsigned>(o.upload_limit));
  o.step_ms = env_unsigned("KORVI_API_STEP_MS", o.step_ms);
  o.downloads_dir = env_string("KORVI_API_DOWNLOADS_DIR");
  return o;
}

// Returns null with `error` filled in when a step fails; what was built so far is released by its
// owners.
std::unique_ptr<Server> Server::start(const Options& opts, std::string& error) {
  // sodium_init returns 1 when it has already run, so only a negative result is a failure.
  if (sodium_init() < 0) {
    error = "cannot initialise the random source";
    return nullptr;
  }
  auto impl = std::make_unique<Impl>();
  App& app = impl->app;
  app.opts = opts;
  std::string db_path;
  if (!opts.data_dir.empty()) {
    if (g_mkdir_with_parents(opts.data_dir.c_str(), 0700) != 0) {
      error = "cannot create the data directory " + opts.data_dir;
      return nullptr;
    }
    db_path = opts.data_dir + "/korvi-api.sqlite3";
  }
  if (!opts.data_dir.empty()) {
    // Uploads go under the data directory when there is one, else into a new temporary directory.
    // If that can't be made the path stays empty and the check below stops the start.
    app.files_dir = opts.data_dir + "/uploads";
  } else if (char* tmp = g_dir_make_tmp("korvi-api-XXXXXX", nullptr)) {
    app.files_dir = tmp;
    g_free(tmp);
  }
  if (app.files_dir.empty() || g_mkdir_with_parents(app.files_dir.c_str(), 0700) != 0) {
    error = "cannot create the uploads directory";
    return nullptr;
  }
  app.store = Store::open(db_path, error);
  if (!app.store) {
    // Store::open has put its own text in `error`, and this puts the context in front of it.
    error = "cannot open the store: " + error;
    return nullptr;
  }
  std::vector<Route> routes;
  for (auto& r : build_routes()) {
    // Without test control these rows never reach the router, so they can't be matched at all.
    if (r.kind == Kind::Control && !opts.test_control) continue;
    routes.push_back(std::move(r));
  }
  app.router = std::make_unique<Router>(std::move(routes));
  app.runner = std::make_unique<TaskRunner>(app);
  app.voice = std::make_unique<VoiceState>();

  impl->server.reset(soup_server_new("server-header", "korvi-api", nullptr));
  SoupServer* srv = impl->server.get();
  // Moving the unique_ptr into the Server at the end doesn't move the Impl itself, so this pointer
  // stays good for the callbacks.
  Impl* self = impl.get();
  soup_server_add_early_handler(srv, nullptr, early_handler, self, nullptr);
  soup_server_add_handler(
      srv, nullptr,
      [](SoupServer*, SoupServerMessage* msg, const char*, GHashTable*, gpointer data) {
        static_cast<Impl*>(data)->handle(msg);
      },
      self, nullptr);
  auto on_done = +[](SoupServer*, SoupServerMessage* msg, gpointer data) { static_cast<Impl*>(data)->finished(msg); };
  g_signal_connect(srv, "request-finished", G_CALLBACK(on_done), self);
  // A broken-off request goes through the same cleanup as a completed one, so its stream is closed
  // too.
  g_signal_connect(srv, "request-aborted", G_CALLBACK(on_done), self);
  // Socket rows: the route table's handler runs first (and may refuse); libsoup then completes
  // the upgrade and hands over the connection.
  for (const auto& r : app.router->routes()) {
    if (r.kind != Kind::Socket) continue;
    soup_server_add_handler(
        srv, r.path.c_str(),
        [](SoupServer*, SoupServerMessage* msg, const char*, GHashTable*, gpointer data) {
          static_cast<Impl*>(data)->handle(msg);
        },
        self, nullptr);
    // Works as a pair with the handler above: `handle` parks an accepted socket in
    // `pending_sockets`, and `upgraded` picks it up from there.
    soup_server_add_websocket_handler(
        srv, r.path.c_str(), nullptr, nullptr,
        [](SoupServer*, SoupServerMessage* msg, const char*, SoupWebsocketConnection* conn, gpointer data) {
          static_cast<Impl*>(data)->upgraded(msg, conn);
        },
        self, nullptr);
  }

  GError* err = nullptr;
  bool ok;
  // Port 0 lets the system choose a free port, which is read back into `base_port` below.
  if (opts.port == 0) {
    ok = soup_server_listen_local(srv, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, &err);
  } else {
    ok = soup_server_listen_local(srv, opts.port, static_cast<SoupServerListenOptions>(0), &err);
    app.ipv6 = ok;
    if (!ok) {
      // Some machines have no IPv6 loopback; 127.0.0.1 alone still serves the shell and the page.
      std::fprintf(stderr, "cannot listen on [::1]:%u (%s); serving 127.0.0.1 only\n", opts.port, err->message);
      // GLib needs the error pointer to be null again before the second attempt can use it.
      g_clear_error(&err);
      ok = soup_server_listen_local(srv, opts.port, SOUP_SERVER_LISTEN_IPV4_ONLY, &err);
    }
  }
  if (!ok) {
    error = std::string("cannot listen on 127.0.0.1:") + std::to_string(opts.port) + ": " + err->message;
    g_error_free(err);
    return nullptr;
  }
  GSList* uris = soup_server_get_uris(srv);
  app.base_port = uris ? static_cast<unsigned>(g_uri_get_port(static_cast<GUri*>(uris->data))) : opts.port;
  g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));

  if (!opts.data_dir.empty()) {
    // Written whole then renamed, so the shell never reads a half-written id.
    std::string pid_path = opts.data_dir + "/korvi-api.pid";
    std::string tmp = pid_path + ".tmp";
    {
      // The block closes the file before the rename, so its content has been flushed by then.
      std::ofstream out(tmp, std::ios::trunc);
      out << getpid() << "\n";
      if (!out) {
        error = "cannot write " + tmp;
        return nullptr;
      }
    }
    if (std::rename(tmp.c_str(), pid_path.c_str()) != 0) {
      error = "cannot write " + pid_path;
      return nullptr;
    }
  }
  // Left until the listeners and the id file are in place, so a start that fails doesn't take up
  // stored tasks.
  app.runner->resume();
  return std::unique_ptr<Server>(new Server(std::move(impl)));
}

// Returns 1 if the server can't start; otherwise it stays in the main loop. `server` is a local
// here, so it outlives the loop that uses it.
int serve(const Options& opts) {
  std::string error;
  auto server = Server::start(opts, error);
  if (!server) {
    std::fprintf(stderr, "korvi-api: %s\n", error.c_str());
    return 1;
  }
  if (opts.data_dir.empty()) std::fprintf(stderr, "korvi-api: BRENN_APP_DATA_DIR is not set; nothing will be kept\n");
  if (opts.shell_token.empty())
    std::fprintf(stderr, "korvi-api: KORVI_SHELL_TOKEN is not set; shell calls are refused\n");
  if (opts.test_control) std::fprintf(stderr, "korvi-api: test control routes are ON\n");
  const std::string version = opts.app_version.empty() ? "" : " " + opts.app_version;
  std::fprintf(stderr, "korvi-api%s listening on http://127.0.0.1:%u%s\n", version.c_str(), server->port(),
               server->app().ipv6 ? " and [::1]" : "");
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  g_main_loop_run(loop);
  g_main_loop_unref(loop);
  return 0;
}

App::App() = default;
App::~App() = default;
// Uses the IPv4 loopback even when [::1] is served too. It is right only after start has set
// `base_port`.
std::string App::origin() const { return "http://127.0.0.1:" + std::to_string(base_port); }

}  // namespace korvi_api
