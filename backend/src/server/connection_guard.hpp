#pragma once
// Limits on what one client can hold of the server's open files, and the listener's way back
// when the open-file limit was reached anyway.
#include <libsoup/soup.h>

#include <cstddef>

namespace korvi_api {

struct ConnectionLimits {
  unsigned head_timeout_ms = 10000;  // KORVI_API_HEAD_TIMEOUT_MS: a request's whole head must be in by then
  unsigned per_peer = 256;           // open connections one address may hold at once
};
// The limits every server in this process applies; tests narrow them.
ConnectionLimits& connection_limits();

// On each request's start: a connection past the limit of open ones from its address is cut at
// once, and one whose head is not complete in time is cut then.
void guard_request(SoupServerMessage* msg);
// Open connections counted for an address ("127.0.0.1").
size_t connections_from(const char* address);
// A connection's socket closed by us under libsoup, which may keep the object: it counts no more.
void connection_closed(GSocket* sock);

// libsoup's listener stops accepting for good when one accept fails (the open-file limit): this
// watches `server`'s listening sockets and listens on any that has connections waiting twice in a
// row again, with a file held in reserve freed for that moment. Runs on the calling thread's loop
// until the returned source is destroyed, which the server does before it goes.
GSource* keep_listening(SoupServer* server);

}  // namespace korvi_api
