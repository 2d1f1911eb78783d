// The real korvi-desktop window under a virtual display, with the real stand-in backend.
#include <functional>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "support/app_output.hpp"
#include "support/fixture_app.hpp"
#include "support/main_loop.hpp"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using korvi::test::poll_until;
using korvi::test::read_text;

// Runs a command and returns its standard output.
std::string capture(const std::string& cmd) {
  // The exit status is dropped and a failed popen gives an empty string, so callers can judge a
  // command only by its text. Standard error is not caught unless the command itself adds 2>&1.
  std::string out;
  if (FILE* f = popen(cmd.c_str(), "r")) {
    char buf[4096];
    // The append uses the count from fread, so a short last block and NUL bytes come through
    // intact. Zero, at end of output or on an error, ends the loop.
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    // pclose waits for the command to end, so capture must not be given one that keeps running.
    pclose(f);
  }
  return out;
}

bool alive(pid_t pid) { return pid > 0 && ::kill(pid, 0) == 0; }

using App = korvi::test::FixtureApp;

// Polls /proc instead of waiting, because the backend is the shell's child and waitpid here would
// not work on it. An empty read means the process entry has vanished.
bool gone_within(pid_t pid, std::chrono::seconds limit) {
  return korvi::test::poll_until(
      [&] {
        // A killed child of the shell may linger as a zombie until the shell exits; both count.
        std::string state = read_text("/proc/" + std::to_string(pid) + "/stat");
        // In stat the state letter follows the command name in parentheses, as in "4242
        // (korvi-api) Z 1", so ") Z" matches a zombie and nothing earlier in the line.
        return state.empty() || state.find(") Z") != std::string::npos;
      },
      limit);
}

}  // namespace

TEST(App, OpensItsWindowServesThePageAndSupervisesTheBackend) {
  App app;
  ASSERT_TRUE(app.start(KORVI_APP_EXE));
  ASSERT_TRUE(app.wait_for("korvi: install_location answered")) << app.output();
  EXPECT_TRUE(app.wait_for("[korvi-api] ")) << app.output();

  // The window has its configured title and size.
  std::string info = capture("xwininfo -name 'Korvi Control'");
  // xwininfo's text goes into the failure message, since a window that was not found also shows up
  // here as a missing width.
  EXPECT_NE(info.find("Width: 1360"), std::string::npos) << info;
  EXPECT_NE(info.find("Height: 860"), std::string::npos) << info;

  // The backend got its three variables and wrote its pid file.
  auto backend = app.backend_pid();
  // An assertion and not an expectation, because the pid is dereferenced from here on.
  ASSERT_TRUE(backend);
  std::string env = read_text("/proc/" + std::to_string(*backend) + "/environ");
  // Entries in environ end with a NUL. Matching that NUL too pins the end of the value: a version
  // of 0.3.12361 would not pass for 0.3.1236 in the next check.
  EXPECT_NE(env.find(std::string("BRENN_APP_DATA_DIR=") + app.data_dir().string() + '\0'), std::string::npos);
  EXPECT_NE(env.find(std::string("KORVI_APP_VERSION=0.3.1236") + '\0'), std::string::npos);
  // The NUL after the 48 hex digits makes the length exact: 47 or 49 digits fail. It is appended
  // to a std::string because a plain literal would be cut off there.
  EXPECT_TRUE(std::regex_search(env, std::regex(std::string("KORVI_SHELL_TOKEN=[0-9a-f]{48}") + '\0')));
  ASSERT_TRUE(app.wait_for("listening"));
  // Compares the whole file: the pid in decimal and one newline, with nothing before or after.
  EXPECT_EQ(read_text(app.data_dir() / "korvi-api.pid"), std::to_string(*backend) + "\n");

  // An exit request (here SIGTERM) runs the shutdown: the backend goes with the shell.
  ::kill(app.pid, SIGTERM);
  // wait_exit gives an empty optional while the program still runs, and that never equals 0, so a
  // hang fails here just as a bad exit code does.
  EXPECT_EQ(app.wait_exit(), 0);
  EXPECT_TRUE(gone_within(*backend, 5s));
  EXPECT_NE(app.output().find("did not look like our backend -- not killing it"), std::string::npos);
}

TEST(App, KillsAStaleBackendFromAnEarlierRun) {
  App app;
  // A copy of sleep under the backend's name gives a harmless process that the start-up check
  // takes for a leftover backend.
  const fs::path fake = app.home / "korvi-api";
  fs::copy_file("/bin/sleep", fake);
  pid_t stale = fork();
  if (stale == 0) {
    execl(fake.c_str(), fake.c_str(), "120", nullptr);
    // If exec fails, _exit leaves the child at once, without running the test binary's exit
    // handlers or going on with the test in a second process.
    _exit(127);
  }
  // Has to be written before the start, when the shell looks for a leftover pid. The temporary
  // stream flushes and closes at the end of the statement, so the file is complete by then.
  std::ofstream(app.data_dir() / "korvi-api.pid") << stale << "\n";
  ASSERT_TRUE(app.start(KORVI_APP_EXE));
  ASSERT_TRUE(app.wait_for("killing pid " + std::to_string(stale))) << app.output();
  int st = 0;
  // The stale process is a child of this test, so it stays a zombie until it is reaped here. The
  // deadline keeps a missing kill from blocking the test for the 120 seconds of the sleep.
  auto until = std::chrono::steady_clock::now() + 5s;
  bool reaped = false;
  while (!reaped && std::chrono::steady_clock::now() < until) {
    // With WNOHANG waitpid returns 0 while the child runs, so the comparison holds only once it
    // has ended and `st` is filled in.
    reaped = waitpid(stale, &st, WNOHANG) == stale;
    std::this_thread::sleep_for(20ms);
  }
  // `reaped` comes first because `st` means nothing before that. SIGKILL tells the shell's kill
  // apart from a sleep that ran out or an exec that failed with 127.
  EXPECT_TRUE(reaped && WIFSIGNALED(st) && WTERMSIG(st) == SIGKILL);
  ::kill(app.pid, SIGTERM);
  EXPECT_EQ(app.wait_exit(), 0);
}

TEST(App, ShowsItsPageWhileTheStaleBackendCheckRuns) {
  App app;
  // A `ps` that holds on until the test lets it go, so the check of a pid file is still running.
  const fs::path bin = app.home / "bin", started = app.home / "ps-started", release = app.home / "ps-release";
  fs::create_directories(bin);
  // The script leaves one file to show it was called, then looks for the other up to 600 times,
  // 0.1 s apart. It therefore ends after about a minute even if the test fails before releasing
  // it. It prints nothing, so the check finds no backend name in its output.
  std::ofstream(bin / "ps") << "#!/bin/sh\n: > '" << started.string() << "'\nfor i in $(seq 600); do [ -e '"
                            << release.string() << "' ] && exit 0; sleep 0.1; done\n";
  // A file made by ofstream has no execute permission, and the search along PATH would pass over
  // it to the real ps.
  fs::permissions(bin / "ps", fs::perms::owner_all);
  // This test's own pid is certain to be alive and is not a backend, so the check has to ask ps
  // about it and must then leave it alone.
  std::ofstream(app.data_dir() / "korvi-api.pid") << getpid() << "\n";
  // The directory goes in front so that this ps hides the system's. The rest of PATH stays, as the
  // script itself needs seq and sleep.
  ASSERT_TRUE(app.start(KORVI_FIXTURE_EXE, {"PATH=" + bin.string() + ":" + std::getenv("PATH")}));
  // From here the check is known to be under way. Without this wait the page could be up before
  // the check began, and the next expectations would prove nothing.
  ASSERT_TRUE(poll_until([&] { return fs::exists(started); }, 30s)) << app.output();

  // The page is served and runs while the check waits.
  EXPECT_TRUE(app.wait_for("probe: in shell true")) << app.output();
  // This absence counts only while ps is still held: the backend must not be spawned until the
  // check has finished.
  EXPECT_EQ(app.output().find("spawned backend"), std::string::npos) << app.output();

  // The script tests only that the file exists, so an empty one is enough.
  std::ofstream(release).flush();
  EXPECT_TRUE(app.wait_for("did not look like our backend -- not killing it")) << app.output();
  EXPECT_TRUE(app.wait_for("spawned backend, bootloader pid = ")) << app.output();
  ::kill(app.pid, SIGTERM);
  EXPECT_EQ(app.wait_exit(), 0);
}

TEST(App, PagePolicyAndBridge) {
  App app;
  ASSERT_TRUE(app.start(KORVI_FIXTURE_EXE));
  // The page's own inline script has its digest in the policy; a script injected at run time
  // has none and must be refused.
  ASSERT_TRUE(app.wait_for("probe: external script ran, page inline ran, injected blocked")) << app.output();
  EXPECT_TRUE(app.wait_for("probe: fetched hello")) << app.output();
  // Each answer is a pair: whether the command succeeded, then its value or error text. The last
  // name, update_checks, is one letter longer than the real update_check, so a near miss must be
  // refused too.
  const char* replies[] = {
      "probe: bad argument answered [false,\"invalid args `enabled` for command `set_keep_in_menu_bar`: invalid "
      "type: string, expected a boolean\"]",
      "probe: set_title answered [false,\"Command plugin:window|set_title not allowed by ACL\"]",
      "probe: take_deep_link answered [true,null]",
      "probe: unknown answered [false,\"Command update_checks not found\"]",
  };
  for (const char* r : replies) EXPECT_TRUE(app.wait_for(r)) << r << "\n" << app.output();
  // No notification service on this bus: notifications are refused, not faked.
  EXPECT_TRUE(app.wait_for("probe: permission answered [true,\"denied\"]")) << app.output();
  // The command handler is reachable only through the relay in the app's own top frame.
  EXPECT_TRUE(app.wait_for("probe: in shell true"));
  EXPECT_TRUE(app.wait_for("probe: page sees handler false"));
  EXPECT_TRUE(app.wait_for("probe: frame sees handler false/false")) << app.output();
  ::kill(app.pid, SIGTERM);
  EXPECT_EQ(app.wait_exit(), 0);
}

TEST(App, EndsWhenTheBackendIsMissing) {
  App app;
  // A copy of the application directory without its backend.
  const fs::path bundle = app.home / "Broken.app";
  fs::create_directories(bundle / "Contents/MacOS");
  fs::create_directories(bundle / "Contents/Resources");
  fs::copy_file(KORVI_FIXTURE_EXE, bundle / "Contents/MacOS/korvi-desktop");
  ASSERT_TRUE(app.start((bundle / "Contents/MacOS/korvi-desktop").string()));
  auto code = app.wait_exit(30s);
  // No value would mean that the program was still running after 30 seconds, which must fail
  // before the code is read.
  ASSERT_TRUE(code);
  EXPECT_NE(*code, 0);
  EXPECT_NE(app.output().find("failed to spawn korvi-api backend: "), std::string::npos) << app.output();
  EXPECT_TRUE(fs::is_directory(app.data_dir()));
}

namespace {

// The tray's menu on the session bus: click an item by its label.
bool click_tray_item(pid_t app, const std::string& label) {
  // The bus name carries the process id, so pid 4242 is looked up as
  // org.kde.StatusNotifierItem-4242-1 and no other program's tray is clicked.
  const std::string dest = "org.kde.StatusNotifierItem-" + std::to_string(app) + "-1";
  // Asks for the tree below item 0, to full depth (-1) and with every property (an empty list).
  // The double dash keeps gdbus from reading -1 as an option.
  std::string layout = capture("gdbus call --session --dest " + dest +
                               " --object-path /MenuBar --method com.canonical.dbusmenu.GetLayout -- 0 -1 '[]' 2>&1");
  std::smatch m;
  // Captures the item's number, which the click needs, from text such as (3, {'label': <'Quit
  // Korvi Control'>}. The [^}]* cannot leave one item's properties, so a label is not paired with
  // another item's number. The label goes into the pattern as it is and must hold no regex
  // characters.
  if (!std::regex_search(layout, m, std::regex("\\((\\d+), \\{[^}]*'label': <'" + label + "'>"))) {
    ADD_FAILURE() << "no tray item " << label << " in " << layout;
    return false;
  }
  std::string r = capture("gdbus call --session --dest " + dest + " --object-path /MenuBar --method " +
                          "com.canonical.dbusmenu.Event " + m[1].str() + " clicked '<0>' 0 2>&1");
  // Only the text shows a failure, since capture drops the exit status. True means the click was
  // delivered, not that its effect has happened, so callers poll or wait afterwards.
  return r.find("Error") == std::string::npos;
}

bool window_viewable(const std::string& title) {
  // False for a hidden window and also for one that does not exist, because xwininfo's error text
  // lacks the map state as well.
  return capture("xwininfo -name '" + title + "' 2>&1").find("Map State: IsViewable") != std::string::npos;
}

size_t count(const std::string& hay, const std::string& needle) {
  size_t n = 0;
  for (size_t p = hay.find(needle); p != std::string::npos; p = hay.find(needle, p + 1)) ++n;
  return n;
}

}  // namespace

TEST(App, ClosingHidesToTheTrayWhenKeptInTheMenuBarAndTheTrayBringsItBack) {
  App app;
  ASSERT_TRUE(app.start(KORVI_FIXTURE_EXE));
  // The close below must come after this answer: until the setting is in force, closing the window
  // quits.
  ASSERT_TRUE(app.wait_for("probe: keep in menu bar answered [true,null]")) << app.output();
  ASSERT_TRUE(app.wait_for("listening"));
  ASSERT_TRUE(window_viewable("Korvi Control"));

  ASSERT_EQ(std::system((std::string(KORVI_X11_CLOSE) + " 'Korvi Control'").c_str()), 0);
  // The helper's return does not mean that the shell has handled the close, so the window's state
  // is polled.
  EXPECT_TRUE(poll_until([] { return !window_viewable("Korvi Control"); }));
  EXPECT_FALSE(app.wait_exit(1s)) << "hiding must not end the application";

  ASSERT_TRUE(click_tray_item(app.pid, "Open Korvi Control"));
  EXPECT_TRUE(poll_until([] { return window_viewable("Korvi Control"); }));

  // Quit from the tray: one usage flush, the backend killed, the pid-file kill run in both passes.
  auto backend = app.backend_pid();
  // The pid is fetched before Quit, while the backend still runs, so that its end can be checked
  // afterwards.
  ASSERT_TRUE(backend);
  ASSERT_TRUE(click_tray_item(app.pid, "Quit Korvi Control"));
  EXPECT_EQ(app.wait_exit(), 0);
  EXPECT_TRUE(gone_within(*backend, 5s));
  // Taken once after the exit, so both counts see the same, complete log.
  const std::string out = app.output();
  EXPECT_EQ(count(out, "POST /v1/usage/flush"), 1u) << out;
  EXPECT_EQ(count(out, "pidfile says backend pid"), 2u) << out;
}

TEST(App, ClosingTheWindowQuitsByDefault) {
  App app;
  // The real program is used here because the fixture's page turns on keeping in the menu bar, and
  // closing would then only hide the window.
  ASSERT_TRUE(app.start(KORVI_APP_EXE));
  ASSERT_TRUE(app.wait_for("listening")) << app.output();
  ASSERT_TRUE(app.wait_for("korvi: install_location answered")) << app.output();
  auto backend = app.backend_pid();
  ASSERT_EQ(std::system((std::string(KORVI_X11_CLOSE) + " 'Korvi Control'").c_str()), 0);
  EXPECT_EQ(app.wait_exit(), 0);
  EXPECT_TRUE(backend && gone_within(*backend, 5s));
}

TEST(App, LinksReachTheRunningInstance) {
  App app;
  ASSERT_TRUE(app.start(KORVI_FIXTURE_EXE));
  // The page has asked for a link and got null, so the next link has to reach it through an event
  // and not as one left from the start.
  ASSERT_TRUE(app.wait_for("probe: take_deep_link answered [true,null]")) << app.output();
  auto open_link = [&](const std::string& link) {
    // A second launch hands its link to the running instance and ends.
    std::string cmd = "HOME=" + app.home.string() + " XDG_DATA_HOME=" + (app.home / "data").string() + " '" +
                      KORVI_FIXTURE_EXE + "' '" + link + "' >/dev/null 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << link;
  };
  open_link("korvi://import?token=abcdefgh");
  EXPECT_TRUE(app.wait_for("probe: event [\"korvi-deep-link\",\"korvi://import?token=abcdefgh\"]")) << app.output();
  // The event does not use the link up: it stays stored until the page takes it.
  EXPECT_TRUE(app.wait_for("probe: take after event answered [true,\"korvi://import?token=abcdefgh\"]"))
      << app.output();
  // The settings link should cause no event, which cannot be waited for. The link sent after it
  // can, and once that one has arrived the absence of the first is meaningful.
  open_link("korvi://settings");
  open_link("korvi://signed-in?ok=1");
  EXPECT_TRUE(app.wait_for("probe: event [\"korvi-signed-in\",true]")) << app.output();
  EXPECT_EQ(app.output().find("korvi://settings"), std::string::npos);
  ::kill(app.pid, SIGTERM);
  EXPECT_EQ(app.wait_exit(), 0);
}

TEST(App, ASecondStartLeavesTheRunningBackendAlone) {
  App app;
  ASSERT_TRUE(app.start(KORVI_FIXTURE_EXE));
  ASSERT_TRUE(app.wait_for("listening")) << app.output();
  ASSERT_TRUE(app.wait_for("probe: take_deep_link answered [true,null]")) << app.output();
  auto backend = app.backend_pid();
  ASSERT_TRUE(backend);
  const fs::path second_log = app.home / "second.log";
  // The second start hands over to the running instance and ends; whatever it was given, the
  // exit steps are the running instance's alone.
  for (const char* link : {"", "korvi://import?token=abcdefgh", "korvi://signed-in"}) {
    // The empty case adds no argument at all, not an empty quoted one. Each round overwrites the
    // log, so the checks below see only the latest start.
    std::string cmd = "HOME='" + app.home.string() + "' XDG_DATA_HOME='" + (app.home / "data").string() + "' '" +
                      KORVI_FIXTURE_EXE + "'" + (*link ? std::string(" '") + link + "'" : "") + " >'" +
                      second_log.string() + "' 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << link;
    const std::string second = read_text(second_log);
    EXPECT_EQ(second.find("pidfile"), std::string::npos) << link << "\n" << second;
    // The reverse of gone_within: the backend must still have a stat entry and must not be a
    // zombie.
    const std::string stat = read_text("/proc/" + std::to_string(*backend) + "/stat");
    EXPECT_TRUE(!stat.empty() && stat.find(") Z") == std::string::npos) << link << "\n" << second;
    // Being alive is not enough; the backend must also still answer requests.
    EXPECT_EQ(capture("curl -s -o /dev/null -w '%{http_code}' http://127.0.0.1:8000/health"), "200") << link;
    EXPECT_EQ(app.output().find("[korvi-api] exited"), std::string::npos) << link << "\n" << app.output();
  }
  ::kill(app.pid, SIGTERM);
  EXPECT_EQ(app.wait_exit(), 0);
  EXPECT_TRUE(gone_within(*backend, 5s));
}

TEST(App, WithoutADisplaySaysItCouldNotBeBuilt) {
  App app;
  // The status is echoed into the output because capture does not return it. The semicolon makes
  // echo run after a failure too.
  const std::string cmd = "env -u DISPLAY -u WAYLAND_DISPLAY HOME='" + app.home.string() + "' '" + KORVI_FIXTURE_EXE +
                          "' 2>&1; echo \"status $?\"";
  const std::string out = capture(cmd);
  EXPECT_NE(out.find("error while building Korvi desktop application: "), std::string::npos) << out;
  EXPECT_EQ(out.find("Gtk-WARNING"), std::string::npos) << out;
  EXPECT_EQ(out.find("status 0"), std::string::npos) << out;
  // A start that fails for want of a display must not get as far as leaving a backend's pid
  // behind.
  EXPECT_FALSE(fs::exists(app.data_dir() / "korvi-api.pid"));
}

TEST(App, TheWindowCarriesTheAppIconAndTheDesktopKnowsTheApp) {
  App app;
  ASSERT_TRUE(app.start(KORVI_APP_EXE));
  ASSERT_TRUE(app.wait_for("listening")) << app.output();
  ASSERT_TRUE(poll_until([] { return window_viewable("Korvi Control"); }));
  // The window offers its icon itself, in several sizes including a small one for the title bar.
  const std::string icon = capture("xprop -name 'Korvi Control' _NET_WM_ICON 2>&1 | grep -o 'Icon ([0-9]* x [0-9]*)'");
  EXPECT_NE(icon.find("Icon (32 x 32)"), std::string::npos) << icon;
  // The user's desktop entry starts this copy, shows the same icon and takes korvi:// links.
  const std::string entry = read_text(app.home / "data/applications/com.korvi.controlplane.desktop");
  // The quotes let the path contain spaces, and %u is where the desktop puts the clicked link.
  EXPECT_NE(entry.find(std::string("Exec=\"") + KORVI_APP_EXE + "\" %u\n"), std::string::npos) << entry;
  EXPECT_NE(entry.find("MimeType=x-scheme-handler/korvi;\n"), std::string::npos) << entry;
  std::smatch m;
  // The leading newline ties the match to the start of a line, and the slash demands an absolute
  // path. The match points into `entry`, which therefore has to outlive it.
  ASSERT_TRUE(std::regex_search(entry, m, std::regex("\nIcon=(/[^\n]+)\n"))) << entry;
  EXPECT_TRUE(fs::is_regular_file(m[1].str())) << m[1];
  ::kill(app.pid, SIGTERM);
  EXPECT_EQ(app.wait_exit(), 0);
}

TEST(App, NotificationsGoToTheDesktopServiceAsPlainText) {
  App app;
  const fs::path record = app.home / "notifications.txt";
  // exec replaces the shell, so the service itself is the process that pclose later waits for.
  FILE* service =
      popen(("exec '" + std::string(KORVI_FAKE_NOTIFICATIONS) + "' '" + record.string() + "'").c_str(), "r");
  ASSERT_TRUE(service);
  char line[16] = {};
  // Blocks until the service reports in. An app started earlier could find no notification service
  // and answer "denied", as in the policy test.
  ASSERT_TRUE(fgets(line, sizeof line, service));  // "ready"
  ASSERT_TRUE(app.start(KORVI_FIXTURE_EXE));
  EXPECT_TRUE(app.wait_for("probe: permission answered [true,\"granted\"]")) << app.output();
  EXPECT_TRUE(app.wait_for("probe: notify answered [true,null]")) << app.output();
  // Markup characters arrive escaped, so <b>Mail</b> is shown as typed and not in bold. Comparing
  // the whole file also proves that just one notification was sent.
  EXPECT_EQ(read_text(record), "Hi &lt;there&gt;|&lt;b&gt;Mail&lt;/b&gt; &amp; more\n");
  ::kill(app.pid, SIGTERM);
  EXPECT_EQ(app.wait_exit(), 0);
  // The service must be ended first, since pclose waits for as long as it runs. The record's path
  // on its command line singles it out.
  capture("pkill -f '" + record.string() + "'");
  pclose(service);
}
