/*
 * Starts a throwaway bus daemon on first use and gives tests private connections to it, a blocking
 * method call and a recording watcher. The first call to address() launches the daemon and exports
 * its address to the environment, so it must come before GIO first looks up the session bus.
 * Callbacks, replies and the watcher's records arrive through this thread's main loop, which
 * call() and the FakeWatcher constructor turn while they wait.
 */
#pragma once
// The session bus side of the tray tests: a private dbus-daemon for the whole process, a blocking
// call that keeps this thread's main loop turning, and a fake StatusNotifierWatcher for the panel.
#include <gio/gio.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "gobject_ptr.hpp"
#include "support/main_loop.hpp"

namespace korvi::tray_bus {

using korvi::fw::gobj;
using korvi::test::spin_until;

struct variant_unref {
  void operator()(GVariant* v) const {
    if (v) g_variant_unref(v);
  }
};
using variant_ptr = std::unique_ptr<GVariant, variant_unref>;

// One dbus-daemon for the whole process: GIO keeps the session bus for the process's lifetime.
class PrivateSessionBus {
 public:
  static const std::string& address() {
    static PrivateSessionBus bus;
    return bus.address_;
  }
  ~PrivateSessionBus() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }

 private:
  PrivateSessionBus() {
    // With --nofork the spawned pid is the daemon itself, so the destructor's SIGTERM reaches it.
    // G_SPAWN_DO_NOT_REAP_CHILD leaves the exit status for waitpid there.
    const gchar* argv[] = {"dbus-daemon", "--session", "--print-address", "--nofork", nullptr};
    gint out = -1;
    if (!g_spawn_async_with_pipes(nullptr, const_cast<gchar**>(argv), nullptr,
                                  static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD), nullptr,
                                  nullptr, &pid_, nullptr, &out, nullptr, nullptr))
      return;
    // Blocks until the daemon has printed its address line. If the spawn failed, address_ stays
    // empty, which SetUp in the tray tests checks.
    char c = 0;
    while (read(out, &c, 1) == 1 && c != '\n') address_ += c;
    close(out);
    g_setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), TRUE);
  }
  GPid pid_ = 0;
  std::string address_;
};

inline gobj<GDBusConnection> connect_to_bus() {
  return gobj<GDBusConnection>{g_dbus_connection_new_for_address_sync(
      PrivateSessionBus::address().c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr)};
}

// Asynchronous so the tray, served from this same main loop, can answer while we wait.
inline variant_ptr call(GDBusConnection* c, const std::string& dest, const std::string& path, const char* iface,
                        const char* method, GVariant* args) {
  // Lives on this stack frame and is filled in by the completion callback. A D-Bus error leaves
  // reply null but still sets done, so callers test the returned pointer.
  struct pending {
    bool done = false;
    variant_ptr reply;
  } p;
  g_dbus_connection_call(
      c, dest.c_str(), path.c_str(), iface, method, args, nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
      +[](GObject* src, GAsyncResult* res, gpointer data) {
        auto* p = static_cast<pending*>(data);
        p->reply.reset(g_dbus_connection_call_finish(G_DBUS_CONNECTION(src), res, nullptr));
        p->done = true;
      },
      &p);
  spin_until([&] { return p.done; });
  return std::move(p.reply);
}

inline std::string string_of(GVariant* v) { return v ? g_variant_get_string(v, nullptr) : "<missing>"; }

// The panel side: owns org.kde.StatusNotifierWatcher on its own connection and records every
// RegisterStatusNotifierItem call with its sender.
class FakeWatcher {
 public:
  struct registration {
    std::string service, sender;
  };
  std::vector<registration> items;

  FakeWatcher() : conn_(connect_to_bus()) {
    static GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(
        R"(<node><interface name="org.kde.StatusNotifierWatcher">
             <method name="RegisterStatusNotifierItem"><arg name="service" type="s"/></method>
           </interface></node>)",
        nullptr);
    static const GDBusInterfaceVTable vtable = {
        +[](GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar*, GVariant* args,
            GDBusMethodInvocation* inv, gpointer data) {
          const gchar* service = nullptr;
          g_variant_get(args, "(&s)", &service);
          // The service string is borrowed from args, and push_back copies it, so the record
          // outlives the message.
          static_cast<FakeWatcher*>(data)->items.push_back({service, sender});
          // A null value sends an empty reply. Without one the caller would wait until its call
          // timed out.
          g_dbus_method_invocation_return_value(inv, nullptr);
        },
        nullptr,
        nullptr,
        {}};
    // The object is exported before the name is requested, so a tray that reacts to the name
    // appearing finds something to call.
    object_ = g_dbus_connection_register_object(conn_.get(), "/StatusNotifierWatcher", node->interfaces[0], &vtable,
                                                this, nullptr, nullptr);
    owner_ = g_bus_own_name_on_connection(
        conn_.get(), "org.kde.StatusNotifierWatcher", G_BUS_NAME_OWNER_FLAGS_NONE,
        +[](GDBusConnection*, const gchar*, gpointer d) { *static_cast<bool*>(d) = true; }, nullptr, &owned_, nullptr);
    // Once this wait succeeds, a tray created afterwards finds the watcher already on the bus.
    spin_until([&] { return owned_; });
  }
  // Gives up the name so that the next FakeWatcher can take it, and a tray sees the watcher
  // vanish.
  ~FakeWatcher() {
    g_bus_unown_name(owner_);
    g_dbus_connection_unregister_object(conn_.get(), object_);
    g_dbus_connection_close_sync(conn_.get(), nullptr, nullptr);
  }
  bool running() const { return owned_; }

 private:
  gobj<GDBusConnection> conn_;
  guint object_ = 0;
  guint owner_ = 0;
  // Written through a raw pointer by the name-acquired callback, so the object must stay at one
  // address while it holds the name.
  bool owned_ = false;
};

}  // namespace korvi::tray_bus
