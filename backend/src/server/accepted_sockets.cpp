#include "server/accepted_sockets.hpp"

#include <gio/gio.h>

#include <mutex>
#include <unordered_set>

namespace korvi_api {

namespace {

std::mutex guard;
std::unordered_set<GSocket*> alive;  // sockets seen, until they are freed
size_t seen = 0;                     // every connection socket ever seen

// libsoup 3.2's listener accepts each connection's socket, hands it to the connection (which
// takes its own reference) and never drops the one it got from the accept: every connection
// leaves its socket (about 340 bytes) behind once it closed, so memory grows with connections
// opened for as long as the server runs. Only the releases known to do so get their reference
// handed back; on any other the count still shows whether sockets are freed.
bool listener_keeps_accepted_socket() {
  static const bool keeps =
      soup_get_major_version() == 3 && soup_get_minor_version() == 2 && soup_get_micro_version() <= 3;
  return keeps;
}

void forget(gpointer, GObject* gone) {
  std::lock_guard lock(guard);
  alive.erase(reinterpret_cast<GSocket*>(gone));
}

}  // namespace

void adopt_connection_socket(SoupServerMessage* msg) {
  GSocket* sock = soup_server_message_get_socket(msg);
  if (!sock) return;
  {
    std::lock_guard lock(guard);
    // A kept-alive connection's later requests find their socket here already.
    if (!alive.insert(sock).second) return;
    ++seen;
  }
  // The weak reference ends the entry as the socket is freed, before its address can be reused.
  g_object_weak_ref(G_OBJECT(sock), forget, nullptr);
  // The connection still holds its own reference, so the socket lives as long as it does.
  if (listener_keeps_accepted_socket()) g_object_unref(sock);
}

size_t connection_sockets_seen() {
  std::lock_guard lock(guard);
  return seen;
}

size_t connection_sockets_alive() {
  std::lock_guard lock(guard);
  return alive.size();
}

}  // namespace korvi_api
