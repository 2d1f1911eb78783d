#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

#include "autostart.hpp"
#include "setup.hpp"
#include "state.hpp"

using namespace korvi;
namespace fs = std::filesystem;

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

struct ConfigHome {
  fs::path path;
  std::string old_xdg;
  ConfigHome() {
    char tmpl[] = "/tmp/korvi-cfg-XXXXXX";
    path = mkdtemp(tmpl);
    if (const char* v = std::getenv("XDG_CONFIG_HOME")) old_xdg = v;
    setenv("XDG_CONFIG_HOME", path.c_str(), 1);
  }
  ~ConfigHome() {
    if (old_xdg.empty()) unsetenv("XDG_CONFIG_HOME");
    else setenv("XDG_CONFIG_HOME", old_xdg.c_str(), 1);
    fs::remove_all(path);
  }
};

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
  ASSERT_TRUE(fw::autostart_enable(entry, "Korvi Control", "/home/u/Applications/Korvi Control.app/Contents/MacOS/korvi-desktop"));
  EXPECT_TRUE(fw::autostart_is_enabled(entry));
  EXPECT_NE(read(entry).find("Exec=\"/home/u/Applications/Korvi Control.app/Contents/MacOS/korvi-desktop\"\n"),
            std::string::npos);
  ASSERT_TRUE(fw::autostart_disable(entry));
  EXPECT_FALSE(fw::autostart_is_enabled(entry));
  EXPECT_EQ(fw::desktop_exec_quote("/a b/$x`y\"z\\100%"), "\"/a b/\\$x\\`y\\\"z\\\\100%%\"");
}

TEST(OpenAtLogin, MigratesTheOldNameOnceAndKeepsItWhenItCannotMove) {
  ConfigHome home;
  const fs::path old_entry = fw::autostart_entry("Korvi Control Plane");
  const fs::path new_entry = fw::autostart_entry("Korvi Control");

  migrate_login_item("Korvi Control", "/x/korvi-desktop");  // nothing to migrate
  EXPECT_FALSE(fs::exists(new_entry));

  ASSERT_TRUE(fw::autostart_enable(old_entry, "Korvi Control Plane", "/old/app"));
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
