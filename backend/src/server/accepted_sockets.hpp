#pragma once
#include <libsoup/soup.h>

#include <cstddef>

namespace korvi_api {

// Takes note of a request's connection socket the first time one of its requests starts, and
// gives back the reference libsoup's listener keeps to it where that listener never does.
void adopt_connection_socket(SoupServerMessage* msg);
// Connection sockets seen since the process started.
size_t connection_sockets_seen();
// Connection sockets seen and not yet freed.
size_t connection_sockets_alive();

}  // namespace korvi_api
