#pragma once
// Who may read replies across origins.
#include <libsoup/soup.h>

#include <string>

namespace korvi_api {

// True for the app's own page and for pages served from this machine's loopback.
bool trusted_origin(const std::string& origin);
// Sets the cross-origin headers of a reply from the request's Origin.
void cors(SoupServerMessage* msg);

}  // namespace korvi_api
