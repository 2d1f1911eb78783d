/*
 * Runs HTTP exchanges on the calling thread's main context and reports them through callbacks.
 * Each exchange is a chain of asynchronous steps: the send, then one read after another until the
 * body ends, an error occurs, the timer fires or the caller stops it. All of these endings pass
 * through one function that marks the exchange done, and a step that completes later sees the mark
 * and only cleans up. The whole-body fetch is built on the same streaming path, gathering the
 * pieces into one reply.
 */
#include "outbound/web_client.hpp"

#include <gio/gio.h>
#include <libsoup/soup.h>

#include <cstdio>
#include <exception>
#include <set>

#include "app.hpp"
#include "server/gobject_ptr.hpp"

namespace korvi_api {

namespace {

// An upper bound for one read: a shorter piece is passed on as it arrives, so a slow event stream
// isn't held back until 16 KiB have gathered.
constexpr gsize kReadPiece = 16 * 1024;

// Turns a GLib error into a sentence for the user. The specific codes and domains are tested
// first; what none of them matches falls through to the last line with GLib's own message.
std::string describe(const GError* err) {
  if (!err) return "The connection failed.";
  if (g_error_matches(err, G_IO_ERROR, G_IO_ERROR_CONNECTION_REFUSED)) return "Nothing answered at that address.";
  if (err->domain == G_RESOLVER_ERROR) return "Korvi couldn't find that address.";
  if (g_error_matches(err, G_IO_ERROR, G_IO_ERROR_NETWORK_UNREACHABLE) || g_error_matches(err, G_IO_ERROR, G_IO_ERROR_HOST_UNREACHABLE))
    return "This computer couldn't reach that address.";
  if (g_error_matches(err, G_IO_ERROR, G_IO_ERROR_TIMED_OUT)) return "The server didn't answer in time.";
  if (err->domain == G_TLS_ERROR) return std::string("The secure connection failed: ") + err->message + ".";
  if (g_error_matches(err, G_IO_ERROR, G_IO_ERROR_CONNECTION_CLOSED) || g_error_matches(err, G_IO_ERROR, G_IO_ERROR_BROKEN_PIPE) ||
      g_error_matches(err, G_IO_ERROR, G_IO_ERROR_PARTIAL_INPUT))
    return "The server closed the connection.";
  if (err->domain == SOUP_SESSION_ERROR) return "The server's answer wasn't one Korvi can read.";
  return std::string("The connection failed: ") + err->message + ".";
}

// The callbacks below are reached from C frames: an exception must end there, not unwind them.
template <typename F>
void guarded(F&& fn) {
  try {
    fn();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "web client: a callback failed: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "web client: a callback failed\n");
  }
}

}  // namespace

// One exchange. While it is not done exactly one asynchronous step is pending, and that step holds
// the exchange alive through `keep`.
struct Exchange {
  // Keeps the session alive until a cancelled step has reported back, even when the client itself
  // is already gone.
  std::shared_ptr<WebClient::Impl> owner;
  GPtr<SoupMessage> msg;
  GPtr<GCancellable> cancel{g_cancellable_new()};
  GPtr<GInputStream> body;
  WebEvents events;
  guint timer = 0;
  bool done = false;
  std::shared_ptr<Exchange> keep;

  // The timer source holds a bare pointer to this exchange, so it must not outlive it.
  ~Exchange() { drop_timer(); }
  void drop_timer() {
    if (timer) {
      // Looked up in the thread's own context, because g_source_remove searches only the global
      // default one.
      if (GSource* s = g_main_context_find_source_by_id(g_main_context_get_thread_default(), timer)) g_source_destroy(s);
      timer = 0;
    }
  }
};

struct WebClient::Impl {
  GPtr<SoupSession> session;
  // Bare pointers that own nothing; stop() takes an exchange out before it can be freed.
  std::set<Exchange*> live;
  bool closed = false;
};

namespace {

// Ends an exchange silently, and a second call does nothing. Cancelling doesn't free it: the
// pending step still completes, finds `done` set and lets go of the last hold.
void stop(Exchange* x) {
  if (x->done) return;
  x->done = true;
  x->drop_timer();
  g_cancellable_cancel(x->cancel.get());
  x->owner->live.erase(x);
}

void finish(Exchange* x, const std::string& failure) {
  if (x->done) return;
  // Stopping comes first, so a callback that calls the stop function again finds the exchange
  // already done.
  stop(x);
  if (x->events.end) guarded([&] { x->events.end(failure); });
}

void on_read(GObject* source, GAsyncResult* res, gpointer data);

void read_more(Exchange* x, std::shared_ptr<Exchange> self) {
  x->keep = std::move(self);
  g_input_stream_read_bytes_async(x->body.get(), kReadPiece, G_PRIORITY_DEFAULT, x->cancel.get(), on_read, x);
}

void on_read(GObject* source, GAsyncResult* res, gpointer data) {
  auto* x = static_cast<Exchange*>(data);
  // Taking the hold out of the exchange breaks its reference to itself. The local keeps it alive
  // through the callbacks below, and it may be freed on return unless another read takes the hold
  // over.
  auto self = std::move(x->keep);
  GError* err = nullptr;
  GBytes* bytes = g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), res, &err);
  if (x->done) {
    if (bytes) g_bytes_unref(bytes);
    g_clear_error(&err);
    return;
  }
  if (!bytes) {
    finish(x, describe(err));
    g_clear_error(&err);
    return;
  }
  gsize n = 0;
  const char* p = static_cast<const char*>(g_bytes_get_data(bytes, &n));
  std::string piece(p ? p : "", n);
  g_bytes_unref(bytes);
  // An empty read is the normal end of the body, told apart from an error by `bytes` being set.
  if (n == 0) {
    finish(x, "");
    return;
  }
  bool more = true;
  if (x->events.data) guarded([&] { more = x->events.data(piece); });
  if (!more) stop(x);
  // Also covers a data callback that called the stop function itself and still returned true.
  if (x->done) return;
  read_more(x, std::move(self));
}

void on_sent(GObject* source, GAsyncResult* res, gpointer data) {
  auto* x = static_cast<Exchange*>(data);
  auto self = std::move(x->keep);
  GError* err = nullptr;
  GInputStream* in = soup_session_send_finish(SOUP_SESSION(source), res, &err);
  if (x->done) {
    if (in) g_object_unref(in);
    g_clear_error(&err);
    return;
  }
  // Only a missing answer is a failure here: a 404 or 500 has a stream too, and its body is read
  // like any other.
  if (!in) {
    finish(x, describe(err));
    g_clear_error(&err);
    return;
  }
  x->body.reset(in);
  WebHead head;
  head.status = static_cast<int>(soup_message_get_status(x->msg.get()));
  soup_message_headers_foreach(
      soup_message_get_response_headers(x->msg.get()),
      [](const char* name, const char* value, gpointer out) {
        // Lower-cased so that lookups needn't care how the server spelled a name: "Vary: a" and
        // "vary: b" both land under "vary" as "a, b".
        std::string n = name;
        for (auto& c : n) c = static_cast<char>(g_ascii_tolower(c));
        auto& h = static_cast<WebHead*>(out)->headers;
        // Repeated fields join as HTTP allows; Set-Cookie and the like are not read here.
        h[n] = h.count(n) ? h[n] + ", " + value : std::string(value);
      },
      &head);
  if (x->events.head) guarded([&] { x->events.head(head); });
  if (x->done) return;
  read_more(x, std::move(self));
}

}  // namespace

// An absent header and an empty one both give an empty text.
std::string WebHead::header(const std::string& lower_name) const {
  auto it = headers.find(lower_name);
  return it == headers.end() ? std::string() : it->second;
}

// A "timeout" of 0 turns off libsoup's own limit on quiet connections, which would cut a silent
// event stream; the time limit is set for each call in stream() instead.
WebClient::WebClient() : impl_(std::make_shared<Impl>()) {
  // Servers of one host may be read over several connections at once (an event stream stays
  // open while requests go to the same host), so the per-host limit is not libsoup's two.
  impl_->session.reset(soup_session_new_with_options("max-conns", 64, "max-conns-per-host", 16, "timeout", 0, "idle-timeout", 30,
                                                     "user-agent", "Korvi", nullptr));
}

WebClient::~WebClient() {
  impl_->closed = true;
  // A copy, since stop() erases from the set this loop would otherwise be walking.
  std::set<Exchange*> live = impl_->live;
  for (Exchange* x : live) stop(x);
}

std::function<void()> WebClient::stream(WebCall call, WebEvents events) {
  auto x = std::make_shared<Exchange>();
  x->owner = impl_;
  x->events = std::move(events);
  // Null when the address can't be parsed as one for HTTP.
  SoupMessage* msg = soup_message_new(call.method.c_str(), call.url.c_str());
  if (!msg) {
    // Reported on the loop, as every other outcome is, never inside the caller's own frame.
    auto ev = x->events;
    GSource* idle = g_idle_source_new();
    g_source_set_callback(
        idle,
        [](gpointer d) -> gboolean {
          auto* end = static_cast<std::function<void(const std::string&)>*>(d);
          if (*end) guarded([&] { (*end)("That address isn't one Korvi can use."); });
          return G_SOURCE_REMOVE;
        },
        new std::function<void(const std::string&)>(ev.end), [](gpointer d) { delete static_cast<std::function<void(const std::string&)>*>(d); });
    g_source_attach(idle, g_main_context_get_thread_default());
    g_source_unref(idle);
    return [] {};
  }
  x->msg.reset(msg);
  // A redirect would carry the user's key headers to wherever it points; it is reported instead.
  soup_message_set_flags(msg, SOUP_MESSAGE_NO_REDIRECT);
  SoupMessageHeaders* h = soup_message_get_request_headers(msg);
  // Replace, not append: if a name is given twice, the last value is sent.
  for (const auto& [name, value] : call.headers) soup_message_headers_replace(h, name.c_str(), value.c_str());
  // Either one is enough: a content type alone sends an empty body of that type.
  if (!call.body.empty() || !call.content_type.empty()) {
    // Copies the bytes, as `call` is gone before the send has finished.
    GBytes* b = g_bytes_new(call.body.data(), call.body.size());
    soup_message_set_request_body_from_bytes(msg, call.content_type.empty() ? "application/octet-stream" : call.content_type.c_str(), b);
    g_bytes_unref(b);
  }
  impl_->live.insert(x.get());
  if (call.timeout_ms) {
    GSource* t = g_timeout_source_new(call.timeout_ms);
    g_source_set_callback(
        t,
        [](gpointer d) -> gboolean {
          auto* ex = static_cast<Exchange*>(d);
          // Cleared before finishing, so that drop_timer doesn't look for the source now running;
          // the return value removes it.
          ex->timer = 0;
          finish(ex, "The server didn't answer in time.");
          return G_SOURCE_REMOVE;
        },
        x.get(), nullptr);
    x->timer = g_source_attach(t, g_main_context_get_thread_default());
    g_source_unref(t);
  }
  Exchange* raw = x.get();
  // From here the exchange owns itself until on_sent takes the hold; without this it would be
  // freed when this function returns.
  raw->keep = x;
  soup_session_send_async(impl_->session.get(), msg, G_PRIORITY_DEFAULT, raw->cancel.get(), on_sent, raw);
  // A weak hold, so keeping the stop function doesn't keep the exchange, and calling it after the
  // end does nothing.
  return [weak = std::weak_ptr<Exchange>(x)] {
    if (auto ex = weak.lock()) stop(ex.get());
  };
}

// The callbacks share one reply, which goes to `done` from either the limit check or the end, not
// both. A connection lost halfway leaves the status and partial body beside the failure, so a
// status of 200 alone doesn't mean the body is whole.
void WebClient::fetch(WebCall call, size_t limit, std::function<void(WebReply)> done) {
  auto got = std::make_shared<WebReply>();
  auto cb = std::make_shared<std::function<void(WebReply)>>(std::move(done));
  WebEvents ev;
  ev.head = [got](const WebHead& h) { got->head = h; };
  ev.data = [got, cb, limit](const std::string& piece) {
    // Checked before appending: with a limit of 10 and 8 bytes held, a piece of 2 fits and one of
    // 3 fails. Returning false then keeps `end` from coming as well.
    if (got->body.size() + piece.size() > limit) {
      got->failure = "The server sent far more than Korvi reads from it.";
      (*cb)(std::move(*got));
      return false;
    }
    got->body += piece;
    return true;
  };
  ev.end = [got, cb](const std::string& failure) {
    got->failure = failure;
    (*cb)(std::move(*got));
  };
  stream(std::move(call), std::move(ev));
}

WebClient& web_client(App& app) {
  if (!app.web) app.web = std::make_unique<WebClient>();
  return *app.web;
}

// The 3xx sentence is reachable because redirects aren't followed. A status with no sentence of
// its own, such as 418, gives just "The server answered 418."
std::string answered_with(int status) {
  std::string s = "The server answered " + std::to_string(status);
  if (status == 401 || status == 403) return s + ": it didn't accept Korvi's key or sign-in.";
  if (status == 404) return s + ": there is nothing at that address.";
  if (status >= 300 && status < 400) return s + ": it sends Korvi to another address.";
  if (status >= 500) return s + ": it failed on its side.";
  return s + ".";
}

}  // namespace korvi_api
