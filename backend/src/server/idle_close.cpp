#include "server/idle_close.hpp"

#include <gio/gio.h>
#include <sys/socket.h>

#include <atomic>
#include <cerrno>

#include "server/connection_guard.hpp"
#include "work/timer.hpp"

namespace korvi_api {

namespace {
std::atomic<size_t> watching{0};
}  // namespace

size_t idle_watches() { return watching; }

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
    ssize_t n = recv(g_socket_get_fd(s), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    if (n > 0) return G_SOURCE_REMOVE;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return G_SOURCE_CONTINUE;
    g_socket_shutdown(s, TRUE, TRUE, nullptr);
    g_socket_close(s, nullptr);
    connection_closed(s);
    return G_SOURCE_REMOVE;
  };
  ++watching;
  g_source_set_callback(src, reinterpret_cast<GSourceFunc>(on_ready), nullptr, [](gpointer) { --watching; });
  g_source_attach(src, server_context());
  g_source_unref(src);
}

}  // namespace korvi_api
