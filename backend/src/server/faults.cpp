// Calls that test control asked to fail, to be cut or to be slow.
#include <gio/gio.h>
#include <libsoup/soup.h>

#include "server/impl.hpp"
#include "work/timer.hpp"

namespace korvi_api {

// Faults queue up under the row's method and path joined by a space, and each call uses up the
// front one: with two queued, the next two calls fail and the third runs normally. A used-up queue
// stays in the map, hence the check for an empty one.
std::optional<Fault> Server::Impl::take_fault(const Route& route) {
  if (app.faults.empty()) return std::nullopt;
  auto it = app.faults.find(route.method + " " + route.path);
  if (it == app.faults.end() || it->second.empty()) return std::nullopt;
  Fault f = it->second.front();
  it->second.pop_front();
  return f;
}

void Server::Impl::serve_fault(SoupServerMessage* msg, const Fault& f, const Route& route, Request req,
                               double started) {
  struct Pending {
    Impl* self;
    GPtr<SoupServerMessage> msg;
    Fault fault;
    const Route* route;
    Request req;
    double started;
  };
  auto p = std::make_shared<Pending>(Pending{this, GPtr<SoupServerMessage>(SOUP_SERVER_MESSAGE(g_object_ref(msg))), f,
                                             &route, std::move(req), started});
  soup_server_message_pause(msg);
  start_timer(f.delay_ms, [p] {
    SoupServerMessage* m = p->msg.get();
    Reply r;
    // Status 0 stands for no reply at all: apply() is skipped below and the log shows 0.
    if (p->fault.mode == "drop") {
      if (GSocket* sock = soup_server_message_get_socket(m)) g_socket_shutdown(sock, TRUE, TRUE, nullptr);
      r.status = 0;
    } else if (p->fault.mode == "malformed") {
      r.status = p->fault.status;
      // Deliberately cut off in the middle of the JSON, so a client's parser fails on it.
      r.body = "{\"detail\": ";
    } else if (p->fault.mode == "delay") {
      // The row runs for real after the wait, credentials check included, and the logged time
      // counts the delay.
      r = p->self->run(*p->route, p->req);
      if (r.later) {
        // Still paused: the slow work's answer resumes it.
        p->self->wait_for(m, r, p->req.method, p->req.path, p->started);
        return;
      }
    } else {
      // Every other mode ends up here as an error with the fault's own status.
      r = error_reply(p->fault.status, "Failure injected by test control");
    }
    if (r.status) p->self->apply(m, r);
    soup_server_message_unpause(m);
    p->self->log_request(p->req.method, p->req.path, r.status, p->started);
  });
}

}  // namespace korvi_api
