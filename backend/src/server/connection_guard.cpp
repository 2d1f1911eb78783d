#include "server/connection_guard.hpp"

#include <fcntl.h>
#include <gio/gio.h>
#include <poll.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "server/accepted_sockets.hpp"
#include "work/timer.hpp"

namespace korvi_api {

namespace {

std::mutex guard;
std::map<std::string, size_t> open_by_peer;

std::string peer_of(GSocket* sock) {
  GSocketAddress* addr = g_socket_get_remote_address(sock, nullptr);
  if (!addr) return {};
  std::string out;
  if (G_IS_INET_SOCKET_ADDRESS(addr)) {
    char* text = g_inet_address_to_string(g_inet_socket_address_get_address(G_INET_SOCKET_ADDRESS(addr)));
    out = text;
    g_free(text);
  }
  g_object_unref(addr);
  return out;
}

void cut(GSocket* sock) {
  // Shutting down (not closing) lets libsoup see the end of the stream and free the connection
  // itself; the descriptor goes with it.
  if (!g_socket_is_closed(sock)) g_socket_shutdown(sock, TRUE, TRUE, nullptr);
}

GQuark counted_quark() {
  static GQuark q = g_quark_from_static_string("korvi-peer-counted");
  return q;
}

// Counts a connection's socket once, until it is closed or freed; false when its address holds
// too many.
bool count_connection(GSocket* sock, unsigned per_peer) {
  const GQuark counted = counted_quark();
  if (g_object_get_qdata(G_OBJECT(sock), counted)) return true;
  std::string peer = peer_of(sock);
  size_t now;
  {
    std::lock_guard lock(guard);
    now = ++open_by_peer[peer];
  }
  g_object_set_qdata_full(G_OBJECT(sock), counted, new std::string(peer), [](gpointer p) {
    auto* key = static_cast<std::string*>(p);
    {
      std::lock_guard lock(guard);
      auto it = open_by_peer.find(*key);
      if (it != open_by_peer.end() && --it->second == 0) open_by_peer.erase(it);
    }
    delete key;
  });
  return now <= per_peer;
}

struct HeadWatch {
  GWeakRef msg;
  guint timer = 0;
  bool done = false;
  ~HeadWatch() { g_weak_ref_clear(&msg); }
};

}  // namespace

void connection_closed(GSocket* sock) {
  // Dropping the mark runs its count-down once; a socket never counted has none.
  g_object_set_qdata(G_OBJECT(sock), counted_quark(), nullptr);
}

size_t connections_from(const char* address) {
  std::lock_guard lock(guard);
  auto it = open_by_peer.find(address);
  return it == open_by_peer.end() ? 0 : it->second;
}

ConnectionLimits& connection_limits() {
  static ConnectionLimits limits = [] {
    ConnectionLimits l;
    if (const char* ms = std::getenv("KORVI_API_HEAD_TIMEOUT_MS"); ms && *ms)
      l.head_timeout_ms = static_cast<unsigned>(std::strtoul(ms, nullptr, 10));
    return l;
  }();
  return limits;
}

void guard_request(SoupServerMessage* msg) {
  GSocket* sock = soup_server_message_get_socket(msg);
  if (!sock) return;
  const ConnectionLimits limits = connection_limits();
  if (!count_connection(sock, limits.per_peer)) {
    std::fprintf(stderr, "korvi-api: too many connections from one address; one more was refused\n");
    cut(sock);
    return;
  }
  auto watch = std::make_shared<HeadWatch>();
  g_weak_ref_init(&watch->msg, msg);
  g_signal_connect_data(
      msg, "got-headers", G_CALLBACK(+[](SoupServerMessage*, gpointer data) {
        // The head is in: its timer goes now rather than lingering for the whole timeout, which
        // at thousands of connections a second would add up.
        auto& w = **static_cast<std::shared_ptr<HeadWatch>*>(data);
        w.done = true;
        if (w.timer) cancel_timer(std::exchange(w.timer, 0u));
      }),
      new std::shared_ptr<HeadWatch>(watch),
      [](gpointer data, GClosure*) { delete static_cast<std::shared_ptr<HeadWatch>*>(data); },
      static_cast<GConnectFlags>(0));
  watch->timer = start_timer(limits.head_timeout_ms, [watch] {
    watch->timer = 0;
    if (watch->done) return;
    auto* m = static_cast<SoupServerMessage*>(g_weak_ref_get(&watch->msg));
    if (!m) return;
    if (GSocket* s = soup_server_message_get_socket(m)) cut(s);
    g_object_unref(m);
  });
}

namespace {

struct Listening {
  GSocket* sock;  // the server's own reference keeps it
  int waiting_ticks = 0;
};

struct Watchdog {
  SoupServer* server = nullptr;
  int reserve = -1;
  size_t accepted = 0;  // connections seen at the last tick
  std::map<int, Listening> sockets;
};

void take_reserve(Watchdog& w) {
  if (w.reserve < 0) w.reserve = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
}

gboolean tick(gpointer data) {
  auto& w = *static_cast<Watchdog*>(data);
  take_reserve(w);
  // Under a steady stream of new connections one is always waiting; a listener that took any
  // since the last tick is alive, and a second one on the same socket would block in accept.
  const size_t accepted = connection_sockets_seen();
  const bool accepting = accepted != w.accepted;
  w.accepted = accepted;
  for (auto& [fd, l] : w.sockets) {
    pollfd p{fd, POLLIN, 0};
    bool waiting = ::poll(&p, 1, 0) == 1 && (p.revents & POLLIN);
    l.waiting_ticks = waiting && !accepting ? l.waiting_ticks + 1 : 0;
    // A live listener takes a waiting connection within the same turn of the loop; one still
    // waiting a second later has nobody accepting it.
    if (l.waiting_ticks < 2) continue;
    l.waiting_ticks = 0;
    if (w.reserve >= 0) {
      ::close(w.reserve);
      w.reserve = -1;
    }
    GError* err = nullptr;
    if (soup_server_listen_socket(w.server, l.sock, static_cast<SoupServerListenOptions>(0), &err)) {
      std::fprintf(stderr, "korvi-api: listening again after running out of open files\n");
    } else {
      std::fprintf(stderr, "korvi-api: cannot listen again: %s\n", err->message);
      g_error_free(err);
    }
  }
  return G_SOURCE_CONTINUE;
}

}  // namespace

GSource* keep_listening(SoupServer* server) {
  auto* w = new Watchdog;
  w->server = server;
  take_reserve(*w);
  GSList* socks = soup_server_get_listeners(server);
  for (GSList* l = socks; l; l = l->next) {
    auto* s = G_SOCKET(l->data);
    w->sockets.emplace(g_socket_get_fd(s), Listening{s});
  }
  g_slist_free(socks);
  GSource* src = g_timeout_source_new(1000);
  g_source_set_callback(src, tick, w, [](gpointer data) {
    auto* w = static_cast<Watchdog*>(data);
    if (w->reserve >= 0) ::close(w->reserve);
    delete w;
  });
  g_source_attach(src, server_context());
  return src;
}

}  // namespace korvi_api
