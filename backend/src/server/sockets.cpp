// WebSocket rows: the handler's answer waits for libsoup's finished upgrade, then frames go to it.
#include <gio/gio.h>
#include <libsoup/soup.h>

#include "server/impl.hpp"

namespace korvi_api {

// Claims the PendingSocket filed under this message, turns it into an OpenSocket and runs its
// start callback. A message with no entry has its connection closed and nothing is logged.
void Server::Impl::upgraded(SoupServerMessage* msg, SoupWebsocketConnection* conn) {
  auto it = pending_sockets.find(msg);
  if (it == pending_sockets.end()) {
    soup_websocket_connection_close(conn, SOUP_WEBSOCKET_CLOSE_POLICY_VIOLATION, nullptr);
    return;
  }
  PendingSocket pending = std::move(it->second);
  pending_sockets.erase(it);
  log_request("GET", pending.path, 101, pending.started);
  auto open = std::make_unique<OpenSocket>();
  open->peer = std::make_shared<SoupPeer>(conn, pending.sock.get());
  // The map takes over the unique_ptr but the object itself does not move, so this pointer stays
  // good for the message handler.
  OpenSocket* raw = open.get();
  open_sockets[conn] = std::move(open);
  g_signal_connect(conn, "message", G_CALLBACK(+[](SoupWebsocketConnection*, gint type, GBytes* bytes, gpointer data) {
                     auto* o = static_cast<OpenSocket*>(data);
                     gsize len = 0;
                     const char* p = static_cast<const char*>(g_bytes_get_data(bytes, &len));
                     // An empty frame can give a null pointer with length 0, and a std::string
                     // must not be built from null.
                     std::string payload(p ? p : "", len);
                     if (type == SOUP_WEBSOCKET_DATA_TEXT) {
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
                     // The entry leaves the map before the callback runs, while this local keeps
                     // the OpenSocket alive. The message handler holds it as a raw pointer, so
                     // that is disconnected before the object is freed.
                     auto open = std::move(found->second);
                     self->open_sockets.erase(found);
                     g_signal_handlers_disconnect_by_data(c, open.get());
                     if (open->events.closed) open->events.closed();
                   }),
                   this);
  raw->events = pending.start(raw->peer);
}

}  // namespace korvi_api
