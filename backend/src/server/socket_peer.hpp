/*
 * Wraps one libsoup WebSocket connection as the SocketPeer that handlers talk to. It holds its own
 * references to the connection and its socket, and sending, closing and dropping do nothing once
 * closed() is true.
 */
#pragma once
#include <libsoup/soup.h>

#include <string>

#include "http.hpp"

namespace korvi_api {

// An upgraded connection. The socket is taken before the upgrade, because the connection's own
// stream hides it afterwards and drop() needs it.
class SoupPeer final : public SocketPeer {
 public:
  SoupPeer(SoupWebsocketConnection* conn, GSocket* sock)
      : conn_(SOUP_WEBSOCKET_CONNECTION(g_object_ref(conn))), sock_(sock ? G_SOCKET(g_object_ref(sock)) : nullptr) {}
  ~SoupPeer() override {
    // Disconnected first, so that no signal raised by the close below reaches a peer being
    // destroyed.
    g_signal_handlers_disconnect_by_data(conn_, this);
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
  void drop() override {
    if (closed()) return;
    // libsoup may still report the connection as open right after the shutdown, so this flag makes
    // closed() true at once and stops later sends.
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

}  // namespace korvi_api
