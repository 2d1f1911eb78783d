// A request to its row: routing, authentication by row kind, the handler, and its reply handed
// back to libsoup, plain, streamed or as a socket upgrade.
#include <gio/gio.h>
#include <libsoup/soup.h>

#include <cstdio>

#include "auth.hpp"
#include "server/cors.hpp"
#include "server/idle_close.hpp"
#include "server/impl.hpp"

namespace korvi_api {

namespace {

// Folds ASCII letters only, whatever the locale, so "X-Korvi-Voice" becomes "x-korvi-voice".
std::string lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(g_ascii_tolower(c));
  return s;
}

bool quiet_path(const std::string& method, const std::string& path) {
  // Polled several times a second; logging them would drown every other line.
  return method == "GET" && (path == "/health" || path == "/v1/computer/glow");
}

}  // namespace

// A request leaves here in one of four ways: answered at once through apply(), handed to
// serve_fault(), parked by wait_for() until slow work ends, or given a bare 204 for OPTIONS.
// Routing comes before run() checks credentials, so an unknown path gets 404 and a wrong method
// 405.
void Server::Impl::handle(SoupServerMessage* msg) {
  // Already answered from its headers (413) by the early handler.
  if (soup_server_message_get_status(msg) != 0) return;
  double started = now_seconds();
  // Set before anything is decided, so the 204 for OPTIONS and the error replies below carry the
  // cross-origin headers too.
  cors(msg);
  std::string method = soup_server_message_get_method(msg);
  GUri* uri = soup_server_message_get_uri(msg);
  std::string raw_path = g_uri_get_path(uri);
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
    Match m = app.router->match(method, segs);
    if (!m.route) {
      reply = m.method_mismatch ? error_reply(405, "Method Not Allowed") : error_reply(404, "Not Found");
    } else if (!m.bad_param.empty()) {
      reply = invalid_reply({{json::array({"path", m.bad_param}), "Ids are made of letters, digits, _ and - only"}});
    } else {
      req.method = method;
      req.path = raw_path;
      req.params = std::move(m.params);
      req.query = parse_query(g_uri_get_query(uri) ? g_uri_get_query(uri) : "");
      // Names are stored in lower case, so a lookup must ask for "authorization", not
      // "Authorization"; a header sent twice keeps its last value.
      soup_message_headers_foreach(
          soup_server_message_get_request_headers(msg),
          [](const char* name, const char* value, gpointer data) {
            static_cast<Request*>(data)->headers[lower(name)] = value;
          },
          &req);
      GBytes* body = soup_message_body_flatten(soup_server_message_get_request_body(msg));
      gsize len = 0;
      const char* data = static_cast<const char*>(g_bytes_get_data(body, &len));
      // An empty body can come back as a null pointer with length 0, which must not reach
      // assign().
      req.body.assign(data ? data : "", len);
      g_bytes_unref(body);
      // A queued fault takes over the whole request, which is moved away, so nothing may use req
      // after this.
      if (auto fault = take_fault(*m.route)) {
        serve_fault(msg, *fault, *m.route, std::move(req), started);
        return;
      }
      reply = run(*m.route, req);
      if (reply.later) {
        wait_for(msg, reply, method, raw_path, started);
        return;
      }
    }
  }
  // Noted first because apply() moves the function out of reply.socket, which then no longer tells
  // whether this was a socket row.
  bool socket = static_cast<bool>(reply.socket);
  apply(msg, reply);
  if (!socket) log_request(method, raw_path, reply.status, started);  // sockets log when the handshake ends
}

// The credentials are checked first, then whether the row has a handler, and only then does the
// handler run. Its exceptions become replies here; those thrown by work deferred through
// reply.later are caught in wait_for().
Reply Server::Impl::run(const Route& route, Request& req) {
  if (auto refusal = authenticate(app, route.kind, req)) return *refusal;
  if (!route.handler) return not_built(route.name);
  // Handlers return errors as replies; this only catches a slip (a JSON type error) so that one
  // bad request never takes the process down.
  try {
    return route.handler(app, req);
  } catch (const json::type_error& e) {
    // A field the handler read as one type came as another: the request's fault, not the server's.
    std::fprintf(stderr, "%s %s refused: %s\n", req.method.c_str(), req.path.c_str(), e.what());
    return error_reply(422, "A field of the request has the wrong type.");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s %s failed: %s\n", req.method.c_str(), req.path.c_str(), e.what());
    return error_reply(500, "Something went wrong on Korvi's side.");
  }
}

void Server::Impl::apply(SoupServerMessage* msg, Reply& reply) {
  if (reply.socket) {
    // No status: libsoup answers the handshake itself (101, or 400 for a plain GET).
    GSocket* sock = soup_server_message_get_socket(msg);
    // The entry holds its own reference to the socket, and the path and start time for a log line
    // written later; finished() clears an entry still here when the message ends.
    pending_sockets[msg] = {std::move(reply.socket), GPtr<GSocket>(sock ? G_SOCKET(g_object_ref(sock)) : nullptr),
                            g_uri_get_path(soup_server_message_get_uri(msg)), now_seconds()};
    return;
  }
  soup_server_message_set_status(msg, reply.status, nullptr);
  auto* h = soup_server_message_get_response_headers(msg);
  for (const auto& [k, v] : reply.headers) soup_message_headers_replace(h, k.c_str(), v.c_str());
  if (reply.close_connection) soup_message_headers_replace(h, "Connection", "close");
  if (reply.stream) {
    soup_message_headers_set_encoding(h, SOUP_ENCODING_CHUNKED);
    soup_message_headers_replace(h, "Content-Type", reply.content_type.c_str());
    soup_message_headers_replace(h, "Cache-Control", "no-cache");
    soup_message_headers_replace(h, "X-Accel-Buffering", "no");
    // Without this libsoup would keep every sent chunk in memory for as long as the stream lasts.
    soup_message_body_set_accumulate(soup_server_message_get_response_body(msg), FALSE);
    soup_server_message_pause(msg);
    auto sink = std::make_shared<SoupSink>(msg);
    // Registered before the stream starts, so finished() can find the sink and mark it closed when
    // the message ends.
    open_streams[msg] = sink;
    try {
      reply.stream(sink);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "stream failed: %s\n", e.what());
      // The status is already set, so a failure here ends the body early instead of becoming a
      // 500.
      sink->end();
    }
    return;
  }
  if (reply.status == 204 || reply.status == 304) return;
  soup_server_message_set_response(msg, reply.content_type.empty() ? nullptr : reply.content_type.c_str(),
                                   SOUP_MEMORY_COPY, reply.body.data(), reply.body.size());
}

void Server::Impl::wait_for(SoupServerMessage* msg, Reply& reply, const std::string& method, const std::string& path,
                            double started) {
  soup_server_message_pause(msg);
  waiting.emplace(msg, GPtr<SoupServerMessage>(SOUP_SERVER_MESSAGE(g_object_ref(msg))));
  // A weak copy, tested before `this` is touched, because the slow work may answer after the
  // server is destroyed.
  std::weak_ptr<int> alive = life;
  reply.later([this, alive, msg, method, path, started](const std::function<Reply()>& make) {
    if (alive.expired()) return;
    Reply r;
    try {
      r = make();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s %s failed: %s\n", method.c_str(), path.c_str(), e.what());
      r = error_reply(500, "Something went wrong on Korvi's side.");
    }
    // finished() removes the entry when the message ends early, so a missing one means msg may
    // already be freed and must not be used.
    auto it = waiting.find(msg);
    if (it == waiting.end()) return;
    // The reference moves out of the map before the erase, so the message stays alive through
    // apply() and the unpause.
    GPtr<SoupServerMessage> held = std::move(it->second);
    waiting.erase(it);
    apply(msg, r);
    soup_server_message_unpause(msg);
    log_request(method, path, r.status, started);
  });
}

void Server::Impl::finished(SoupServerMessage* msg) {
  waiting.erase(msg);
  // After a 101 the connection carries WebSocket frames, so the idle watch, which closes a silent
  // socket at its deadline, must stay off it.
  if (soup_server_message_get_status(msg) != SOUP_STATUS_SWITCHING_PROTOCOLS) close_when_peer_leaves(msg);
  if (auto p = pending_sockets.find(msg); p != pending_sockets.end()) {
    // The handshake was refused (a plain GET, a bad upgrade header).
    log_request("GET", p->second.path, static_cast<int>(soup_server_message_get_status(msg)), p->second.started);
    pending_sockets.erase(p);
  }
  auto it = open_streams.find(msg);
  if (it == open_streams.end()) return;
  // This copy keeps the sink alive once its entry is erased, so mark_closed() still has a valid
  // object.
  auto sink = it->second;
  open_streams.erase(it);
  sink->mark_closed();
}

void Server::Impl::log_request(const std::string& method, const std::string& path, int status, double started) {
  double ms = (now_seconds() - started) * 1000.0;
  if (app.opts.test_control) {
    // Newest last and at most 1000 entries; quiet paths are recorded here although they are not
    // printed.
    app.request_log.push_back({method, path, status, started});
    while (app.request_log.size() > 1000) app.request_log.pop_front();
  }
  if (!quiet_path(method, path)) std::fprintf(stderr, "%s %s %d %.1fms\n", method.c_str(), path.c_str(), status, ms);
}

}  // namespace korvi_api
