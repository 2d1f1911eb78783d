#pragma once
#include <libsoup/soup.h>

namespace korvi_api {

// Watches the connection of a finished reply while it idles and closes it once the client left.
void close_when_peer_leaves(SoupServerMessage* msg);

}  // namespace korvi_api
