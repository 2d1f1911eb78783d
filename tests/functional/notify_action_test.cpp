// Clicking a desktop notification: the service is asked for a default action, and its
// ActionInvoked signal for that notification runs the action once; other keys, other
// notifications and dismissed ones run nothing. A fake service on a private session bus plays the
// desktop.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "notifications.hpp"
#include "tray_bus.hpp"

using korvi::fw::NotificationActions;
using korvi::test::spin_until;
using namespace korvi::tray_bus;

namespace {

// Owns org.freedesktop.Notifications, answers Notify with ids from 40 on and keeps each call's actions.
class FakeNotifications {
 public:
  // Holds one entry for each Notify call in arrival order. The reply's id is worked out from its
  // size, so clearing it between calls would make ids repeat.
  std::vector<std::vector<std::string>> actions;
  GDBusConnection* conn() const { return conn_.get(); }

  // Spins the main loop until the bus grants the name, so a notification sent right after
  // construction finds this service.
  FakeNotifications() : conn_(connect_to_bus()) {
    static GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(
        R"(<node><interface name="org.freedesktop.Notifications">
             <method name="Notify"><arg type="s" direction="in"/><arg type="u" direction="in"/>
               <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="s" direction="in"/>
               <arg type="as" direction="in"/><arg type="a{sv}" direction="in"/><arg type="i" direction="in"/>
               <arg type="u" direction="out"/></method>
           </interface></node>)",
        nullptr);
    static const GDBusInterfaceVTable vtable = {
        +[](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* args,
            GDBusMethodInvocation* inv, gpointer data) {
          auto* self = static_cast<FakeNotifications*>(data);
          GVariantIter* it = nullptr;
          // Child 5 of the arguments is the actions list, a flat array in which each key is
          // followed by its label. The iterator is allocated here and has to be freed after the
          // loop.
          g_variant_get_child(args, 5, "as", &it);
          std::vector<std::string> keys;
          const gchar* key;
          while (g_variant_iter_loop(it, "&s", &key)) keys.push_back(key);
          g_variant_iter_free(it);
          // Stored before the reply is built, so the size already counts this call: the first
          // notification gets 40 + 1 = 41, the second 42.
          self->actions.push_back(keys);
          g_dbus_method_invocation_return_value(inv,
                                                g_variant_new("(u)", 40u + static_cast<guint>(self->actions.size())));
        },
        nullptr,
        nullptr,
        {}};
    g_dbus_connection_register_object(conn_.get(), "/org/freedesktop/Notifications", node->interfaces[0], &vtable, this,
                                      nullptr, nullptr);
    // The grant arrives later through the main loop, so the callback only raises a flag for the
    // wait below.
    g_bus_own_name_on_connection(
        conn_.get(), "org.freedesktop.Notifications", G_BUS_NAME_OWNER_FLAGS_NONE,
        +[](GDBusConnection*, const gchar*, gpointer d) { *static_cast<bool*>(d) = true; }, nullptr, &owned_, nullptr);
    spin_until([&] { return owned_; });
  }

  // Consumes params when it is floating, as g_variant_new returns it, so callers free nothing.
  void emit(const char* signal, GVariant* params) {
    // Broadcast, as desktop notification services send it.
    g_dbus_connection_emit_signal(conn_.get(), nullptr, "/org/freedesktop/Notifications",
                                  "org.freedesktop.Notifications", signal, params, nullptr);
    // Emitting only queues the message; the flush sends it before the method returns.
    g_dbus_connection_flush_sync(conn_.get(), nullptr, nullptr);
  }

 private:
  gobj<GDBusConnection> conn_;
  bool owned_ = false;
};

}  // namespace

// Each case starts with a fresh registry that knows only id 7 and reports the same click twice. A
// count of 1 therefore shows that the first click uses the entry up, and 0 that neither report
// matched.
TEST(NotificationActions, OnlyTheDefaultKeyOfAShownNotificationRunsItsActionOnce) {
  struct Case {
    const char* what;
    uint32_t id;
    std::string key;
    bool closed_first;
    int runs;
  };
  for (const Case& c :
       {Case{"a click", 7, "default", false, 1}, Case{"another button", 7, "snooze", false, 0},
        Case{"another notification", 8, "default", false, 0}, Case{"a dismissed one", 7, "default", true, 0}}) {
    NotificationActions actions;
    int runs = 0;
    actions.remember(7, [&] { ++runs; });
    // The dismissal comes before the click, so a matching id and key no longer find an action.
    if (c.closed_first) actions.closed(7);
    actions.invoked(c.id, c.key);
    actions.invoked(c.id, c.key);
    EXPECT_EQ(runs, c.runs) << c.what;
  }
}

TEST(NotificationActions, AClickReportedByTheDesktopRunsTheNotificationsAction) {
  PrivateSessionBus::address();
  FakeNotifications service;
  bool sent = false, plain_sent = false;
  int opened = 0;
  // This notification has a click callback and the next has none. Their order fixes both their
  // places in service.actions and their ids, 41 and 42.
  korvi::fw::send_notification(
      "Korvi Control", "Someone is at the door", "", [&](const std::string&) { sent = true; }, [&] { ++opened; });
  korvi::fw::send_notification("Korvi Control", "Finished", "", [&](const std::string&) { plain_sent = true; });
  // The fake answers Notify from the main loop, so the loop must turn before the recorded calls
  // can be checked.
  ASSERT_TRUE(spin_until([&] { return sent && plain_sent; }));
  ASSERT_EQ(service.actions.size(), 2u);
  EXPECT_EQ(service.actions[0], (std::vector<std::string>{"default", "Open"}));
  EXPECT_TRUE(service.actions[1].empty());

  service.emit("ActionInvoked", g_variant_new("(us)", 42u, "default"));  // the plain one: nothing to open
  service.emit("ActionInvoked", g_variant_new("(us)", 41u, "default"));
  EXPECT_TRUE(spin_until([&] { return opened == 1; }));
}
