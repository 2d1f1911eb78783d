#pragma once
#include <libsoup/soup.h>

namespace korvi_api {

// Watches the connection of a finished reply while it idles and closes it once the client left.
void close_when_peer_leaves(SoupServerMessage* msg);
// Notes libsoup's object for each connection, so that the watch above can let it go; once a
// process, before the first connection.
void track_soup_connections();
// How many connections are watched now.
size_t idle_watches();

}  // namespace korvi_api
