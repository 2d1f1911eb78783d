#pragma once
#include <libsoup/soup.h>

namespace korvi_api {

// Watches the connection of a finished reply while it idles and closes it once the client left.
void close_when_peer_leaves(SoupServerMessage* msg);
// How many connections are watched now.
size_t idle_watches();

}  // namespace korvi_api
