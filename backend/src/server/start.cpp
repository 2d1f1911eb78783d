/*
 * Brings the HTTP server up in a fixed order and then runs the main loop. The store and the
 * uploads folder come first, then the leftovers of a killed run are settled, the routes and the
 * task runner are built, and libsoup's signals and handlers are tied to one Impl. Once the port is
 * known, the pid file is written, tasks resume and the schedule clock starts. The callbacks hold
 * raw pointers into the Impl, which keeps its heap address when its owner moves into the Server.
 */
#include <gio/gio.h>
#include <glib/gstdio.h>
#include <libsoup/soup.h>
#include <sodium.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "server/accepted_sockets.hpp"
#include "server/connection_guard.hpp"
#include "server/cors.hpp"
#include "server/idle_close.hpp"
#include "server/impl.hpp"
#include "agent/tasks/schedules.hpp"
#include "work/tasks.hpp"
#include "outbound/web_client.hpp"
#include "work/voice.hpp"

namespace korvi_api {

Server::Server(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

// The libsoup callbacks carry raw pointers to the Impl, so the server is disconnected while the
// Impl is still whole.
Server::~Server() {
  if (impl_->server) soup_server_disconnect(impl_->server.get());
}

App& Server::app() { return impl_->app; }
// This is the port actually bound, which differs from opts.port when that was 0.
unsigned Server::port() const { return impl_->app.base_port; }

namespace {

void early_handler(SoupServer*, SoupServerMessage* msg, const char*, GHashTable*, gpointer data) {
  static_cast<Server::Impl*>(data)->admit(msg);
}

// What a kill mid-write leaves behind. Uploads are written under a temporary name and renamed
// when whole, so a name with ".part" was never finished and nothing refers to it. A reply kept as
// a draft while it streamed was cut: what was said becomes the reply, marked as stopped, so the
// user's message is not left unanswered.
void settle_after_kill(App& app) {
  if (GDir* dir = g_dir_open(app.files_dir.c_str(), 0, nullptr)) {
    while (const char* name = g_dir_read_name(dir)) {
      std::string n = name;
      if (n.find(".part.") != std::string::npos || g_str_has_suffix(name, ".part"))
        g_unlink((app.files_dir + "/" + n).c_str());
    }
    g_dir_close(dir);
  }
  for (auto& [user, draft] : app.store->list_any_user("reply_draft")) {
    const std::string id = text_of(draft, "id");
    // Each draft has its own transaction, so saving the message and removing its draft are
    // committed together, and one failed draft does not hold back the others. If the chat is gone,
    // the put is skipped and the draft is just removed.
    Store::Tx tx(*app.store);
    bool chat_left = app.store->get("conversation", user, text_of(draft, "conversation_id")).has_value();
    if ((!chat_left || app.store->put("message", user, id, text_of(draft, "conversation_id"), draft)) &&
        app.store->remove("reply_draft", user, id))
      tx.commit();
  }
}

}  // namespace

result<std::unique_ptr<Server>> Server::start(const Options& opts) {
  // sodium_init returns 1 when the library was already initialised, so just a negative result is a
  // failure.
  if (sodium_init() < 0) return error{"cannot initialise the random source"};
  auto impl = std::make_unique<Impl>();
  App& app = impl->app;
  app.opts = opts;
  std::string db_path;
  if (!opts.data_dir.empty()) {
    if (g_mkdir_with_parents(opts.data_dir.c_str(), 0700) != 0)
      return error{"cannot create the data directory " + opts.data_dir};
    db_path = opts.data_dir + "/korvi-api.sqlite3";
  }
  // Without a data directory db_path stays empty and uploads go to a fresh temporary folder. If
  // that folder cannot be made, files_dir stays empty and the check below stops the start.
  if (!opts.data_dir.empty()) {
    app.files_dir = opts.data_dir + "/uploads";
  } else if (char* tmp = g_dir_make_tmp("korvi-api-XXXXXX", nullptr)) {
    app.files_dir = tmp;
    g_free(tmp);
  }
  if (app.files_dir.empty() || g_mkdir_with_parents(app.files_dir.c_str(), 0700) != 0)
    return error{"cannot create the uploads directory"};
  auto store = Store::open(db_path);
  if (!store) return error{"cannot open the store: " + store.err()};
  app.store = std::move(*store);
  // This needs the store and files_dir, and runs before listening so that no new upload or draft
  // is taken for a leftover.
  settle_after_kill(app);
  std::vector<Route> routes;
  for (auto& r : build_routes()) {
    if (r.kind == Kind::Control && !opts.test_control) continue;
    routes.push_back(std::move(r));
  }
  app.router = std::make_unique<Router>(std::move(routes));
  app.runner = std::make_unique<TaskRunner>(app);
  app.voice = std::make_unique<VoiceState>();

  impl->server.reset(soup_server_new("server-header", "korvi-api", nullptr));
  SoupServer* srv = impl->server.get();
  Impl* self = impl.get();
  soup_server_add_early_handler(srv, nullptr, early_handler, self, nullptr);
  soup_server_add_handler(
      srv, nullptr,
      [](SoupServer*, SoupServerMessage* msg, const char*, GHashTable*, gpointer data) {
        static_cast<Impl*>(data)->handle(msg);
      },
      self, nullptr);
  auto on_done = +[](SoupServer*, SoupServerMessage* msg, gpointer data) { static_cast<Impl*>(data)->finished(msg); };
  g_signal_connect(srv, "request-finished", G_CALLBACK(on_done), self);
  g_signal_connect(srv, "request-aborted", G_CALLBACK(on_done), self);
  auto on_started = +[](SoupServer*, SoupServerMessage* msg, gpointer) {
    adopt_connection_socket(msg);
    guard_request(msg);
  };
  g_signal_connect(srv, "request-started", G_CALLBACK(on_started), nullptr);
  // Socket rows: the route table's handler runs first (and may refuse); libsoup then completes
  // the upgrade and hands over the connection.
  for (const auto& r : app.router->routes()) {
    if (r.kind != Kind::Socket) continue;
    // libsoup picks the handler with the most specific path, so the catch-all above is passed over
    // for these paths and handle has to be registered again.
    soup_server_add_handler(
        srv, r.path.c_str(),
        [](SoupServer*, SoupServerMessage* msg, const char*, GHashTable*, gpointer data) {
          static_cast<Impl*>(data)->handle(msg);
        },
        self, nullptr);
    soup_server_add_websocket_handler(
        srv, r.path.c_str(), nullptr, nullptr,
        [](SoupServer*, SoupServerMessage* msg, const char*, SoupWebsocketConnection* conn, gpointer data) {
          static_cast<Impl*>(data)->upgraded(msg, conn);
        },
        self, nullptr);
  }

  GError* err = nullptr;
  bool ok;
  // Port 0 lets the system choose a free port, which is read back into base_port below.
  if (opts.port == 0) {
    ok = soup_server_listen_local(srv, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, &err);
  } else {
    // Zero options ask for both loopback addresses, so ipv6 becomes true only if this first
    // attempt succeeds.
    ok = soup_server_listen_local(srv, opts.port, static_cast<SoupServerListenOptions>(0), &err);
    app.ipv6 = ok;
    if (!ok) {
      // Some machines have no IPv6 loopback; 127.0.0.1 alone still serves the shell and the page.
      std::fprintf(stderr, "cannot listen on [::1]:%u (%s); serving 127.0.0.1 only\n", opts.port, err->message);
      // GLib expects a null error pointer on the next call, and the first message has been printed
      // by now.
      g_clear_error(&err);
      ok = soup_server_listen_local(srv, opts.port, SOUP_SERVER_LISTEN_IPV4_ONLY, &err);
    }
  }
  if (!ok) {
    std::string why = std::string("cannot listen on 127.0.0.1:") + std::to_string(opts.port) + ": " + err->message;
    g_error_free(err);
    return error{why};
  }
  impl->listen_watch = keep_listening(srv);
  // libsoup has its connection type by now (listening makes it), before any connection arrives.
  track_soup_connections();
  GSList* uris = soup_server_get_uris(srv);
  app.base_port = uris ? static_cast<unsigned>(g_uri_get_port(static_cast<GUri*>(uris->data))) : opts.port;
  g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));

  if (!opts.data_dir.empty()) {
    // Written whole then renamed, so the shell never reads a half-written id.
    std::string pid_path = opts.data_dir + "/korvi-api.pid";
    // The temporary file sits beside the final one because a rename replaces a file in one step
    // only within one filesystem. The inner block closes the stream, which flushes it, before the
    // rename.
    std::string tmp = pid_path + ".tmp";
    {
      std::ofstream out(tmp, std::ios::trunc);
      out << getpid() << "\n";
      if (!out) return error{"cannot write " + tmp};
    }
    if (std::rename(tmp.c_str(), pid_path.c_str()) != 0) return error{"cannot write " + pid_path};
  }
  app.runner->resume();
  App* running = &app;
  impl->schedule_clock = std::make_unique<ScheduleClock>(
      running, [running](std::time_t now) { return handlers::run_due_schedules(*running, now); });
  return std::unique_ptr<Server>(new Server(std::move(impl)));
}

int serve(const Options& opts) {
  auto started = Server::start(opts);
  if (!started) {
    std::fprintf(stderr, "korvi-api: %s\n", started.err().c_str());
    return 1;
  }
  auto& server = *started;
  if (opts.data_dir.empty()) std::fprintf(stderr, "korvi-api: BRENN_APP_DATA_DIR is not set; nothing will be kept\n");
  if (opts.shell_token.empty())
    std::fprintf(stderr, "korvi-api: KORVI_SHELL_TOKEN is not set; shell calls are refused\n");
  if (opts.test_control) std::fprintf(stderr, "korvi-api: test control routes are ON\n");
  // The version carries its own leading space: 1.2 prints as "korvi-api 1.2 listening", and an
  // empty one leaves no gap.
  const std::string version = opts.app_version.empty() ? "" : " " + opts.app_version;
  std::fprintf(stderr, "korvi-api%s listening on http://127.0.0.1:%u%s\n", version.c_str(), server->port(),
               server->app().ipv6 ? " and [::1]" : "");
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  g_main_loop_run(loop);
  g_main_loop_unref(loop);
  return 0;
}

// Defaulted here, where the headers for the task runner and the voice state are included, because
// a unique_ptr needs the complete type to delete what it holds.
App::App() = default;
App::~App() = default;
std::string App::origin() const { return "http://127.0.0.1:" + std::to_string(base_port); }

}  // namespace korvi_api
