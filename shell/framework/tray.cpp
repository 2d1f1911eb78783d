// The tray icon as our own StatusNotifierItem: indicator libraries never tell the application
// about a primary (left) click, and the shell shows its window on exactly that. Every D-Bus step
// is asynchronous so a slow or missing bus never holds up the main loop.
#include "tray.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>
#include <glib/gstdio.h>
#include <libdbusmenu-glib/menuitem.h>
#include <libdbusmenu-glib/server.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "gobject_ptr.hpp"
#include "log.hpp"

namespace korvi::fw {
namespace {

// Hosts find the item at this fixed path under the bus name, and the Menu property points them to
// kMenuPath. Two trays on one connection would collide here.
constexpr char kItemPath[] = "/StatusNotifierItem";
constexpr char kMenuPath[] = "/MenuBar";
constexpr char kItemNamePrefix[] = "org.kde.StatusNotifierItem-";
constexpr char kWatcherName[] = "org.kde.StatusNotifierWatcher";
constexpr char kWatcherPath[] = "/StatusNotifierWatcher";
// Key under which a menu item carries its application id. Separators lack it, and that is how they
// are told apart later.
constexpr char kItemIdKey[] = "korvi-tray-item-id";

// The interface as hosts see it. The types declared here must match the variants on_get_property
// builds, and every property is read-only, so no setter exists.
constexpr char kItemXml[] = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconThemePath" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="ContextMenu"><arg name="x" type="i"/><arg name="y" type="i"/></method>
    <method name="Activate"><arg name="x" type="i"/><arg name="y" type="i"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i"/><arg name="y" type="i"/></method>
    <method name="Scroll"><arg name="delta" type="i"/><arg name="orientation" type="s"/></method>
  </interface>
</node>)xml";

// Error texts from the bus can span lines; a log event stays on one.
std::string one_line(const GError* e) {
  std::string s = e ? e->message : "unknown error";
  for (char& c : s)
    if (c == '\n' || c == '\r') c = ' ';
  return s;
}

// False for a null error as well, so callers can pass whatever they hold.
bool cancelled(const GError* e) { return g_error_matches(e, G_IO_ERROR, G_IO_ERROR_CANCELLED); }

struct variant_unref {
  void operator()(GVariant* v) const {
    if (v) g_variant_unref(v);
  }
};
using variant_ptr = std::unique_ptr<GVariant, variant_unref>;

// Parsed once and kept for the life of the process, since the registered object refers to it.
GDBusInterfaceInfo* item_interface() {
  static GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kItemXml, nullptr);
  return node->interfaces[0];
}

// The element type is spelled out because an empty array has no child to infer it from. The result
// is floating, so whatever it is packed into takes it over.
GVariant* no_pixmaps() { return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0); }

// IconPixmap wants ARGB32 rows in network byte order (A, R, G, B per pixel), not premultiplied,
// which is what gdk-pixbuf decodes to once the channels are reordered.
result<variant_ptr> decode_pixmap(const std::vector<std::uint8_t>& png) {
  if (png.empty()) return error{"the tray icon image is empty"};
  GError* raw = nullptr;
  gobj<GdkPixbufLoader> loader{gdk_pixbuf_loader_new_with_type("png", &raw)};
  // The temporary gerror_ptr owns the error only until the message has been copied out.
  if (!loader) return error{"cannot decode PNG images: " + one_line(gerror_ptr{raw}.get())};
  const bool written = gdk_pixbuf_loader_write(loader.get(), png.data(), png.size(), &raw);
  // A loader is always closed; after a failed write only the write's error is worth reporting.
  const bool closed = gdk_pixbuf_loader_close(loader.get(), written ? &raw : nullptr);
  gerror_ptr err{raw};
  GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());
  if (!written || !closed || !pixbuf) return error{"the tray icon image is not a readable PNG: " + one_line(err.get())};

  const int width = gdk_pixbuf_get_width(pixbuf);
  const int height = gdk_pixbuf_get_height(pixbuf);
  const int channels = gdk_pixbuf_get_n_channels(pixbuf);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  // The copy below reads one byte per channel and assumes RGB or RGBA, so other layouts are
  // refused here.
  if (gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 || (channels != 3 && channels != 4))
    return error{"the tray icon image has an unsupported pixel format"};
  const guint8* pixels = gdk_pixbuf_read_pixels(pixbuf);
  const bool alpha = channels == 4;
  std::vector<guint8> argb;
  argb.reserve(static_cast<std::size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y) {
    // Rows start stride bytes apart, which can exceed width times channels: three RGB pixels fill
    // 9 bytes, yet their row may take 12. Each row is therefore located by stride and not by
    // running on from the last.
    const guint8* p = pixels + static_cast<std::size_t>(y) * stride;
    for (int x = 0; x < width; ++x, p += channels) {
      // Alpha moves to the front: R, G, B, A of 10, 20, 30, 128 becomes 128, 10, 20, 30. Without
      // an alpha channel the pixel is written as opaque, 255.
      argb.insert(argb.end(), {alpha ? p[3] : guint8{255}, p[0], p[1], p[2]});
    }
  }
  GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(), 1);
  GVariant* one = g_variant_new("(ii@ay)", width, height, bytes);
  // The nested values are floating and are absorbed by their container. Sinking the outer array
  // gives the tray a reference of its own, needed because the same value answers each later read
  // of IconPixmap.
  return variant_ptr{g_variant_ref_sink(g_variant_new_array(nullptr, &one, 1))};
}

// Hosts read "_" as a mnemonic marker; doubling it shows the text as written.
std::string menu_label(const std::string& text) {
  std::string out;
  for (char c : text) {
    out += c;
    if (c == '_') out += '_';
  }
  return out;
}

// Builds a root whose children are the visible entries. The first bad item ends the build, and the
// partial menu is released with root. Positions in error texts count from 1.
result<gobj<DbusmenuMenuitem>> build_menu(const std::vector<TrayMenuItem>& items) {
  gobj<DbusmenuMenuitem> root{dbusmenu_menuitem_new()};
  dbusmenu_menuitem_property_set(root.get(), DBUSMENU_MENUITEM_PROP_CHILD_DISPLAY,
                                 DBUSMENU_MENUITEM_CHILD_DISPLAY_SUBMENU);
  for (std::size_t i = 0; i < items.size(); ++i) {
    const TrayMenuItem& item = items[i];
    gobj<DbusmenuMenuitem> mi{dbusmenu_menuitem_new()};
    if (item.separator) {
      dbusmenu_menuitem_property_set(mi.get(), DBUSMENU_MENUITEM_PROP_TYPE, "separator");
    } else {
      if (item.id.empty() || item.text.empty())
        return error{"tray menu item " + std::to_string(i + 1) + " needs an id and a text"};
      dbusmenu_menuitem_property_set(mi.get(), DBUSMENU_MENUITEM_PROP_LABEL, menu_label(item.text).c_str());
      // The id is copied and freed together with the menu item, so it does not depend on the
      // caller's list.
      g_object_set_data_full(G_OBJECT(mi.get()), kItemIdKey, g_strdup(item.id.c_str()), g_free);
    }
    // The root takes its own reference to the child, so mi can let go at the end of each round.
    if (!dbusmenu_menuitem_child_append(root.get(), mi.get()))
      return error{"tray menu item " + std::to_string(i + 1) + " could not be added"};
  }
  return root;
}

// The id names the icon file and directory, so it stays a plain file-name word.
bool plain_id(const std::string& id) {
  if (id.empty() || id.front() == '.') return false;
  for (char c : id)
    if (!g_ascii_isalnum(c) && c != '-' && c != '_' && c != '.') return false;
  return true;
}

}  // namespace

// State behind a Tray, and the data pointer handed to the bus and menu callbacks. Setup runs in
// stages: create fills the image and menu, on_bus delivers the connection, publish exports the
// item, and registration waits for both the name and a watcher. A stage not reached leaves its id
// at 0, which the destructor checks.
struct Tray::impl {
  TrayOptions opts;
  std::string bus_name;
  variant_ptr pixmap;
  gobj<DbusmenuMenuitem> menu;
  // A private icon directory for the symbolic SVG; empty when hosts get the pixmap only.
  std::string icon_name;
  std::string icon_dir;
  std::string icon_file;

  // Cancelled in the destructor, which is how a pending on_bus learns that its data pointer is
  // dead.
  gobj<GCancellable> cancel{g_cancellable_new()};
  gobj<GDBusConnection> bus;
  gobj<DbusmenuServer> menu_server;
  guint item_registration = 0;
  guint name_owner = 0;
  guint watcher_watch = 0;
  // The bus reports these two conditions independently and in either order; both must hold before
  // the item is registered.
  bool name_owned = false;
  bool watcher_present = false;

  // Ends every route by which a callback could still reach this object. The body runs before the
  // members are destroyed, so bus and menu are still usable here.
  ~impl() {
    g_cancellable_cancel(cancel.get());
    if (watcher_watch) g_bus_unwatch_name(watcher_watch);
    if (name_owner) g_bus_unown_name(name_owner);
    if (item_registration) g_dbus_connection_unregister_object(bus.get(), item_registration);
    // dbusmenu delivers clicks from a timeout that holds its own item reference; cut our
    // handlers so a click still queued never reaches a destroyed tray.
    for (GList* l = dbusmenu_menuitem_get_children(menu.get()); l; l = l->next)
      g_signal_handlers_disconnect_by_data(l->data, this);
    // Set only after the icon was written. The file goes first, then "icons", then its parent,
    // because g_rmdir removes only empty directories.
    if (!icon_file.empty()) {
      g_unlink(icon_file.c_str());
      g_rmdir(icon_dir.c_str());
      gchar_ptr parent{g_path_get_dirname(icon_dir.c_str())};
      g_rmdir(parent.get());
    }
  }

  // With id "korvi-tray", process 4242 and serial 1, the file is
  // korvi-tray-4242-1/icons/korvi-tray-symbolic.svg under the user's runtime directory. Process
  // and serial keep trays from sharing a directory. Failure is logged and does not stop the tray.
  void write_symbolic_icon(unsigned serial) {
    if (!opts.icon_is_template || opts.symbolic_svg.empty()) return;
    // Hosts look the name up in IconThemePath; some only accept a directory named "icons".
    const std::string dir_name = opts.id + "-" + std::to_string(getpid()) + "-" + std::to_string(serial);
    gchar_ptr dir{g_build_filename(g_get_user_runtime_dir(), dir_name.c_str(), "icons", nullptr)};
    const std::string name = opts.id + "-symbolic";
    gchar_ptr file{g_build_filename(dir.get(), (name + ".svg").c_str(), nullptr)};
    std::string failure;
    GError* raw = nullptr;
    if (g_mkdir_with_parents(dir.get(), 0700) != 0) {
      failure = g_strerror(errno);
    } else if (!g_file_set_contents(file.get(), opts.symbolic_svg.data(), static_cast<gssize>(opts.symbolic_svg.size()),
                                    &raw)) {
      failure = one_line(gerror_ptr{raw}.get());
    }
    if (!failure.empty()) {
      log_line(std::string("could not write the symbolic tray icon to ") + dir.get() + ": " + failure +
               "; hosts get the image only");
      return;
    }
    // Assigned only on success. Otherwise IconName and IconThemePath stay empty, and hosts are
    // left with IconPixmap.
    icon_name = name;
    icon_dir = dir.get();
    icon_file = file.get();
  }

  // Kept apart from build_menu because the handlers need the impl pointer, which does not exist
  // while the menu is being checked.
  void attach_menu_handlers() {
    for (GList* l = dbusmenu_menuitem_get_children(menu.get()); l; l = l->next)
      if (g_object_get_data(G_OBJECT(l->data), kItemIdKey))
        g_signal_connect(l->data, DBUSMENU_MENUITEM_SIGNAL_ITEM_ACTIVATED, G_CALLBACK(on_item_activated), this);
  }

  static void on_item_activated(DbusmenuMenuitem* mi, guint, gpointer data) {
    auto* self = static_cast<impl*>(data);
    const std::string id = static_cast<const char*>(g_object_get_data(G_OBJECT(mi), kItemIdKey));
    if (self->opts.on_menu) self->opts.on_menu(id);
  }

  // The result is finished before data is looked at, since only its outcome tells whether the tray
  // still exists.
  static void on_bus(GObject*, GAsyncResult* res, gpointer data) {
    GError* raw = nullptr;
    GDBusConnection* conn = g_bus_get_finish(res, &raw);
    gerror_ptr err{raw};
    if (!conn) {
      // On cancel the tray is gone: data must not be touched.
      if (!cancelled(err.get())) log_line("no session bus (" + one_line(err.get()) + "); the tray icon is not shown");
      return;
    }
    static_cast<impl*>(data)->publish(conn);
  }

  // Takes over the connection reference from g_bus_get_finish. The order is menu, item object, bus
  // name, watcher watch, so whatever a host can discover is already answering.
  void publish(GDBusConnection* conn) {
    bus.reset(conn);
    // The menu goes first so it is on the bus before any host learns of the item.
    menu_server.reset(dbusmenu_server_new(kMenuPath));
    dbusmenu_server_set_root(menu_server.get(), menu.get());

    static const GDBusInterfaceVTable vtable = {on_method, on_get_property, nullptr, {}};
    GError* raw = nullptr;
    item_registration =
        g_dbus_connection_register_object(conn, kItemPath, item_interface(), &vtable, this, nullptr, &raw);
    gerror_ptr err{raw};
    // Stops before claiming the name, so no host is pointed to an item that is not there.
    if (!item_registration) {
      log_line("could not put the tray icon on the session bus: " + one_line(err.get()));
      return;
    }
    name_owner = g_bus_own_name_on_connection(conn, bus_name.c_str(), G_BUS_NAME_OWNER_FLAGS_NONE, on_name_acquired,
                                              on_name_lost, this, nullptr);
    watcher_watch = g_bus_watch_name_on_connection(conn, kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                                   on_watcher_appeared, on_watcher_vanished, this, nullptr);
  }

  // A watcher forgets its items when it restarts, so every appearance gets a registration.
  void register_with_watcher() {
    // Called from both events, and the later one gets through. If the watcher appears first, this
    // returns; once the name is acquired, it registers. A watcher restart clears and sets
    // watcher_present again, giving a second registration.
    if (!name_owned || !watcher_present) return;
    // NO_AUTO_START keeps this from launching a watcher that has just gone. The reply handler gets
    // no tray pointer, so it can run after the tray is destroyed.
    g_dbus_connection_call(bus.get(), kWatcherName, kWatcherPath, kWatcherName, "RegisterStatusNotifierItem",
                           g_variant_new("(s)", bus_name.c_str()), nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, -1,
                           cancel.get(), on_registered, nullptr);
  }

  static void on_registered(GObject* src, GAsyncResult* res, gpointer) {
    GError* raw = nullptr;
    variant_ptr reply{g_dbus_connection_call_finish(G_DBUS_CONNECTION(src), res, &raw)};
    gerror_ptr err{raw};
    if (!reply && !cancelled(err.get())) log_line("the tray host did not take the tray icon: " + one_line(err.get()));
  }

  static void on_name_acquired(GDBusConnection*, const gchar*, gpointer data) {
    auto* self = static_cast<impl*>(data);
    self->name_owned = true;
    self->register_with_watcher();
  }

  // Clearing the flag holds back registration until the name is acquired again.
  static void on_name_lost(GDBusConnection*, const gchar* name, gpointer data) {
    static_cast<impl*>(data)->name_owned = false;
    log_line(std::string("lost the tray icon's bus name ") + name);
  }

  static void on_watcher_appeared(GDBusConnection*, const gchar*, const gchar*, gpointer data) {
    auto* self = static_cast<impl*>(data);
    self->watcher_present = true;
    self->register_with_watcher();
  }

  static void on_watcher_vanished(GDBusConnection*, const gchar*, gpointer data) {
    static_cast<impl*>(data)->watcher_present = false;
    log_line("no tray host on the session bus; the tray icon appears when one starts");
  }

  static void on_method(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant*,
                        GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<impl*>(data);
    // Reply first: the handler may take a while (showing a window) and the host is waiting.
    g_dbus_method_invocation_return_value(invocation, nullptr);
    // ContextMenu and SecondaryActivate need nothing: hosts open the Menu themselves.
    // Scroll has no meaning for this icon.
    if (g_strcmp0(method, "Activate") == 0 && self->opts.on_left_click) self->opts.on_left_click();
  }

  // Answers each property read from the current state. Fresh variants are returned floating and
  // the caller takes them; an unknown name returns null with the error set, as GDBus requires.
  static GVariant* on_get_property(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name,
                                   GError** error, gpointer data) {
    const auto* self = static_cast<impl*>(data);
    const std::string_view p = name;
    if (p == "Category") return g_variant_new_string("ApplicationStatus");
    if (p == "Id") return g_variant_new_string(self->opts.id.c_str());
    if (p == "Title") return g_variant_new_string(self->opts.tooltip.c_str());
    if (p == "Status") return g_variant_new_string("Active");
    if (p == "IconName") return g_variant_new_string(self->icon_name.c_str());
    if (p == "IconThemePath") return g_variant_new_string(self->icon_dir.c_str());
    // The cached image needs an extra reference, because the caller drops one after replying and
    // would otherwise release the tray's own.
    if (p == "IconPixmap") return g_variant_ref(self->pixmap.get());
    if (p == "OverlayIconName" || p == "AttentionIconName" || p == "AttentionMovieName")
      return g_variant_new_string("");
    if (p == "OverlayIconPixmap" || p == "AttentionIconPixmap") return no_pixmaps();
    // The four parts are icon name, icon image, title and text. Only the title is filled, with the
    // tooltip.
    if (p == "ToolTip") return g_variant_new("(s@a(iiay)ss)", "", no_pixmaps(), self->opts.tooltip.c_str(), "");
    // When true, it tells hosts that the item offers only its menu, so a primary click should open
    // that instead of calling Activate.
    if (p == "ItemIsMenu") return g_variant_new_boolean(self->opts.menu_on_left_click);
    if (p == "Menu") return g_variant_new_object_path(kMenuPath);
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "No property %s", name);
    return nullptr;
  }
};

// Checks the id, image and menu before anything is written to disk or sent to the bus, so a failed
// call leaves nothing to undo.
result<std::unique_ptr<Tray>> Tray::create(TrayOptions opts) {
  if (!plain_id(opts.id)) return error{"tray id \"" + opts.id + "\" must be letters, digits, '-', '_' or '.'"};
  auto pixmap = decode_pixmap(opts.png);
  if (!pixmap) return error{pixmap.err()};
  auto menu = build_menu(opts.menu);
  if (!menu) return error{menu.err()};

  static unsigned serial = 0;
  // Counts the trays built in this process, so a successor gets a new bus name and icon directory:
  // org.kde.StatusNotifierItem-4242-1, then -2.
  ++serial;
  auto p = std::make_unique<impl>();
  // Moved only now because the image and menu were read from opts above; the icon writer below
  // needs it in place.
  p->opts = std::move(opts);
  p->bus_name = kItemNamePrefix + std::to_string(getpid()) + "-" + std::to_string(serial);
  p->pixmap = std::move(pixmap.value());
  p->menu = std::move(menu.value());
  p->attach_menu_handlers();
  p->write_symbolic_icon(serial);
  // Returns at once; the rest happens in on_bus on the main loop. The raw pointer stays valid when
  // p moves into the Tray, since the impl itself does not move.
  g_bus_get(G_BUS_TYPE_SESSION, p->cancel.get(), impl::on_bus, p.get());
  return std::unique_ptr<Tray>(new Tray(std::move(p)));
}

Tray::Tray(std::unique_ptr<impl> p) : p_(std::move(p)) {}
// Defined here, where impl is a complete type, because the header only declares it and unique_ptr
// needs the full type to delete it.
Tray::~Tray() = default;

}  // namespace korvi::fw
