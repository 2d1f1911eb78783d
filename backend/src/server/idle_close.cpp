#include "server/idle_close.hpp"

#include <gio/gio.h>
#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <mutex>

#include "server/connection_guard.hpp"
#include "work/timer.hpp"

namespace korvi_api {

namespace {

std::atomic<size_t> watching{0};

// libsoup 3.2 keeps a connection object for every socket (its streams, buffers and the socket,
// about 2 KB) in the server's list until it says the connection ended; for a kept-alive connection
// the client closed between requests it never says so. Each connection's object is noted on its
// socket when its first request starts, so that it can be let go here.
GQuark connection_quark() {
  static GQuark q = g_quark_from_static_string("korvi-soup-connection");
  return q;
}

gboolean note_connection(GSignalInvocationHint*, guint n, const GValue* params, gpointer) {
  if (n < 1) return TRUE;
  auto* conn = static_cast<GObject*>(g_value_get_object(&params[0]));
  GSocket* sock = nullptr;
  if (conn) g_object_get(conn, "socket", &sock, nullptr);
  if (!sock) return TRUE;
  if (!g_object_get_qdata(G_OBJECT(sock), connection_quark())) {
    auto* ref = g_new0(GWeakRef, 1);
    g_weak_ref_init(ref, conn);
    g_object_set_qdata_full(G_OBJECT(sock), connection_quark(), ref, [](gpointer p) {
      g_weak_ref_clear(static_cast<GWeakRef*>(p));
      g_free(p);
    });
  }
  g_object_unref(sock);
  return TRUE;
}

// Ends a connection whose client left or said nothing in time: the socket is closed, and libsoup's
// object for it is told it ended, which takes it off the server's list so it is freed.
void end_connection(GSocket* sock) {
  g_socket_shutdown(sock, TRUE, TRUE, nullptr);
  g_socket_close(sock, nullptr);
  connection_closed(sock);
  auto* ref = static_cast<GWeakRef*>(g_object_get_qdata(G_OBJECT(sock), connection_quark()));
  GObject* conn = ref ? static_cast<GObject*>(g_weak_ref_get(ref)) : nullptr;
  if (!conn) return;
  // libsoup's own read of the closed socket fails and ends its waiting request first; only then
  // may the connection go, so this waits until the loop has nothing more urgent.
  auto* later = g_new0(GWeakRef, 1);
  g_weak_ref_init(later, conn);
  g_object_unref(conn);
  GSource* idle = g_idle_source_new();
  g_source_set_priority(idle, G_PRIORITY_LOW);
  g_source_set_callback(
      idle,
      [](gpointer data) -> gboolean {
        if (auto* c = static_cast<GObject*>(g_weak_ref_get(static_cast<GWeakRef*>(data)))) {
          g_signal_emit_by_name(c, "disconnected");
          g_object_unref(c);
        }
        return G_SOURCE_REMOVE;
      },
      later,
      [](gpointer data) {
        g_weak_ref_clear(static_cast<GWeakRef*>(data));
        g_free(data);
      });
  g_source_attach(idle, server_context());
  g_source_unref(idle);
}

// One idle connection: its socket's readiness and the time its next request must have begun by.
struct IdleWatch {
  GSocket* sock = nullptr;  // held by `readable`, which outlives the watch
  GSource* readable = nullptr;
  GSource* deadline = nullptr;
  ~IdleWatch() {
    if (deadline) {
      g_source_destroy(deadline);
      g_source_unref(deadline);
    }
  }
};

}  // namespace

void track_soup_connections() {
  static std::once_flag once;
  std::call_once(once, [] {
    GType type = g_type_from_name("SoupServerConnection");
    if (!type) return;  // a libsoup without such objects keeps none behind
    gpointer klass = g_type_class_ref(type);
    if (guint id = g_signal_lookup("request-started", type))
      g_signal_add_emission_hook(id, 0, note_connection, nullptr, nullptr);
    g_type_class_unref(klass);
  });
}

size_t idle_watches() { return watching; }

// libsoup 3.2 keeps a kept-alive connection open after the client closed its end (CLOSE-WAIT),
// one open file each, until the server can accept nothing more. Each connection that finished a
// reply is watched while it idles: the peer's end of stream ends it here, and so does silence
// past the head timeout (libsoup starts timing a request only at its first byte); the next
// request's first bytes hand it back to libsoup untouched.
void close_when_peer_leaves(SoupServerMessage* msg) {
  GSocket* sock = soup_server_message_get_socket(msg);
  if (!sock || g_socket_is_closed(sock)) return;
  auto* watch = new IdleWatch;
  watch->sock = sock;
  watch->readable = g_socket_create_source(sock, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), nullptr);
  auto on_ready = +[](GSocket* s, GIOCondition, gpointer) -> gboolean {
    if (g_socket_is_closed(s)) return G_SOURCE_REMOVE;
    char byte;
    ssize_t n = recv(g_socket_get_fd(s), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    if (n > 0) return G_SOURCE_REMOVE;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return G_SOURCE_CONTINUE;
    end_connection(s);
    return G_SOURCE_REMOVE;
  };
  ++watching;
  g_source_set_callback(watch->readable, reinterpret_cast<GSourceFunc>(on_ready), watch, [](gpointer data) {
    --watching;
    auto* w = static_cast<IdleWatch*>(data);
    g_source_unref(w->readable);
    delete w;
  });
  watch->deadline = g_timeout_source_new(connection_limits().head_timeout_ms);
  g_source_set_callback(
      watch->deadline,
      [](gpointer data) -> gboolean {
        auto* w = static_cast<IdleWatch*>(data);
        if (!g_socket_is_closed(w->sock)) end_connection(w->sock);
        // Ending the socket's watch ends this one too (and frees both).
        g_source_destroy(w->readable);
        return G_SOURCE_REMOVE;
      },
      watch, nullptr);
  g_source_attach(watch->readable, server_context());
  g_source_attach(watch->deadline, server_context());
}

}  // namespace korvi_api
