// The tray icon against a private session bus started by the test: a fake StatusNotifierWatcher
// stands in for the panel, and a second connection plays the host that reads the item and menu.
#include "tray.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "gobject_ptr.hpp"
#include "support/main_loop.hpp"
#include "support/stderr_tap.hpp"
#include "tray_bus.hpp"
#include "tray_icon.hpp"

namespace {

using korvi::fw::gobj;
using korvi::fw::Tray;
using korvi::fw::TrayOptions;
using korvi::test::spin_until;
using korvi::test::StderrTap;
using namespace korvi::tray_bus;

constexpr char kNoHostLine[] = "[korvi-desktop] no tray host on the session bus; the tray icon appears when one starts";
constexpr char kItemInterface[] = "org.kde.StatusNotifierItem";
constexpr char kMenuInterface[] = "com.canonical.dbusmenu";

// Filled by the callbacks from korvi_options, which hold a reference to it, so it must outlive the
// tray made from those options.
struct Calls {
  std::vector<std::string> menu;
  int left_clicks = 0;
};

TrayOptions korvi_options(Calls& calls) {
  TrayOptions o;
  o.id = "korvi-tray";
  o.tooltip = "Korvi Control";
  const auto png = korvi::fw::tray_icon_png();
  o.png.assign(png.begin(), png.end());
  o.symbolic_svg = std::string(korvi::fw::tray_icon_symbolic_svg());
  // The middle entry, with its third member true, is the separator that the menu test expects to
  // read back as type "separator" with no label.
  o.menu = {{"open", "Open Korvi Control"}, {"", "", true}, {"quit", "Quit Korvi Control"}};
  o.on_menu = [&calls](const std::string& id) { calls.menu.push_back(id); };
  o.on_left_click = [&calls] { ++calls.left_clicks; };
  return o;
}

// Tracks which org.kde.StatusNotifierItem-<our pid>-* names are owned, and by whom.
class TrayOnBus : public ::testing::Test {
 protected:
  void SetUp() override {
    // Asking for the address also starts the daemon and sets the environment variable. That has to
    // happen before a tray is created, as the options carry no bus address.
    ASSERT_FALSE(PrivateSessionBus::address().empty()) << "dbus-daemon could not be started";
    host_ = connect_to_bus();
    ASSERT_TRUE(host_);
    // Subscribed before the test body creates its tray, because owners_ is filled from these
    // signals alone and names already owned are not looked up.
    subscription_ = g_dbus_connection_signal_subscribe(host_.get(), "org.freedesktop.DBus", "org.freedesktop.DBus",
                                                       "NameOwnerChanged", "/org/freedesktop/DBus", nullptr,
                                                       G_DBUS_SIGNAL_FLAGS_NONE, on_name_owner_changed, this, nullptr);
  }
  void TearDown() override {
    tray_.reset();
    // The next test must not mistake this tray's name for its own.
    EXPECT_TRUE(spin_until([&] { return owners_.empty(); }));
    // Must follow the wait above, since owners_ empties only through this subscription.
    g_dbus_connection_signal_unsubscribe(host_.get(), subscription_);
    g_dbus_connection_close_sync(host_.get(), nullptr, nullptr);
  }

  static void on_name_owner_changed(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                                    GVariant* args, gpointer data) {
    auto* self = static_cast<TrayOnBus*>(data);
    const gchar *name, *old_owner, *new_owner;
    g_variant_get(args, "(&s&s&s)", &name, &old_owner, &new_owner);
    // The signal reports every name on the bus. With pid 4242, "org.kde.StatusNotifierItem-4242-1"
    // passes, while unique names such as ":1.7" and items of other processes are dropped.
    const std::string prefix = "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-";
    if (!g_str_has_prefix(name, prefix.c_str())) return;
    // An empty new owner means the name was released. Otherwise the map stores the unique name of
    // the connection that now holds it.
    if (*new_owner)
      self->owners_[name] = new_owner;
    else
      self->owners_.erase(name);
  }

  // A failing ASSERT leaves only this helper, not the calling test, so the test body goes on with
  // tray_ still null.
  void create(TrayOptions opts) {
    auto made = Tray::create(std::move(opts));
    ASSERT_TRUE(made.ok()) << made.err();
    tray_ = std::move(made.value());
  }

  // The item's bus name once the tray owns it.
  std::string item_name() {
    // The wait can end without a name, in which case the result is empty. Taking the first entry
    // relies on there being one tray per test, which TearDown upholds by waiting for the old name
    // to go.
    spin_until([&] { return !owners_.empty(); });
    return owners_.empty() ? std::string() : owners_.begin()->first;
  }

  // Reads properties the way a host does, fetching all of them and picking one. The result is null
  // if the call fails or the property is absent, and string_of turns that into "<missing>".
  variant_ptr item_property(const char* name) {
    variant_ptr all = call(host_.get(), item_name(), "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "GetAll",
                           g_variant_new("(s)", kItemInterface));
    if (!all) return nullptr;
    // The reply is a tuple whose only member is the property dictionary. The lookup passes no
    // expected type, so it accepts any, unwraps the variant and returns a new reference that
    // outlives dict and all.
    variant_ptr dict{g_variant_get_child_value(all.get(), 0)};
    return variant_ptr{g_variant_lookup_value(dict.get(), name, nullptr)};
  }

  gobj<GDBusConnection> host_;
  guint subscription_ = 0;
  std::map<std::string, std::string> owners_;
  Calls calls_;
  // Declared after calls_ and so destroyed before it, because the tray's callbacks refer to
  // calls_.
  std::unique_ptr<Tray> tray_;
};

TEST_F(TrayOnBus, RegistersWithTheWatcherAndDescribesItself) {
  // Present before the tray is created, so this test covers registration with a panel that is
  // already running.
  FakeWatcher watcher;
  create(korvi_options(calls_));
  ASSERT_TRUE(spin_until([&] { return !watcher.items.empty(); }));
  // Needs its own wait inside item_name, because the registration arrives on the watcher's
  // connection and the ownership signal on host_, in no fixed order.
  const std::string name = item_name();
  ASSERT_EQ(watcher.items.size(), 1u);
  EXPECT_EQ(watcher.items[0].service, name);
  // The sender is a unique connection name. Matching it with the owner shows that the tray
  // registers over the same connection that holds its item name.
  EXPECT_EQ(watcher.items[0].sender, owners_[name]);

  const struct {
    const char* property;
    const char* value;
  } strings[] = {
      {"Id", "korvi-tray"},       {"Category", "ApplicationStatus"},   {"Status", "Active"},
      {"Title", "Korvi Control"}, {"IconName", "korvi-tray-symbolic"},
  };
  for (const auto& s : strings) EXPECT_EQ(string_of(item_property(s.property).get()), s.value) << s.property;

  variant_ptr menu = item_property("Menu");
  ASSERT_TRUE(menu);
  EXPECT_TRUE(g_variant_is_of_type(menu.get(), G_VARIANT_TYPE_OBJECT_PATH));
  EXPECT_STREQ(g_variant_get_string(menu.get(), nullptr), "/MenuBar");
  variant_ptr is_menu = item_property("ItemIsMenu");
  ASSERT_TRUE(is_menu);
  EXPECT_FALSE(g_variant_get_boolean(is_menu.get()));

  variant_ptr tooltip = item_property("ToolTip");
  ASSERT_TRUE(tooltip);
  const gchar* title = nullptr;
  // The tooltip is a structure of icon name, pixmaps, title and description, so index 2 is the
  // title. The string is borrowed from tooltip.
  g_variant_get_child(tooltip.get(), 2, "&s", &title);
  EXPECT_STREQ(title, "Korvi Control");

  variant_ptr pixmaps = item_property("IconPixmap");
  ASSERT_TRUE(pixmaps);
  ASSERT_EQ(g_variant_n_children(pixmaps.get()), 1u);
  gint32 width = 0, height = 0;
  variant_ptr bytes;
  {
    // "@ay" hands back a new reference to the byte array, which bytes takes over and releases.
    GVariant* b = nullptr;
    g_variant_get_child(pixmaps.get(), 0, "(ii@ay)", &width, &height, &b);
    bytes.reset(b);
  }
  EXPECT_EQ(width, 44);
  EXPECT_EQ(height, 44);
  // Four bytes per pixel without row padding, which makes 7744 bytes.
  EXPECT_EQ(g_variant_n_children(bytes.get()), 44u * 44u * 4u);

  // The symbolic glyph sits in the advertised theme directory while the tray lives.
  const std::string svg_path = string_of(item_property("IconThemePath").get()) + "/korvi-tray-symbolic.svg";
  gchar* svg = nullptr;
  ASSERT_TRUE(g_file_get_contents(svg_path.c_str(), &svg, nullptr, nullptr)) << svg_path;
  EXPECT_EQ(std::string(svg), korvi::fw::tray_icon_symbolic_svg());
  g_free(svg);
  // Destroying the tray must also remove the icon file, so the check after this line looks for the
  // same path again.
  tray_.reset();
  EXPECT_FALSE(g_file_test(svg_path.c_str(), G_FILE_TEST_EXISTS));
}

TEST_F(TrayOnBus, RegistersAgainWheneverAWatcherAppears) {
  // Installed before the tray is created, so that a line logged during creation is counted too.
  StderrTap tap;
  create(korvi_options(calls_));
  ASSERT_TRUE(spin_until([&] { return tap.count(kNoHostLine) > 0; })) << tap.text();
  EXPECT_EQ(tap.count(kNoHostLine), 1);
  // Owned even though no watcher exists yet. The loop below compares every later registration with
  // this same name.
  const std::string name = item_name();
  ASSERT_FALSE(name.empty());

  for (int start = 0; start < 2; ++start) {  // a watcher that starts late, then restarts
    // Built anew in each round with an empty list, so an entry proves a fresh registration. Its
    // destructor frees the watcher name at the end of the round, which is what the tray sees as a
    // restart.
    FakeWatcher watcher;
    ASSERT_TRUE(spin_until([&] { return !watcher.items.empty(); })) << "start " << start;
    EXPECT_EQ(watcher.items[0].service, name);
  }
}

TEST_F(TrayOnBus, OnlyActivateCountsAsALeftClick) {
  create(korvi_options(calls_));
  const std::string name = item_name();
  // The expected counts are running totals: the first three methods leave 0, then the two Activate
  // calls bring 1 and 2. The arguments are GVariant text, so "(10, 20)" becomes a pair of int32
  // values.
  const struct {
    const char* method;
    const char* args;
    int left_clicks_after;
  } cases[] = {
      {"ContextMenu", "(10, 20)", 0},   {"SecondaryActivate", "(10, 20)", 0},
      {"Scroll", "(3, 'vertical')", 0}, {"Activate", "(10, 20)", 1},
      {"Activate", "(0, 0)", 2},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(call(host_.get(), name, "/StatusNotifierItem", kItemInterface, c.method, g_variant_new_parsed(c.args)))
        << c.method;
    // Checked without another wait, so the tray has to run its click callback before it answers
    // the call.
    EXPECT_EQ(calls_.left_clicks, c.left_clicks_after) << c.method;
  }
  EXPECT_TRUE(calls_.menu.empty());
}

struct MenuEntry {
  gint32 id;
  std::string label, type;
  // Leaves out the id, which the tray assigns. The expected entries can therefore use 0, while the
  // ids read back are kept for sending clicks.
  bool operator==(const MenuEntry& o) const { return label == o.label && type == o.type; }
};

// Lets a failed comparison print readable entries, including the ids that equality ignores.
std::ostream& operator<<(std::ostream& os, const MenuEntry& e) {
  return os << "{" << e.id << ", \"" << e.label << "\", \"" << e.type << "\"}";
}

TEST_F(TrayOnBus, ServesTheMenuAndReportsClickedItems) {
  create(korvi_options(calls_));
  const std::string name = item_name();
  const std::string path = string_of(item_property("Menu").get());
  // Asks for the layout from the root item 0, with depth -1 for the whole tree and an empty name
  // list for all properties. The "@as" is needed because an empty array has no type of its own.
  variant_ptr reply =
      call(host_.get(), name, path, kMenuInterface, "GetLayout", g_variant_new_parsed("(0, -1, @as [])"));
  ASSERT_TRUE(reply);
  // The reply holds a revision and then the root item. An item is a triple of id, properties and
  // children, so index 2 of the root gives the menu entries.
  variant_ptr layout{g_variant_get_child_value(reply.get(), 1)};
  variant_ptr children{g_variant_get_child_value(layout.get(), 2)};
  std::vector<MenuEntry> entries;
  for (gsize i = 0; i < g_variant_n_children(children.get()); ++i) {
    // Children travel as an array of variants, so each one is unwrapped before its id and
    // properties can be read.
    variant_ptr boxed{g_variant_get_child_value(children.get(), i)};
    variant_ptr child{g_variant_get_variant(boxed.get())};
    MenuEntry e;
    variant_ptr props;
    {
      GVariant* p = nullptr;
      g_variant_get_child(child.get(), 0, "i", &e.id);
      p = g_variant_get_child_value(child.get(), 1);
      props.reset(p);
    }
    const gchar* s = nullptr;
    // A missing property leaves the field empty. This is why a normal entry is expected with type
    // "" and the separator with label "".
    if (g_variant_lookup(props.get(), "label", "&s", &s)) e.label = s;
    if (g_variant_lookup(props.get(), "type", "&s", &s)) e.type = s;
    entries.push_back(e);
  }
  const std::vector<MenuEntry> expected = {
      {0, "Open Korvi Control", ""}, {0, "", "separator"}, {0, "Quit Korvi Control", ""}};
  // Stops the test on a mismatch, because the clicks below index entries 0 and 2.
  ASSERT_EQ(entries, expected);

  // Positions in entries paired with the option id that on_menu should report. The last entry is
  // clicked first, so a tray that simply reported ids in menu order would fail.
  const struct {
    std::size_t entry;
    const char* id;
  } clicks[] = {{2, "quit"}, {0, "open"}};
  for (const auto& c : clicks) {
    // Cleared before each click, so the comparison below sees this click alone and also catches a
    // callback that ran twice.
    calls_.menu.clear();
    ASSERT_TRUE(call(host_.get(), name, path, kMenuInterface, "Event",
                     g_variant_new("(isvu)", entries[c.entry].id, "clicked", g_variant_new_int32(0), 0u)));
    // The wait allows the menu callback to run after the Event call has been answered.
    ASSERT_TRUE(spin_until([&] { return !calls_.menu.empty(); })) << c.id;
    EXPECT_EQ(calls_.menu, std::vector<std::string>{c.id});
  }
  EXPECT_EQ(calls_.left_clicks, 0);
}

// Encodes the image in memory. GLib allocates buf, so it is copied into the vector and released
// with g_free; if encoding fails, buf stays null and the vector is empty.
std::vector<std::uint8_t> png_of(GdkPixbuf* pixbuf) {
  gchar* buf = nullptr;
  gsize size = 0;
  gdk_pixbuf_save_to_buffer(pixbuf, &buf, &size, "png", nullptr, nullptr);
  std::vector<std::uint8_t> out(buf, buf + size);
  g_free(buf);
  return out;
}

TEST_F(TrayOnBus, IconPixmapIsArgbInNetworkByteOrder) {
  gobj<GdkPixbuf> image{gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 2, 1)};
  guint8* px = gdk_pixbuf_get_pixels(image.get());
  // Two RGBA pixels, opaque red and a half-transparent colour with four different bytes, so any
  // swap of channels shows up.
  const guint8 rgba[] = {0xff, 0x00, 0x00, 0xff, 0x10, 0x20, 0x30, 0x80};
  // The image has a single row of two four-byte pixels, so all eight bytes can be copied at once
  // without regard to row padding.
  std::copy(std::begin(rgba), std::end(rgba), px);
  TrayOptions opts = korvi_options(calls_);
  opts.png = png_of(image.get());
  create(std::move(opts));

  variant_ptr pixmaps = item_property("IconPixmap");
  ASSERT_TRUE(pixmaps);
  gint32 width = 0, height = 0;
  GVariant* b = nullptr;
  g_variant_get_child(pixmaps.get(), 0, "(ii@ay)", &width, &height, &b);
  variant_ptr bytes{b};
  gsize n = 0;
  // Points into bytes and is valid only while that variant lives. The element size is 1, so n
  // counts bytes.
  const auto* data = static_cast<const guint8*>(g_variant_get_fixed_array(bytes.get(), &n, 1));
  EXPECT_EQ(width, 2);
  EXPECT_EQ(height, 1);
  const std::vector<guint8> argb(data, data + n);
  // Alpha moves to the front: 10 20 30 80 becomes 80 10 20 30. The colours must also stay
  // unscaled, since multiplying by alpha would turn 0x10 into about 0x08.
  EXPECT_EQ(argb, (std::vector<guint8>{0xff, 0xff, 0x00, 0x00, 0x80, 0x10, 0x20, 0x30}));
}

TEST(TrayCreate, FailsOnlyWhenTheImageOrMenuCannotBeBuilt) {
  Calls calls;
  // Each case damages one field of options that are otherwise valid, so a failure can be put down
  // to that field.
  const struct {
    const char* what;
    std::function<void(TrayOptions&)> spoil;
  } cases[] = {
      {"empty image", [](TrayOptions& o) { o.png.clear(); }},
      {"not a PNG", [](TrayOptions& o) { o.png = {'n', 'o', 't', ' ', 'p', 'n', 'g'}; }},
      {"item without id",
       [](TrayOptions& o) {
         o.menu = {{"", "Open Korvi Control"}};
       }},
      {"item without text",
       [](TrayOptions& o) {
         o.menu = {{"open", ""}};
       }},
      {"id that is not a plain name", [](TrayOptions& o) { o.id = "../korvi-tray"; }},
  };
  for (const auto& c : cases) {
    TrayOptions opts = korvi_options(calls);
    c.spoil(opts);
    const auto made = Tray::create(std::move(opts));
    // Leaves the test if creation succeeded, so err() is read only from a failed result.
    ASSERT_FALSE(made.ok()) << c.what;
    EXPECT_FALSE(made.err().empty()) << c.what;
  }
}

// Passing -1 as width keeps the image's own size. The stream reads the caller's bytes in place,
// which works because decoding finishes before this function returns. The result is null if no
// loader can read the data.
gobj<GdkPixbuf> decode(const void* data, gsize size, int width) {
  gobj<GInputStream> in{g_memory_input_stream_new_from_data(data, static_cast<gssize>(size), nullptr)};
  return gobj<GdkPixbuf>{gdk_pixbuf_new_from_stream_at_scale(in.get(), width, width, TRUE, nullptr, nullptr)};
}

TEST(TrayIcon, IsABlackRingedGlyphOnTransparencyInBothForms) {
  const auto png = korvi::fw::tray_icon_png();
  gobj<GdkPixbuf> image = decode(png.data(), png.size(), -1);
  ASSERT_TRUE(image);
  ASSERT_EQ(gdk_pixbuf_get_width(image.get()), 44);
  ASSERT_EQ(gdk_pixbuf_get_height(image.get()), 44);
  ASSERT_TRUE(gdk_pixbuf_get_has_alpha(image.get()));
  const int stride = gdk_pixbuf_get_rowstride(image.get());
  const guint8* px = gdk_pixbuf_read_pixels(image.get());
  // Steps by the row stride, as rows may be padded, and assumes four bytes per pixel, which the
  // alpha check above establishes.
  auto at = [&](const guint8* base, int x, int y) { return base + y * stride + x * 4; };
  int opaque = 0;
  for (int y = 0; y < 44; ++y)
    for (int x = 0; x < 44; ++x) {
      const guint8* p = at(px, x, y);
      // The colour of a fully transparent pixel is never seen, so only pixels with some alpha have
      // to be black.
      if (p[3] == 0) continue;
      EXPECT_EQ(p[0] | p[1] | p[2], 0) << "pixel " << x << "," << y << " is not black";
      opaque += p[3] == 255;
    }
  // Guards against an empty image, which would pass the colour check without a single pixel being
  // tested.
  EXPECT_GT(opaque, 100);
  // The four corners and the centre must be clear, while the four points after them, near the
  // middle of each edge, must be solid.
  for (const auto& [x, y] : {std::pair{0, 0}, {43, 0}, {0, 43}, {43, 43}, {22, 22}})
    EXPECT_EQ(at(px, x, y)[3], 0) << x << "," << y;
  for (const auto& [x, y] : {std::pair{22, 2}, {22, 41}, {2, 22}, {41, 22}})  // on the ring
    EXPECT_EQ(at(px, x, y)[3], 255) << x << "," << y;

  // The symbolic SVG draws the same glyph: its rendering covers the same pixels.
  const auto svg = korvi::fw::tray_icon_symbolic_svg();
  gobj<GdkPixbuf> drawn = decode(svg.data(), svg.size(), 44);
  if (!drawn) GTEST_SKIP() << "gdk-pixbuf has no SVG loader here";
  // The helper at() uses the PNG's stride for both images, so the two must agree before the SVG's
  // pixels are read.
  ASSERT_EQ(gdk_pixbuf_get_rowstride(drawn.get()), stride);
  const guint8* sv = gdk_pixbuf_read_pixels(drawn.get());
  // Counts pixels whose alpha differs by more than 64, which leaves room for edge smoothing: 255
  // against 200 is accepted, 255 against 180 is counted. At most 8 of the 1936 pixels may differ.
  int differing = 0;
  for (int y = 0; y < 44; ++y)
    for (int x = 0; x < 44; ++x) differing += std::abs(at(px, x, y)[3] - at(sv, x, y)[3]) > 64;
  EXPECT_LE(differing, 8);
}

// No session bus at all: creation still succeeds and one line says why there is no icon. This
// runs in a child process because GIO keeps the first session bus it finds for good.
[[noreturn]] void create_without_a_session_bus() {
  // GIO can also find a bus through a socket in the runtime directory or by launching one for the
  // display. The display variables are therefore removed too, and the runtime directory becomes a
  // new, empty one.
  g_unsetenv("DBUS_SESSION_BUS_ADDRESS");
  g_unsetenv("DISPLAY");
  g_unsetenv("WAYLAND_DISPLAY");
  gchar* runtime = g_dir_make_tmp("korvi-tray-test-XXXXXX", nullptr);
  g_setenv("XDG_RUNTIME_DIR", runtime, TRUE);
  bool logged = false;
  {
    // The inner block destroys the tray, calls and tap before the exit below, because std::exit
    // does not run destructors of local objects.
    StderrTap tap;
    Calls calls;
    auto made = Tray::create(korvi_options(calls));
    logged = made.ok() && spin_until([&] { return tap.count("[korvi-desktop] no session bus") == 1; });
  }
  g_rmdir(runtime);
  std::exit(logged ? 0 : 1);
}

TEST(TrayWithoutSessionBus, IsCreatedAndSaysSoInOneLine) {
  // The threadsafe style runs the test binary again for the child, so it does not inherit a
  // session bus that earlier tests made GIO keep.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Exit code 0 means that the tray was created and the line was counted once. The pattern also
  // checks the wording on the child's stderr, with any reason allowed in the parentheses.
  EXPECT_EXIT(create_without_a_session_bus(), testing::ExitedWithCode(0),
              "\\[korvi-desktop\\] no session bus \\(.*\\); the tray icon is not shown");
}

}  // namespace
