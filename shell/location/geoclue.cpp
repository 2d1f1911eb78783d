// Positions from the desktop's location service on the system bus. Every call is asynchronous so
// the main loop never waits on the bus or on the user's answer to the service's own prompt.
//
// The service's steps map onto the request's events: no accuracy available means the service is
// off; Start answered means allowed, refused with AccessDenied means denied; LocationUpdated
// carries the position, kept until the wait asks for one.
#include <gio/gio.h>

#include <cstring>

#include "location.hpp"

namespace korvi::location {

namespace {

constexpr const char* kService = "org.freedesktop.GeoClue2";
constexpr const char* kManagerPath = "/org/freedesktop/GeoClue2/Manager";
constexpr const char* kManager = "org.freedesktop.GeoClue2.Manager";
constexpr const char* kClient = "org.freedesktop.GeoClue2.Client";
constexpr const char* kLocation = "org.freedesktop.GeoClue2.Location";
constexpr const char* kProperties = "org.freedesktop.DBus.Properties";
constexpr guint32 kCityAccuracy = 4;
// What the request reports for a failure other than a refusal (see `Failed`).
constexpr std::int64_t kOtherFailure = 2;

struct State {
  std::weak_ptr<State> self;  // what a callback holding a raw pointer turns back into the shared state
  std::string desktop_id;
  Sender sender;
  GCancellable* cancel = nullptr;
  GDBusConnection* bus = nullptr;
  std::string client;
  guint signal = 0;
  bool started = false;
  bool wanted = false;
  std::string location;  // the newest Location object, "" until one came

  ~State() { drop(); }

  void drop() {
    sender.reset();
    if (cancel) {
      g_cancellable_cancel(cancel);
      g_clear_object(&cancel);
    }
    if (bus) {
      if (signal) g_dbus_connection_signal_unsubscribe(bus, signal);
      signal = 0;
      // Stop is not waited for: the service ends the session on its own once we are gone.
      if (started) {
        g_dbus_connection_call(bus, kService, client.c_str(), kClient, "Stop", nullptr, nullptr,
                               G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
      }
      g_clear_object(&bus);
    }
    started = false;
  }
};

using Reply = std::function<void(State&, GVariant* reply, GError* error)>;

// A call whose answer reaches `then` only while the request is still held.
struct Pending {
  std::weak_ptr<State> state;
  Reply then;
};

void answered(GObject* source, GAsyncResult* res, gpointer data) {
  std::unique_ptr<Pending> p(static_cast<Pending*>(data));
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), res, &error);
  auto s = p->state.lock();
  if (s && !g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) p->then(*s, reply, error);
  if (reply) g_variant_unref(reply);
  if (error) g_error_free(error);
}

void call(const std::shared_ptr<State>& s, const std::string& path, const char* iface, const char* method,
          GVariant* params, const char* reply_type, Reply then) {
  if (!s || !s->bus) {
    if (params) g_variant_unref(g_variant_ref_sink(params));
    return;
  }
  // The service is started on demand and exits when idle, so the bus may start it.
  g_dbus_connection_call(s->bus, kService, path.c_str(), iface, method, params,
                         reply_type ? G_VARIANT_TYPE(reply_type) : nullptr, G_DBUS_CALL_FLAGS_NONE, -1,
                         s->cancel, answered, new Pending{s, std::move(then)});
}

std::shared_ptr<State> shared_of(State& s) { return s.self.lock(); }

// Anything that goes wrong before a position: the request ends as unavailable.
void give_up(State& s) { s.sender.reset(); }

void read_location(State& s) {
  if (s.location.empty() || s.location == "/") return;
  call(shared_of(s), s.location, kProperties, "GetAll", g_variant_new("(s)", kLocation), "(a{sv})",
       [](State& st, GVariant* reply, GError* error) {
         if (error) return void(st.sender.send(Failed{kOtherFailure}));
         GVariant* props = g_variant_get_child_value(reply, 0);
         double lat = 0, lon = 0;
         bool has_lat = g_variant_lookup(props, "Latitude", "d", &lat);
         bool has_lon = g_variant_lookup(props, "Longitude", "d", &lon);
         g_variant_unref(props);
         if (has_lat && has_lon) st.sender.send(Fix{lat, lon});
         else st.sender.send(Failed{0});
       });
}

void on_location_updated(GDBusConnection*, const char*, const char*, const char*, const char*, GVariant* params,
                         gpointer data) {
  auto* s = static_cast<State*>(data);
  const char* old_path = nullptr;
  const char* new_path = nullptr;
  g_variant_get(params, "(&o&o)", &old_path, &new_path);
  s->location = new_path;
  if (s->wanted) read_location(*s);
}

void start_client(State& s) {
  call(shared_of(s), s.client, kClient, "Start", nullptr, nullptr, [](State& st, GVariant*, GError* error) {
    if (!error) {
      st.started = true;
      st.sender.send(Auth{3});
      return;
    }
    gchar* remote = g_dbus_error_get_remote_error(error);
    bool refused = remote && std::strcmp(remote, "org.freedesktop.DBus.Error.AccessDenied") == 0;
    g_free(remote);
    st.sender.send(refused ? Event(Auth{2}) : Event(Failed{kOtherFailure}));
  });
}

void set_property(State& s, const char* name, GVariant* value, Reply then) {
  call(shared_of(s), s.client, kProperties, "Set", g_variant_new("(ssv)", kClient, name, value), nullptr,
       std::move(then));
}

void got_client(State& s, GVariant* reply) {
  const char* path = nullptr;
  g_variant_get(reply, "(&o)", &path);
  s.client = path;
  s.signal = g_dbus_connection_signal_subscribe(s.bus, kService, kClient, "LocationUpdated", s.client.c_str(), nullptr,
                                                G_DBUS_SIGNAL_FLAGS_NONE, on_location_updated, &s, nullptr);
  set_property(s, "DesktopId", g_variant_new_string(s.desktop_id.c_str()), [](State& st, GVariant*, GError* error) {
    if (error) return give_up(st);
    set_property(st, "RequestedAccuracyLevel", g_variant_new_uint32(kCityAccuracy),
                 [](State& st2, GVariant*, GError* error2) {
                   if (error2) return give_up(st2);
                   start_client(st2);
                 });
  });
}

void got_bus(State& s) {
  call(shared_of(s), kManagerPath, kProperties, "Get", g_variant_new("(ss)", kManager, "AvailableAccuracyLevel"),
       "(v)", [](State& st, GVariant* reply, GError* error) {
         // No service on the bus (or one that won't say): nothing to ask.
         if (error) return give_up(st);
         GVariant* boxed = g_variant_get_child_value(reply, 0);
         GVariant* level = g_variant_get_variant(boxed);
         guint32 available = g_variant_is_of_type(level, G_VARIANT_TYPE_UINT32) ? g_variant_get_uint32(level) : 0;
         g_variant_unref(level);
         g_variant_unref(boxed);
         if (available == 0) return void(st.sender.send(ServicesOff{}));
         call(shared_of(st), kManagerPath, kManager, "GetClient", nullptr, "(o)",
              [](State& st2, GVariant* r, GError* e) {
                if (e) return give_up(st2);
                got_client(st2, r);
              });
       });
}

// The provider keeps the state alive; every callback holds it weakly.
class GeoClueProvider : public Provider {
 public:
  explicit GeoClueProvider(std::string desktop_id) : desktop_id_(std::move(desktop_id)) {}
  ~GeoClueProvider() override { release(); }

  void start(Sender sender) override {
    release();
    state_ = std::make_shared<State>();
    state_->self = state_;
    state_->desktop_id = desktop_id_;
    state_->sender = std::move(sender);
    state_->cancel = g_cancellable_new();
    g_bus_get(G_BUS_TYPE_SYSTEM, state_->cancel, on_bus, new std::weak_ptr<State>(state_));
  }

  void request_one() override {
    if (!state_) return;
    state_->wanted = true;
    if (!state_->client.empty() && state_->location.empty()) {
      // A position may have come before the wait asked: the client keeps the newest one.
      call(state_, state_->client, kProperties, "Get", g_variant_new("(ss)", kClient, "Location"), "(v)",
           [](State& st, GVariant* reply, GError* error) {
             if (error) return;
             GVariant* boxed = g_variant_get_child_value(reply, 0);
             GVariant* path = g_variant_get_variant(boxed);
             if (st.location.empty() && g_variant_is_of_type(path, G_VARIANT_TYPE_OBJECT_PATH))
               st.location = g_variant_get_string(path, nullptr);
             g_variant_unref(path);
             g_variant_unref(boxed);
             read_location(st);
           });
      return;
    }
    read_location(*state_);
  }

  void release() override {
    if (!state_) return;
    state_->drop();
    state_.reset();
  }

 private:
  static void on_bus(GObject*, GAsyncResult* res, gpointer data) {
    std::unique_ptr<std::weak_ptr<State>> weak(static_cast<std::weak_ptr<State>*>(data));
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_finish(res, &error);
    auto s = weak->lock();
    if (!s) {
      if (bus) g_object_unref(bus);
      if (error) g_error_free(error);
      return;
    }
    if (!bus) {
      g_error_free(error);
      return give_up(*s);
    }
    s->bus = bus;
    got_bus(*s);
  }

  std::string desktop_id_;
  std::shared_ptr<State> state_;
};

}  // namespace

std::unique_ptr<Provider> geoclue_provider(std::string desktop_id) {
  return std::make_unique<GeoClueProvider>(std::move(desktop_id));
}

}  // namespace korvi::location
