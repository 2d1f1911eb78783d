// A stand-in desktop notification service for tests: owns org.freedesktop.Notifications on the
// session bus and appends "summary|body" of each Notify call to the file given as argument.
#include <gio/gio.h>

#include <cstdio>
#include <fstream>
#include <string>

// Answers notification calls on the session bus from a main loop. The XML below is parsed into the
// interface description that the object is registered with. Registration happens once the bus is
// connected and before the name is requested, so a caller that finds the name finds the object
// too.
static const char kXml[] =
    "<node><interface name='org.freedesktop.Notifications'>"
    "<method name='Notify'><arg type='s' direction='in'/><arg type='u' direction='in'/>"
    "<arg type='s' direction='in'/><arg type='s' direction='in'/><arg type='s' direction='in'/>"
    "<arg type='as' direction='in'/><arg type='a{sv}' direction='in'/><arg type='i' direction='in'/>"
    "<arg type='u' direction='out'/></method>"
    "<method name='GetCapabilities'><arg type='as' direction='out'/></method>"
    "</interface></node>";

// Global because the handler must convert to a plain C function pointer and so can't capture.
static std::string g_file;

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  g_file = argv[1];
  GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kXml, nullptr);
  static const GDBusInterfaceVTable vtable = {
      [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant* params,
         GDBusMethodInvocation* inv, gpointer) {
        if (g_str_equal(method, "Notify")) {
          const gchar *summary, *body;
          // Children count from zero, so 3 and 4 are the fourth and fifth arguments; "&s" borrows
          // the text from params.
          g_variant_get_child(params, 3, "&s", &summary);
          g_variant_get_child(params, 4, "&s", &body);
          // The temporary stream closes at the end of this statement, so the line is written
          // before the caller gets its reply.
          std::ofstream(g_file, std::ios::app) << summary << "|" << body << "\n";
          g_dbus_method_invocation_return_value(inv, g_variant_new("(u)", 1u));
        } else {
          // A null "as" makes an empty array: no capabilities.
          g_dbus_method_invocation_return_value(inv, g_variant_new("(as)", nullptr));
        }
      },
      nullptr,
      nullptr,
      {}};
  g_bus_own_name(
      G_BUS_TYPE_SESSION, "org.freedesktop.Notifications", G_BUS_NAME_OWNER_FLAGS_NONE,
      [](GDBusConnection* c, const gchar*, gpointer d) {
        g_dbus_connection_register_object(c, "/org/freedesktop/Notifications",
                                          static_cast<GDBusNodeInfo*>(d)->interfaces[0], &vtable, nullptr, nullptr,
                                          nullptr);
      },
      [](GDBusConnection*, const gchar*, gpointer) {
        std::printf("ready\n");
        // A piped stdout is block-buffered; unflushed, "ready" would not reach its reader.
        std::fflush(stdout);
      },
      [](GDBusConnection*, const gchar*, gpointer) { std::exit(1); }, info, nullptr);
  g_main_loop_run(g_main_loop_new(nullptr, FALSE));
}
