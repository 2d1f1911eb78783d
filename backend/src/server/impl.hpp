#pragma once
// The server's private state: the libsoup server, open streams and sockets, and the App the
// handlers work on. Shared by the files of src/server/.
#include <libsoup/soup.h>

#include <map>
#include <memory>
#include <optional>
#include <unordered_map>

#include "server.hpp"
#include "server/gobject_ptr.hpp"
#include "server/socket_peer.hpp"
#include "server/stream_sink.hpp"
#include "work/schedule_clock.hpp"

namespace korvi_api {

struct Server::Impl {
  App app;
  GPtr<SoupServer> server;
  std::unique_ptr<ScheduleClock> schedule_clock;  // runs due schedules; made after the task runner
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
  std::map<SoupWebsocketConnection*, std::unique_ptr<OpenSocket>> open_sockets;
  // Requests whose reply waits for work off the main loop; one that finished meanwhile (its
  // client left) is no longer here and gets no reply.
  std::unordered_map<SoupServerMessage*, GPtr<SoupServerMessage>> waiting;
  // Held by answers still on their way: one arriving after the server stopped finds it gone.
  std::shared_ptr<int> life = std::make_shared<int>(0);
  GSource* listen_watch = nullptr;  // keeps the listener accepting (connection_guard.hpp)

  ~Impl() {
    if (listen_watch) {
      g_source_destroy(listen_watch);
      g_source_unref(listen_watch);
    }
    // Handlers hold on to the App; no frame may reach them once it is gone.
    for (auto& [conn, open] : open_sockets) {
      g_signal_handlers_disconnect_by_data(conn, open.get());
      g_signal_handlers_disconnect_by_data(conn, this);
    }
    open_sockets.clear();
  }

  void upgraded(SoupServerMessage* msg, SoupWebsocketConnection* conn);

  void log_request(const std::string& method, const std::string& path, int status, double started);

  void apply(SoupServerMessage* msg, Reply& reply);

  // Holds `msg` until the slow work of its reply is done, then answers on the main loop.
  void wait_for(SoupServerMessage* msg, Reply& reply, const std::string& method, const std::string& path,
                double started);

  void finished(SoupServerMessage* msg);

  // Authentication first, so an unbuilt row still answers 401 without a token.
  Reply run(const Route& route, Request& req);

  void handle(SoupServerMessage* msg);

  // Runs on a request's head, before its body is read: refuses foreign host names and pages,
  // callers without the credentials their row needs, and bodies over the limit (admission.cpp).
  void admit(SoupServerMessage* msg);

  std::optional<Fault> take_fault(const Route& route);

  // Serves a call that test control asked to fail or to be slow.
  void serve_fault(SoupServerMessage* msg, const Fault& f, const Route& route, Request req, double started);
};

}  // namespace korvi_api
