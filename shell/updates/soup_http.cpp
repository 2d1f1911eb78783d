#include <libsoup/soup.h>

#include "../framework/gobject_ptr.hpp"
#include "http.hpp"

namespace korvi::updates {

fw::result<HttpReply> http_get(const std::string& url, const std::string& user_agent) {
  // A session per request keeps it on the calling thread; the default TLS database is the
  // system's trust store. A stalled peer fails the request after a minute instead of hanging.
  fw::gobj<SoupSession> session(
      soup_session_new_with_options("user-agent", user_agent.c_str(), "timeout", 60u, nullptr));
  fw::gobj<SoupMessage> msg(soup_message_new("GET", url.c_str()));
  if (!msg) return fw::error{"not a usable URL"};
  GError* raw = nullptr;
  GBytes* bytes = soup_session_send_and_read(session.get(), msg.get(), nullptr, &raw);
  fw::gerror_ptr err(raw);
  if (!bytes) return fw::error{err ? err->message : "request failed"};
  gsize size = 0;
  const char* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  HttpReply reply{soup_message_get_status(msg.get()), std::string(data ? data : "", size)};
  g_bytes_unref(bytes);
  return reply;
}

}  // namespace korvi::updates
