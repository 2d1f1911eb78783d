#include "setup.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>

#include "../context/config.hpp"
#include "../framework/autostart.hpp"
#include "../framework/log.hpp"
#include "../framework/pool.hpp"
#include "../framework/tray.hpp"
#include "../framework/tray_icon.hpp"
#include "../glow/glow.hpp"
#include "backend.hpp"
#include "deep_link.hpp"
#include "desktop_entry.hpp"
#include "events.hpp"
#include "private_files.hpp"
#include "supervisor.hpp"

extern char** environ;

namespace korvi {

namespace fs = std::filesystem;
using fw::log_line;

void migrate_login_item(const std::string& package_name, const std::string& exe) {
  if (!std::getenv("HOME")) return;
  const std::string old_name = "Korvi Control Plane";
  const fs::path old_entry = fw::autostart_entry(old_name);
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(old_entry, ec)) || ec) return;
  if (package_name == old_name) return;
  if (auto r = fw::autostart_enable(fw::autostart_entry(package_name), package_name, exe); !r) {
    log_line("couldn't add the new login item, keeping the old one " + old_entry.string() + ": " + r.err());
    return;
  }
  fs::remove(old_entry, ec);
  if (ec) {
    log_line("couldn't remove the old login item " + old_entry.string() + ": " + ec.message());
    return;
  }
  log_line("Open at login moved from the old app name to this app");
}

namespace {

// Runs a desktop tool off the main loop; one that is missing or fails changes nothing else.
void run_tool(std::vector<std::string> args) {
  fw::Pool::shared().submit([args = std::move(args)] {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    if (posix_spawnp(&pid, argv[0], &quiet, nullptr, argv.data(), environ) == 0) {
      int st;
      waitpid(pid, &st, 0);
    }
    posix_spawn_file_actions_destroy(&quiet);
  });
}

// Keeps the user's desktop entry (the app list, the icon, the app's link schemes) on this copy.
void refresh_desktop_registration(fw::App& app, const fs::path& data_dir) {
  const auto& ctx = app.state<context::AppContext>();
  const std::string& id = ctx.identifier;
  const fs::path data_home = data_dir.parent_path();
  auto changed = refresh_desktop_entry(data_home, id, app.executable_path(), fw::app_icon_png(), ctx.deep_link_schemes);
  if (!changed) {
    log_line("couldn't update the desktop entry: " + changed.err());
    return;
  }
  if (!*changed) return;
  log_line("desktop entry now starts " + app.executable_path());
  for (const auto& scheme : ctx.deep_link_schemes)
    run_tool({"xdg-mime", "default", desktop_entry_name(id), "x-scheme-handler/" + scheme});
  run_tool({"update-desktop-database", (data_home / "applications").string()});
}

// The tray icon lives as long as the application.
std::unique_ptr<fw::Tray>& tray_slot() {
  static std::unique_ptr<fw::Tray> tray;
  return tray;
}

}  // namespace

fw::result<void> setup(fw::App& app) {
  // The handler goes in before the launch links are routed, so a link that arrives meanwhile
  // (a second start) is not lost.
  app.on_open_urls([](fw::App& a, const std::vector<std::string>& urls) {
    for (const auto& u : urls) handle_deep_link(a, u);
  });
  for (const auto& u : app.take_launch_urls()) handle_deep_link(app, u);

  // Users who had open at login under the old product name keep it under this one.
  migrate_login_item(app.state<context::AppContext>().product_name, app.executable_path());

  // The tray comes before the backend: closing the window with it kept must already leave a way
  // back, and a tray that cannot be made stops the start-up before a backend is left running.
  fw::TrayOptions t;
  t.id = "korvi-tray";
  t.tooltip = "Korvi Control";
  auto png = fw::tray_icon_png();
  t.png.assign(png.begin(), png.end());
  t.icon_is_template = true;
  t.symbolic_svg = std::string(fw::tray_icon_symbolic_svg());
  t.menu = {{"open", "Open Korvi Control", false}, {"", "", true}, {"quit", "Quit Korvi Control", false}};
  t.menu_on_left_click = false;
  t.on_menu = [&app](const std::string& id) { on_tray_menu(app, id); };
  t.on_left_click = [&app] { show_main_window(app); };
  auto tray = fw::Tray::create(std::move(t));
  if (!tray) return fw::error{tray.err()};
  tray_slot() = std::move(tray.value());

  // The data directory shared with the backend; nothing works without it.
  auto data = app.app_data_dir();
  if (!data) fw::App::fatal("could not resolve app data dir: " + data.err());
  if (auto made = make_private_dir(*data); !made) fw::App::fatal("could not create app data dir: " + made.err());
  log_line("app data dir = " + *data);
  // Chats and the session token live here: what an earlier version left readable to others is
  // closed once, off the main loop.
  fw::Pool::shared().submit([dir = fs::path(*data)] { mend_private_tree(dir); });
  refresh_desktop_registration(app, *data);

  // A backend left by an earlier run still holds the port: it is stopped off the main loop (the
  // check runs `ps`, and a killed one needs a moment to let go of the port), so the window shows
  // and its page is served meanwhile. Ours then starts with the data directory and shell token.
  auto resources = app.resource_dir();
  if (!resources) fw::App::fatal("could not resolve bundled korvi-api backend path: " + resources.err());
  const fs::path exe = backend_executable(*resources);
  log_line("backend executable = " + exe.string());
  BackendLaunch launch{exe,
                       {{"BRENN_APP_DATA_DIR", fw::to_utf8_lossy(*data)},
                        {"KORVI_SHELL_TOKEN", app.state<GlowState>().shell_token},
                        {"KORVI_APP_VERSION", app.state<context::AppContext>().version}}};
  clear_stale_backend_then(*data, [&app, launch = std::move(launch)]() mutable {
    // Quit while the check ran: no backend is left behind (supervise_backend checks).
    supervise_backend(app, std::move(launch));
  });
  return {};
}

}  // namespace korvi
