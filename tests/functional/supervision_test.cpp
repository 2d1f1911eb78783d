// The shell keeping its backend: started again after it dies or hangs, given up on when it keeps
// dying, ended with the app however the app ends, and its data kept private.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/app_output.hpp"
#include "support/fixture_app.hpp"
#include "support/main_loop.hpp"
#include "support/process.hpp"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using korvi::test::poll_until;
using korvi::test::read_text;
using App = korvi::test::FixtureApp;

namespace {

// Ended and reaped, or a zombie waiting for a parent that no longer reaps it.
bool gone(pid_t pid) {
  const std::string stat = read_text("/proc/" + std::to_string(pid) + "/stat");
  return stat.empty() || stat.find(") Z") != std::string::npos;
}

bool backend_answers() {
  return korvi::test::run({"curl", "-sf", "--noproxy", "*", "-m", "2", "http://127.0.0.1:8000/health"}) == 0;
}

size_t count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

mode_t mode_of(const fs::path& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// The started backend, once it answers.
pid_t start_with_backend(App& app) {
  if (!app.start(KORVI_FIXTURE_EXE) || !app.wait_for("listening", 60s)) return -1;
  auto backend = app.backend_pid();
  return backend && poll_until(backend_answers, 60s) ? *backend : -1;
}

// A new backend, not `old`, that answers.
bool replaced(const App& app, pid_t old) {
  return poll_until(
      [&] {
        auto pids = app.backend_pids();
        return pids.size() >= 2 && pids.back() != old && !gone(pids.back()) && backend_answers();
      },
      120s);
}

}  // namespace

TEST(Supervision, AKilledBackendIsStartedAgainAndAnswers) {
  App app;
  const pid_t first = start_with_backend(app);
  ASSERT_GT(first, 0) << app.output();

  ASSERT_EQ(::kill(first, SIGKILL), 0);
  ASSERT_TRUE(replaced(app, first)) << app.output();
  EXPECT_NE(app.output().find("backend stopped; starting it again in 1 s (try 1 of 5)"), std::string::npos)
      << app.output();

  // Quitting is no crash: the new backend goes with the shell and nothing starts again.
  const pid_t second = app.backend_pids().back();
  ::kill(app.pid, SIGTERM);
  EXPECT_EQ(app.wait_exit(), 0);
  EXPECT_TRUE(poll_until([&] { return gone(second); }, 30s));
  EXPECT_EQ(app.backend_pids().size(), 2u) << app.output();
}

TEST(Supervision, ABackendThatStopsAnsweringIsReplaced) {
  App app;
  const pid_t first = start_with_backend(app);
  ASSERT_GT(first, 0) << app.output();

  // Alive, holding its port, answering nothing.
  ASSERT_EQ(::kill(first, SIGSTOP), 0);
  ASSERT_TRUE(replaced(app, first)) << app.output();
  EXPECT_NE(app.output().find("backend stopped answering its health check"), std::string::npos) << app.output();
  EXPECT_TRUE(gone(first));
  ::kill(app.pid, SIGTERM);
  EXPECT_EQ(app.wait_exit(), 0);
}

TEST(Supervision, ABackendThatKeepsDyingIsGivenUpOnAfterAFewGrowingPauses) {
  App app;
  // A copy of the application directory whose backend dies at once, every time.
  const fs::path bundle = app.home / "Dying.app";
  const fs::path backend_dir = bundle / "Contents/Resources/binaries/korvi-api-bin";
  fs::create_directories(bundle / "Contents/MacOS");
  fs::create_directories(backend_dir);
  fs::copy_file(KORVI_FIXTURE_EXE, bundle / "Contents/MacOS/korvi-desktop");
  const fs::path starts = app.home / "starts";
  std::ofstream(backend_dir / "korvi-api") << "#!/bin/sh\necho start >> '" << starts.string() << "'\nexit 3\n";
  fs::permissions(backend_dir / "korvi-api", fs::perms::owner_all);

  ASSERT_TRUE(app.start((bundle / "Contents/MacOS/korvi-desktop").string()));
  ASSERT_TRUE(app.wait_for("not starting it again until asked to", 120s)) << app.output();

  // The first start and five more, each after a longer pause than the last but the final one.
  const std::string out = app.output();
  EXPECT_EQ(count(read_text(starts), "start"), 6u) << out;
  EXPECT_EQ(app.backend_pids().size(), 6u) << out;
  size_t at = 0;
  for (const char* pause : {"in 1 s (try 1 ", "in 2 s (try 2 ", "in 4 s (try 3 ", "in 8 s (try 4 ", "in 8 s (try 5 "}) {
    at = out.find(pause, at);
    EXPECT_NE(at, std::string::npos) << pause << "\n" << out;
  }
  // The app itself carries on and quits normally.
  EXPECT_EQ(::kill(app.pid, 0), 0);
  ::kill(app.pid, SIGTERM);
  EXPECT_EQ(app.wait_exit(), 0);
  EXPECT_EQ(count(read_text(starts), "start"), 6u);
}

TEST(Supervision, TheBackendEndsWhenTheAppIsKilled) {
  App app;
  const pid_t backend = start_with_backend(app);
  ASSERT_GT(backend, 0) << app.output();

  // No exit steps run for SIGKILL: the backend must notice on its own.
  ASSERT_EQ(::kill(app.pid, SIGKILL), 0);
  EXPECT_TRUE(app.wait_exit());
  EXPECT_TRUE(poll_until([&] { return gone(backend); }, 30s));
  EXPECT_TRUE(poll_until([] { return !backend_answers(); }, 30s));
}

TEST(Supervision, TheDataDirectoryIsTheUsersAlone) {
  App app;
  // What an earlier version left: a readable directory, a readable session store, and a link to
  // a file outside that is not ours to change.
  const fs::path data = app.data_dir();
  fs::create_directories(data / "webview/localstorage");
  std::ofstream(data / "webview/localstorage/app.localstorage") << "token";
  std::ofstream(app.home / "outside.txt") << "not ours";
  fs::create_symlink(app.home / "outside.txt", data / "outside-link");
  for (const fs::path& p : {data, data / "webview", data / "webview/localstorage"}) ::chmod(p.c_str(), 0755);
  ::chmod((data / "webview/localstorage/app.localstorage").c_str(), 0644);
  ::chmod((app.home / "outside.txt").c_str(), 0644);

  const pid_t backend = start_with_backend(app);
  ASSERT_GT(backend, 0) << app.output();

  // The backend creates its files private, whatever the shell's own mask.
  EXPECT_NE(read_text("/proc/" + std::to_string(backend) + "/status").find("Umask:\t0077"), std::string::npos);
  const fs::path db = data / "korvi-api.sqlite3";
  EXPECT_TRUE(poll_until([&] { return mode_of(db) == 0600; }, 30s)) << std::oct << mode_of(db);
  if (fs::exists(data / "korvi-api.sqlite3-wal")) EXPECT_EQ(mode_of(data / "korvi-api.sqlite3-wal"), 0600u);

  // What was there before is mended once at start.
  struct Want {
    fs::path path;
    mode_t mode;
  } wants[] = {
      {data, 0700},
      {data / "webview", 0700},
      {data / "webview/localstorage", 0700},
      {data / "webview/localstorage/app.localstorage", 0600},
  };
  for (const auto& w : wants)
    EXPECT_TRUE(poll_until([&] { return mode_of(w.path) == w.mode; }, 30s))
        << w.path << " " << std::oct << mode_of(w.path);
  EXPECT_EQ(mode_of(app.home / "outside.txt"), 0644u);

  ::kill(app.pid, SIGTERM);
  EXPECT_EQ(app.wait_exit(), 0);
}
