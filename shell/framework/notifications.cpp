/*
 * Asks the desktop's notification service, over the session bus, whether it can be reached, and
 * sends it notifications whose clicks come back as callbacks. Each asynchronous call carries its
 * callbacks in a heap-allocated Done, which the reply handler frees. For a send with a default
 * action, the signal watch is set up before the message goes out, and the action is filed under
 * the id in the reply. Later signals look that id up in one process-wide NotificationActions and
 * run or drop the action.
 */
#include "notifications.hpp"

#include <gio/gio.h>

#include "gobject_ptr.hpp"

namespace korvi::fw {

namespace {

constexpr char kName[] = "org.freedesktop.Notifications";

// Callbacks travelling with one bus call. The availability query fills only avail; a send fills
// sent and perhaps on_default. The reply lambda takes the raw pointer into a unique_ptr, so early
// returns free it too.
struct Done {
  std::function<void(bool)> avail;
  std::function<void(std::string)> sent;
  std::function<void()> on_default;
};

}  // namespace

// Works in one pass, so an ampersand it has just written is not escaped again: "a<b & c" becomes
// "a&lt;b &amp; c".
std::string notification_plain_text(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

void notifications_available(std::function<void(bool)> done) {
  GError* err = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &err);
  // Without a session bus the answer is given at once, before this function returns, not later
  // from the main loop.
  if (!bus) {
    g_clear_error(&err);
    done(false);
    return;
  }
  // A running service, or one the bus can start on demand, both count.
  auto* d = new Done{std::move(done), {}, {}};
  g_dbus_connection_call(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ListActivatableNames", nullptr,
      G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr,
      [](GObject* src, GAsyncResult* res, gpointer data) {
        std::unique_ptr<Done> d(static_cast<Done*>(data));
        GVariant* r = g_dbus_connection_call_finish(G_DBUS_CONNECTION(src), res, nullptr);
        bool found = false;
        if (r) {
          GVariantIter* it = nullptr;
          g_variant_get(r, "(as)", &it);
          // The "&s" format borrows each name from the reply, so names are not freed one by one
          // and r must stay alive until the loop ends.
          const gchar* name;
          while (g_variant_iter_loop(it, "&s", &name)) found = found || g_str_equal(name, kName);
          g_variant_iter_free(it);
          g_variant_unref(r);
        }
        if (found) {
          d->avail(true);
          return;
        }
        // A service can be running without being activatable, so a name missing from the list may
        // still have an owner. This second query blocks the calling loop for at most one second.
        GVariant* owner =
            g_dbus_connection_call_sync(G_DBUS_CONNECTION(src), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                        "org.freedesktop.DBus", "NameHasOwner", g_variant_new("(s)", kName),
                                        G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, nullptr);
        // Stays FALSE if the query fails, so a failure is reported as unavailable.
        gboolean has = FALSE;
        if (owner) {
          g_variant_get(owner, "(b)", &has);
          g_variant_unref(owner);
        }
        d->avail(has);
      },
      d);
  g_object_unref(bus);
}

// An id filed twice keeps only the later action.
void NotificationActions::remember(uint32_t id, std::function<void()> on_default) {
  pending_[id] = std::move(on_default);
}

bool NotificationActions::invoked(uint32_t id, const std::string& key) {
  auto it = pending_.find(id);
  if (it == pending_.end() || key != "default") return false;
  // The action is moved out and erased before it runs. It may then change the map itself, and a
  // second click on the same id finds nothing.
  auto run = std::move(it->second);
  pending_.erase(it);
  if (run) run();
  return true;
}

// Erasing an id that is not there has no effect, so a close arriving after a click changes
// nothing.
void NotificationActions::closed(uint32_t id) { pending_.erase(id); }

namespace {

NotificationActions& shown_actions() {
  static NotificationActions actions;
  return actions;
}

// Listens once, for the life of the process, to what the service says of our notifications.
void watch_actions(GDBusConnection* bus) {
  static bool watching = false;
  if (watching) return;
  watching = true;
  // The bus object is shared and goes away with its last reference; the watch needs it for good.
  g_object_ref(bus);
  // With no signal name in the filter, one handler receives both signals. It tells them apart by
  // name and checks the parameter types before unpacking them.
  g_dbus_connection_signal_subscribe(
      bus, nullptr, kName, nullptr, "/org/freedesktop/Notifications", nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
      [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* signal, GVariant* params, gpointer) {
        if (g_str_equal(signal, "ActionInvoked") && g_variant_is_of_type(params, G_VARIANT_TYPE("(us)"))) {
          guint32 id = 0;
          const gchar* key = nullptr;
          g_variant_get(params, "(u&s)", &id, &key);
          shown_actions().invoked(id, key);
        } else if (g_str_equal(signal, "NotificationClosed") && g_variant_is_of_type(params, G_VARIANT_TYPE("(uu)"))) {
          guint32 id = 0, reason = 0;
          g_variant_get(params, "(uu)", &id, &reason);
          shown_actions().closed(id);
        }
      },
      nullptr, nullptr);
}

}  // namespace

void send_notification(const std::string& app_name, const std::string& title, const std::string& body,
                       std::function<void(std::string)> done) {
  send_notification(app_name, title, body, std::move(done), nullptr);
}

void send_notification(const std::string& app_name, const std::string& title, const std::string& body,
                       std::function<void(std::string)> done, std::function<void()> on_default) {
  GError* err = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &err);
  if (!bus) {
    std::string why = err ? err->message : "no session bus";
    g_clear_error(&err);
    done(why);
    return;
  }
  GVariantBuilder actions, hints;
  g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
  if (on_default) {
    // "default" is the click on the notification itself; the label shows where a service lists actions.
    g_variant_builder_add(&actions, "s", "default");
    g_variant_builder_add(&actions, "s", "Open");
    watch_actions(bus);
  }
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string("com.korvi.controlplane"));
  const std::string summary = notification_plain_text(title), text = notification_plain_text(body);
  auto* d = new Done{{}, std::move(done), std::move(on_default)};
  // The 0 asks for a new notification instead of replacing one, and -1 leaves the expiry to the
  // service. g_variant_new consumes both builders, so they need no clearing.
  g_dbus_connection_call(
      bus, kName, "/org/freedesktop/Notifications", kName, "Notify",
      g_variant_new("(susssasa{sv}i)", app_name.c_str(), 0u, "", summary.c_str(), text.c_str(), &actions, &hints, -1),
      G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
      [](GObject* src, GAsyncResult* res, gpointer data) {
        std::unique_ptr<Done> d(static_cast<Done*>(data));
        GError* e = nullptr;
        GVariant* r = g_dbus_connection_call_finish(G_DBUS_CONNECTION(src), res, &e);
        if (r) {
          guint32 id = 0;
          g_variant_get(r, "(u)", &id);
          // Filed before sent runs, so the action is in place when the caller hears of success. A
          // failed call yields no id, and the action is dropped with d.
          if (d->on_default) shown_actions().remember(id, std::move(d->on_default));
          g_variant_unref(r);
        }
        d->sent(e ? e->message : "");
        g_clear_error(&e);
      },
      d);
  g_object_unref(bus);
}

}  // namespace korvi::fw
