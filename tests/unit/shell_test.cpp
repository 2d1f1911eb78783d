/*
 * Checks the shell's helpers against real files, a real script and real WebKit menus rather than
 * fakes. The login tests redirect the configuration directory through a guard object, which has to
 * exist before an entry path is computed because that path follows the environment. The desktop
 * entry test runs the install script and then the app's own refresh over one data directory, so
 * each has to accept the other's output. The token, menu and log tests need no files and compare
 * plain values.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

#include "autostart.hpp"
#include "desktop_entry.hpp"
#include "log.hpp"
#include "setup.hpp"
#include "shell_token.hpp"
#include "tray_icon.hpp"
#include "webkit_context_menu.hpp"

using namespace korvi;
namespace fs = std::filesystem;

// The set drops duplicates, so four entries after four calls mean that no token came twice. The
// fixed bytes check that small values keep their leading zero: 0x0a must give "0a", or the length
// would vary.
TEST(ShellToken, Is48LowercaseHexAndNewEachTime) {
  std::set<std::string> seen;
  for (int i = 0; i < 4; ++i) {
    std::string t = make_shell_token();
    EXPECT_EQ(t.size(), 48u);
    EXPECT_EQ(t.find_first_not_of("0123456789abcdef"), std::string::npos) << t;
    seen.insert(t);
  }
  EXPECT_EQ(seen.size(), 4u);
  const std::uint8_t bytes[] = {0x0a, 0x00, 0xff, 0x10};
  EXPECT_EQ(hex_lower(bytes, 4), "0a00ff10");
}

namespace {

// Points XDG_CONFIG_HOME at a fresh directory for the life of the object and puts the old value
// back afterwards, so the user's real login entries stay out of the test. Create it before calling
// autostart_entry().
struct ConfigHome {
  fs::path path;
  // Empty stands for a variable that was not set; the destructor then unsets it instead of setting
  // it to an empty value.
  std::string old_xdg;
  ConfigHome() {
    // A writable array is needed because mkdtemp replaces the X characters in place.
    char tmpl[] = "/tmp/korvi-cfg-XXXXXX";
    path = mkdtemp(tmpl);
    // Copied into a string before setenv, which may invalidate the pointer that getenv returned.
    if (const char* v = std::getenv("XDG_CONFIG_HOME")) old_xdg = v;
    setenv("XDG_CONFIG_HOME", path.c_str(), 1);
  }
  ~ConfigHome() {
    if (old_xdg.empty())
      unsetenv("XDG_CONFIG_HOME");
    else
      setenv("XDG_CONFIG_HOME", old_xdg.c_str(), 1);
    fs::remove_all(path);
  }
};

// A file that cannot be opened reads as an empty string, so a missing entry shows up as a failed
// comparison.
std::string read(const fs::path& p) {
  std::ifstream in(p);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

TEST(OpenAtLogin, EnableReadBackDisable) {
  ConfigHome home;
  const fs::path entry = fw::autostart_entry("Korvi Control");
  EXPECT_EQ(entry, home.path / "autostart/Korvi Control.desktop");
  EXPECT_FALSE(fw::autostart_is_enabled(entry));
  ASSERT_TRUE(fw::autostart_enable(entry, "Korvi Control",
                                   "/home/u/Applications/Korvi Control.app/Contents/MacOS/korvi-desktop"));
  EXPECT_TRUE(fw::autostart_is_enabled(entry));
  // The program path contains blanks, so the quotes have to be part of the Exec line. The trailing
  // newline in the search text makes sure that nothing follows the path.
  EXPECT_NE(read(entry).find("Exec=\"/home/u/Applications/Korvi Control.app/Contents/MacOS/korvi-desktop\"\n"),
            std::string::npos);
  ASSERT_TRUE(fw::autostart_disable(entry));
  EXPECT_FALSE(fw::autostart_is_enabled(entry));
  // Inside the quotes a backslash goes before $, the backquote, the double quote and the backslash
  // itself, while a percent sign is doubled because a single one starts a field code.
  EXPECT_EQ(fw::desktop_exec_quote("/a b/$x`y\"z\\100%"), "\"/a b/\\$x\\`y\\\"z\\\\100%%\"");
}

// Walks through four states in one directory, each building on the last: no old entry, the old app
// running, a normal move, and a move whose write fails. The old entry may go only once the new one
// is in place.
TEST(OpenAtLogin, MigratesTheOldNameOnceAndKeepsItWhenItCannotMove) {
  ConfigHome home;
  const fs::path old_entry = fw::autostart_entry("Korvi Control Plane");
  const fs::path new_entry = fw::autostart_entry("Korvi Control");

  migrate_login_item("Korvi Control", "/x/korvi-desktop");  // nothing to migrate
  EXPECT_FALSE(fs::exists(new_entry));

  ASSERT_TRUE(fw::autostart_enable(old_entry, "Korvi Control Plane", "/old/app"));
  // Here the app's own name is the old name, so its entry is current and must not be moved.
  migrate_login_item("Korvi Control Plane", "/x/korvi-desktop");  // the old app itself
  EXPECT_TRUE(fs::exists(old_entry));
  EXPECT_FALSE(fs::exists(new_entry));

  migrate_login_item("Korvi Control", "/x/korvi-desktop");
  EXPECT_FALSE(fs::exists(old_entry));
  EXPECT_TRUE(fw::autostart_is_enabled(new_entry));

  // When the new entry cannot be written, the old one stays: the user keeps open at login.
  fs::remove(new_entry);
  ASSERT_TRUE(fw::autostart_enable(old_entry, "Korvi Control Plane", "/old/app"));
  fs::create_directories(new_entry);  // a directory in the way: the write fails, even as root
  migrate_login_item("Korvi Control", "/x/korvi-desktop");
  EXPECT_TRUE(fs::exists(old_entry));
  EXPECT_FALSE(fw::autostart_is_enabled(new_entry));
}

namespace {

// The labels-free description of a menu: its stock actions in order, "-" for a separator.
std::vector<WebKitContextMenuAction> actions_of(WebKitContextMenu* menu) {
  std::vector<WebKitContextMenuAction> out;
  // The list belongs to the menu, so it is walked but not freed.
  for (GList* l = webkit_context_menu_get_items(menu); l; l = l->next)
    out.push_back(webkit_context_menu_item_get_stock_action(WEBKIT_CONTEXT_MENU_ITEM(l->data)));
  return out;
}

}  // namespace

TEST(ContextMenu, OffersNoNavigationAndKeepsEditingInTextFields) {
  using A = WebKitContextMenuAction;
  // NO_ACTION doubles as the separator mark: it is what a separator reports as its stock action,
  // so the same constant serves for building the menu and for comparing it.
  constexpr A back = WEBKIT_CONTEXT_MENU_ACTION_GO_BACK, forward = WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD,
              stop = WEBKIT_CONTEXT_MENU_ACTION_STOP, reload = WEBKIT_CONTEXT_MENU_ACTION_RELOAD,
              sep = WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION, cut = WEBKIT_CONTEXT_MENU_ACTION_CUT,
              copy = WEBKIT_CONTEXT_MENU_ACTION_COPY, paste = WEBKIT_CONTEXT_MENU_ACTION_PASTE,
              all = WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL, link = WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK,
              inspect = WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT;
  struct Case {
    const char* where;
    // The flags go by position, as the case names show: text field, selected text, developer
    // tools.
    fw::MenuContext ctx;
    std::vector<A> offered, shown;
  } cases[] = {
      {"page", {}, {back, forward, stop, reload}, {}},
      {"page with developer tools", {false, false, true}, {back, reload, sep, inspect}, {inspect}},
      {"selected text", {false, true, false}, {copy, sep, back, forward, reload, sep, link}, {copy}},
      {"text field",
       {true, false, false},
       {cut, copy, paste, sep, all, sep, back, reload},
       {cut, copy, paste, sep, all}},
      {"text field, navigation first",
       {true, false, false},
       {back, sep, reload, sep, paste, sep, sep, all},
       {paste, sep, all}},
  };
  for (const auto& c : cases) {
    WebKitContextMenu* menu = webkit_context_menu_new();
    for (A a : c.offered)
      webkit_context_menu_append(menu, a == sep ? webkit_context_menu_item_new_separator()
                                                : webkit_context_menu_item_new_from_stock_action(a));
    // The return value has to say whether anything is left to show. Removing items must not leave
    // separators at the ends or side by side: back, sep, reload, sep, paste, sep, sep, all becomes
    // paste, sep, all.
    EXPECT_EQ(fw::filter_context_menu(menu, c.ctx), !c.shown.empty()) << c.where;
    EXPECT_EQ(actions_of(menu), c.shown) << c.where;
    g_object_unref(menu);
  }
}

// The search text starts and ends with a newline, so it matches the complete line: an extra scheme
// or a missing final semicolon would fail.
TEST(DesktopEntry, HandlesEachConfiguredLinkScheme) {
  struct {
    std::vector<std::string> schemes;
    const char* line;
  } cases[] = {{{"korvi"}, "\nMimeType=x-scheme-handler/korvi;\n"},
               {{"korvi", "korvi-beta"}, "\nMimeType=x-scheme-handler/korvi;x-scheme-handler/korvi-beta;\n"}};
  for (const auto& c : cases)
    EXPECT_NE(desktop_entry_text("/opt/k/korvi-desktop", "/i.png", c.schemes).find(c.line), std::string::npos) << c.line;
}

TEST(DesktopEntry, TheAppAndTheInstallScriptWriteTheSameEntryAndTheAppFollowsAMove) {
  const fs::path tmp = fs::temp_directory_path() / ("korvi-entry-" + std::to_string(getpid()));
  // Process ids are reused, so an earlier run may have left a directory of this name.
  fs::remove_all(tmp);
  const fs::path data = tmp / "data";
  // A name with a blank, a quote and a dollar: the Exec line must quote and escape it.
  const fs::path bundle = tmp / "My \"Korvi\" $copy.app";
  const std::string exe = (bundle / "Contents/MacOS/korvi-desktop").string();
  const std::string id = "com.korvi.controlplane";
  // The variables are set for the script's process alone. Single quotes carry the bundle's double
  // quotes and dollar sign through the shell unchanged, so the escaping under test is the script's
  // own.
  const std::string cmd = "XDG_DATA_HOME='" + data.string() +
                          "' PATH=/nonexistent:/usr/bin:/bin '" KORVI_SOURCE_DIR
                          "/scripts/install-desktop-entry.sh' '" +
                          bundle.string() + "' >/dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  const fs::path entry = data / "applications" / desktop_entry_name(id);
  const fs::path icon = data / "icons/hicolor/256x256/apps/com.korvi.controlplane.png";
  // Opened in binary mode because it also reads the icon, which is compared byte for byte.
  auto read = [](const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  EXPECT_EQ(read(entry), desktop_entry_text(exe, icon.string(), {"korvi"}));
  // The field code %u stands outside the quotes, as the desktop entry format does not allow field
  // codes inside a quoted argument.
  EXPECT_NE(
      read(entry).find("Exec=\"" + tmp.string() + "/My \\\"Korvi\\\" \\$copy.app/Contents/MacOS/korvi-desktop\" %u\n"),
      std::string::npos)
      << read(entry);
  const auto png = fw::app_icon_png();
  EXPECT_EQ(read(icon), std::string(png.begin(), png.end()));

  // The copy the script registered finds nothing to change; a moved copy takes the entry over.
  auto same = refresh_desktop_entry(data, id, exe, png, {"korvi"});
  // Two separate questions: whether the refresh worked at all, and, through the dereference,
  // whether it had to change anything.
  ASSERT_TRUE(same) << same.err();
  EXPECT_FALSE(*same);
  // Nothing is created at this path, so the refresh has to work from the text of the path alone.
  const std::string moved = (tmp / "Applications/Korvi Control.app/Contents/MacOS/korvi-desktop").string();
  auto taken = refresh_desktop_entry(data, id, moved, png, {"korvi"});
  ASSERT_TRUE(taken) << taken.err();
  EXPECT_TRUE(*taken);
  EXPECT_EQ(read(entry), desktop_entry_text(moved, icon.string(), {"korvi"}));
  EXPECT_NE(read(entry).find("\nIcon=" + icon.string() + "\n"), std::string::npos);
  fs::remove_all(tmp);
}

// The cut comes at the first ? or #, so a token is dropped from a fragment as well as from a
// query: a.pdf?mt=secret is logged as a.pdf. An address with neither stays as it is.
TEST(Log, AddressesLoseTheirQueryAndFragmentSoNoTokenIsWritten) {
  struct Case {
    const char* uri;
    const char* logged;
  };
  const Case cases[] = {
      {"http://127.0.0.1:8000/uploads/u1/a.pdf?mt=secret", "http://127.0.0.1:8000/uploads/u1/a.pdf"},
      {"http://127.0.0.1:8000/artifacts/x.pdf#page=2&mt=secret", "http://127.0.0.1:8000/artifacts/x.pdf"},
      {"https://example.org/a?b=1#c", "https://example.org/a"},
      {"file:///home/me/notes.txt", "file:///home/me/notes.txt"},
  };
  for (const auto& c : cases) EXPECT_EQ(korvi::fw::loggable_address(c.uri), c.logged) << c.uri;
}
