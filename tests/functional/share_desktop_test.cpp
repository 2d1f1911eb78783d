// The share picker as a popup menu over a real GTK window, and what each of its targets does.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "../../shell/clipboard/clipboard.hpp"
#include "../../shell/share/gtk_share.hpp"
#include "../../shell/share/targets.hpp"
#include "support/main_loop.hpp"
#include "support/quiet_window.hpp"
#include "support/temp_dir.hpp"

using namespace korvi;
using namespace korvi::share;
namespace fs = std::filesystem;

namespace {

// A real top-level window behind the window interface, giving the tests a mapped widget to anchor
// menus to and screen coordinates to compare with.
class GtkTestWindow : public test::QuietWindow {
 public:
  GtkTestWindow() {
    win_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    view_ = gtk_drawing_area_new();  // stands in for the webview that fills the window
    gtk_container_add(GTK_CONTAINER(win_), view_);
    gtk_window_set_default_size(GTK_WINDOW(win_), 800, 600);
    // Mapping finishes later, in the main loop, so a test that needs the window's position waits
    // for it first.
    gtk_widget_show_all(win_);
  }
  // Destroying the top-level also destroys the drawing area inside it, so view_ needs no call of
  // its own.
  ~GtkTestWindow() override { gtk_widget_destroy(win_); }
  void size(int& w, int& h) const override { gtk_window_get_size(GTK_WINDOW(win_), &w, &h); }
  void* native_window() const override { return win_; }
  void* native_webview() const override { return view_; }

 private:
  GtkWidget* win_;
  GtkWidget* view_;
};

// The list is a copy and is freed here, but the widgets still belong to the menu: use them only
// while it exists.
std::vector<GtkWidget*> items_of(GtkWidget* menu) {
  std::vector<GtkWidget*> out;
  GList* kids = gtk_container_get_children(GTK_CONTAINER(menu));
  for (GList* k = kids; k; k = k->next) out.push_back(GTK_WIDGET(k->data));
  g_list_free(kids);
  return out;
}

std::vector<std::string> labels_of(GtkWidget* menu) {
  std::vector<std::string> out;
  for (GtkWidget* item : items_of(menu)) out.push_back(gtk_menu_item_get_label(GTK_MENU_ITEM(item)));
  return out;
}

// Activating an item emits the same signal as a click, so the menu need not be on screen. The
// first matching label wins, and a missing one fails the test.
void choose(GtkWidget* menu, const std::string& label) {
  for (GtkWidget* item : items_of(menu))
    if (label == gtk_menu_item_get_label(GTK_MENU_ITEM(item))) return gtk_menu_item_activate(GTK_MENU_ITEM(item));
  ADD_FAILURE() << "no item " << label;
}

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Puts scripts first on PATH that record their arguments, NUL-separated, in <name>.args.
struct FakeCommands {
  test::TempDir dir;
  std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
  explicit FakeCommands(std::initializer_list<const char*> names) {
    for (const char* n : names) {
      fs::path script = dir.path / n;
      // Each argument is written with a NUL after it, so spaces and line breaks inside it survive.
      // The output goes to a .tmp file that is then renamed, so .args appears only when it is
      // complete.
      std::ofstream(script) << "#!/bin/sh\nprintf '%s\\0' \"$@\" > \"" << (dir.path / n).string() << ".tmp\"\nmv \""
                            << (dir.path / n).string() << ".tmp\" \"" << (dir.path / n).string() << ".args\"\n";
      fs::permissions(script, fs::perms::owner_all);
    }
    // The old PATH stays behind the fakes because the scripts themselves still need to find mv.
    setenv("PATH", (dir.path.string() + ":" + old_path).c_str(), 1);
  }
  ~FakeCommands() { setenv("PATH", old_path.c_str(), 1); }
  // The command runs in its own process, so this waits for its file, and gives nothing if the file
  // never appears.
  std::optional<std::vector<std::string>> args_of(const char* name) {
    fs::path f = dir.path / (std::string(name) + ".args");
    if (!test::spin_until([&] { return fs::exists(f); })) return std::nullopt;
    std::vector<std::string> out;
    std::string all = slurp(f), cur;
    // A NUL closes the current argument: the bytes of "--attach", NUL, "/tmp/a b.txt", NUL become
    // two entries. An empty argument is kept as an empty string.
    for (char c : all) {
      if (c)
        cur.push_back(c);
      else
        out.push_back(std::exchange(cur, {}));
    }
    return out;
  }
};

// A file manager on the session bus that records the items it is asked to show.
struct FileManager {
  GDBusConnection* bus = nullptr;
  guint owner = 0, object = 0;
  bool acquired = false;
  std::vector<std::vector<std::string>> shown;

  // Without a session bus it stops early, leaving acquired false and both ids 0, which the
  // destructor checks.
  FileManager() {
    bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus) return;
    static const char* xml =
        "<node><interface name='org.freedesktop.FileManager1'><method name='ShowItems'>"
        "<arg type='as' name='uris' direction='in'/><arg type='s' name='startup' direction='in'/>"
        "</method></interface></node>";
    GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(xml, nullptr);
    static const GDBusInterfaceVTable vtable = {
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* params,
           GDBusMethodInvocation* inv, gpointer d) {
          GVariantIter* it;
          const gchar* startup;
          // "as" allocates an iterator that must be freed, while "&s" only borrows the string from
          // params.
          g_variant_get(params, "(as&s)", &it, &startup);
          std::vector<std::string> uris;
          const gchar* u;
          while (g_variant_iter_next(it, "&s", &u)) uris.emplace_back(u);
          g_variant_iter_free(it);
          static_cast<FileManager*>(d)->shown.push_back(uris);
          g_dbus_method_invocation_return_value(inv, nullptr);
        },
        nullptr,
        nullptr,
        {}};
    object = g_dbus_connection_register_object(bus, "/org/freedesktop/FileManager1", info->interfaces[0], &vtable, this,
                                               nullptr, nullptr);
    // The registration keeps its own reference to the interface description, so this one can go.
    g_dbus_node_info_unref(info);
    owner = g_bus_own_name_on_connection(
        bus, "org.freedesktop.FileManager1", G_BUS_NAME_OWNER_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, gpointer d) { static_cast<FileManager*>(d)->acquired = true; }, nullptr,
        this, nullptr);
    test::spin_until([&] { return acquired; });
  }
  // Gives up the name first, then the object, and last the connection both were made on. Once the
  // name is gone, callers find no file manager.
  ~FileManager() {
    if (owner) g_bus_unown_name(owner);
    if (object) g_dbus_connection_unregister_object(bus, object);
    if (bus) g_object_unref(bus);
  }
};

}  // namespace

TEST(ShareMenu, HangsFromTheAnchorWithOneItemPerTarget) {
  GtkTestWindow main;
  GtkWidget* view = GTK_WIDGET(main.native_webview());
  ASSERT_TRUE(test::spin_until([&] { return gtk_widget_get_mapped(view); }));
  // Text brings Copy Text, files bring Copy Files and Show in Files, and either one brings Send by
  // Email. The last case has neither and expects no items.
  struct Case {
    Request req;
    std::vector<std::string> labels;
  } cases[] = {
      {{"Hello", {"/tmp/a.txt"}, 100, 50}, {"Copy Text", "Copy Files", "Send by Email", "Show in Files"}},
      {{"", {"/tmp/a.txt", "/tmp/b.txt"}, 300, 200}, {"Copy Files", "Send by Email", "Show in Files"}},
      {{"Hi", {}, 0, 0}, {"Copy Text", "Send by Email"}},
      {{"", {}, 10, 10}, {}},
  };
  int w = 0, h = 0;
  main.size(w, h);
  int view_x = 0, view_y = 0;
  // Both this origin and the menu's are in screen coordinates, so the view's must be added to the
  // anchor before comparing.
  gdk_window_get_origin(gtk_widget_get_window(view), &view_x, &view_y);
  for (const auto& c : cases) {
    Offer offer = make_offer(c.req, w, h);
    GtkWidget* menu = build_menu(view, offer);
    EXPECT_EQ(gtk_menu_get_attach_widget(GTK_MENU(menu)), view);
    EXPECT_EQ(labels_of(menu), c.labels) << c.req.text;
    // An empty menu is never popped up; it is destroyed here.
    if (c.labels.empty()) {
      gtk_widget_destroy(menu);
      continue;
    }
    popup_menu(menu, view, offer);
    // GTK puts a menu in a popup window of its own, so that window is the one to wait for and
    // measure.
    GtkWidget* top = gtk_widget_get_toplevel(menu);
    ASSERT_TRUE(test::spin_until([&] { return gtk_widget_get_mapped(top); })) << c.req.text;
    int x = 0, y = 0;
    gdk_window_get_origin(gtk_widget_get_window(top), &x, &y);
    // Its top left corner at the bottom left of the 1 x 1 anchor.
    EXPECT_EQ(x, view_x + offer.anchor.x) << c.req.text;
    // For an anchor at 100, 50 the menu starts 100 across and 51 down from the view's corner.
    EXPECT_EQ(y, view_y + offer.anchor.y + 1) << c.req.text;
    gtk_menu_popdown(GTK_MENU(menu));
  }
}

TEST(ShareMenu, CopyTargetsFillTheClipboard) {
  GtkTestWindow main;
  test::TempDir d;
  const auto a = d.file("a b.txt", 3), b = d.file("c.pdf", 5);
  Offer offer = make_offer({"Shared text", {a, b}, 5, 5}, 800, 600);

  GtkWidget* view = GTK_WIDGET(main.native_webview());
  choose(build_menu(view, offer), "Copy Text");
  // Runs the main loop until the clipboard answers, and returns null when it holds no text, which
  // the comparison reports as a mismatch.
  gchar* text = gtk_clipboard_wait_for_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
  EXPECT_STREQ(text, "Shared text");
  g_free(text);

  choose(build_menu(view, offer), "Copy Files");
  // Stays empty until the callback runs, which tells an answer still to come from an empty list of
  // paths.
  std::optional<std::vector<std::string>> pasted;
  clipboard::request_paths([&](std::vector<std::string> p) { pasted = std::move(p); });
  ASSERT_TRUE(test::spin_until([&] { return pasted.has_value(); }));
  EXPECT_EQ(*pasted, (std::vector<std::string>{a, b}));
  // The format GNOME's file manager reads for copied files. The result is null if the clipboard
  // does not offer it, hence the assertion before its data is read.
  GtkSelectionData* copied = gtk_clipboard_wait_for_contents(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD),
                                                             gdk_atom_intern("x-special/gnome-copied-files", FALSE));
  ASSERT_TRUE(copied);
  std::string form(reinterpret_cast<const char*>(gtk_selection_data_get_data(copied)),
                   gtk_selection_data_get_length(copied));
  gtk_selection_data_free(copied);
  // The operation comes first, then one URI per line with no line break at the end. The space in
  // "a b.txt" becomes %20; c.pdf has nothing to escape.
  EXPECT_EQ(form, "copy\nfile://" + fs::path(a).parent_path().string() + "/a%20b.txt\nfile://" + b);
}

TEST(ShareMenu, MailStartsTheMailClientWithTextAndAttachments) {
  FakeCommands fake({"xdg-email"});
  // A line break, a command substitution and both kinds of quotes: each would change the argument
  // if the text went through a shell.
  const std::string body = "Line one\n$(touch /tmp/korvi-pwned) 'quoted' \"double\"";
  perform(Target::mail, make_offer({body, {"/tmp/a b.txt", "/tmp/-c.pdf"}, 0, 0}, 10, 10));
  auto args = fake.args_of("xdg-email");
  ASSERT_TRUE(args);
  EXPECT_EQ(*args, (std::vector<std::string>{"--utf8", "--body", body, "--attach", "/tmp/a b.txt", "--attach",
                                             "/tmp/-c.pdf"}));
  // args_of has already returned, so the mail command has run; had the substitution been expanded,
  // this file would exist.
  EXPECT_FALSE(fs::exists("/tmp/korvi-pwned"));
}

TEST(ShareMenu, ShowInFilesAsksTheFileManagerOrOpensTheFolder) {
  // Only a probe, to skip the test where there is no session bus; FileManager takes its own
  // reference.
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus) GTEST_SKIP() << "needs a session bus (dbus-run-session)";
  g_object_unref(bus);
  Offer offer = make_offer({"", {"/tmp/one/a.txt", "/tmp/two/b c.txt"}, 0, 0}, 10, 10);
  {
    // Lives in an inner scope so that its destructor releases the name before the second half
    // runs.
    FileManager fm;
    ASSERT_TRUE(fm.acquired);
    perform(Target::show_in_folder, offer);
    // The fake's handler runs from this main loop, so the request is recorded only while the loop
    // turns.
    ASSERT_TRUE(test::spin_until([&] { return !fm.shown.empty(); }));
    EXPECT_EQ(fm.shown[0], (std::vector<std::string>{"file:///tmp/one/a.txt", "file:///tmp/two/b%20c.txt"}));
  }
  // No file manager on the bus: the first file's folder is opened instead.
  FakeCommands fake({"xdg-open"});
  perform(Target::show_in_folder, offer);
  auto args = fake.args_of("xdg-open");
  ASSERT_TRUE(args);
  // The files lie in two folders, but only /tmp/one, the parent of the first, is opened.
  EXPECT_EQ(*args, (std::vector<std::string>{"file:///tmp/one"}));
}
