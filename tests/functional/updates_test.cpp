// Self-update through the real window: a copy of the update test build in a temporary
// application directory asks the loopback update server, stages the signed package and installs
// it now (restarting into it) or at exit. The new version is the fixture build of the shell,
// recognisable by its page's "probe:" lines.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <optional>
#include <regex>
#include <thread>

#include "support/main_loop.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"
#include "update_fixtures.hpp"
#include "update_server.hpp"

namespace fs = std::filesystem;
namespace kt = korvi::testing;
namespace test = korvi::test;
using namespace std::chrono_literals;

namespace {

const std::string kExe = "Contents/MacOS/korvi-desktop";
const std::string kBackend = "Contents/Resources/binaries/korvi-api-bin/korvi-api";
const std::string kMarker = "Contents/Resources/new-version";
const std::string kNewVersionPage = "probe: external script ran";

bool gone(pid_t pid) {
  const std::string stat = kt::read_file("/proc/" + std::to_string(pid) + "/stat");
  return stat.empty() || stat.find(") Z") != std::string::npos;
}

// Processes whose executable is `exe`.
std::vector<pid_t> running(const fs::path& exe) {
  std::vector<pid_t> out;
  for (auto& e : fs::directory_iterator("/proc")) {
    const std::string name = e.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code ec;
    if (fs::read_symlink(e.path() / "exe", ec) == exe) out.push_back(pid_t(std::stol(name)));
  }
  return out;
}

// A user's home holding an installed copy of the update test build, with its log.
struct Install {
  test::TempDir home;
  fs::path log = home.path / "out.log";
  pid_t pid = -1;

  Install() {
    fs::create_directories(bundle() / "Contents/MacOS");
    fs::copy_file(KORVI_UPD_EXE, bundle() / kExe);
    fs::create_directories((bundle() / kBackend).parent_path());
    fs::copy_file(KORVI_BACKEND_EXE, bundle() / kBackend);
    fs::create_directories(home.path / "data/com.korvi.controlplane");
  }
  ~Install() {
    if (pid > 0) ::kill(pid, SIGKILL);
    for (pid_t p : running(bundle() / kExe)) ::kill(p, SIGKILL);
    for (pid_t p : backends()) ::kill(p, SIGKILL);
    if (pid > 0) waitpid(pid, nullptr, 0);
    // Nothing may still write into the home while it is removed.
    for (pid_t p : backends()) test::poll_until([p] { return gone(p); }, 10s);
    test::poll_until([&] { return running(bundle() / kExe).empty(); }, 10s);
  }
  fs::path bundle() const { return home.path / "Korvi Control.app"; }
  std::string output() const { return kt::read_file(log); }
  bool wait_for(const std::string& text, std::chrono::seconds limit = 40s) const {
    return test::poll_until([&] { return output().find(text) != std::string::npos; }, limit);
  }

  void start() {
    pid = test::spawn({(bundle() / kExe).string()}, test::private_home_env(home.path), log);
    ASSERT_GT(pid, 0);
  }

  std::optional<int> wait_exit(std::chrono::seconds limit = 30s) {
    int st = 0;
    if (!test::poll_until([&] { return waitpid(pid, &st, WNOHANG) == pid; }, limit)) return std::nullopt;
    pid = -1;
    return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  }

  std::vector<pid_t> backends() const {
    std::vector<pid_t> out;
    static const std::regex re("spawned backend, bootloader pid = (\\d+)");
    const std::string text = output();
    for (std::sregex_iterator it(text.begin(), text.end(), re), end; it != end; ++it)
      out.push_back(pid_t(std::stol((*it)[1])));
    return out;
  }
};

// The new version's package (the fixture shell with the same backend and a marker file) and
// its signatures, made for each test.
struct NewVersion {
  test::TempDir dir;
  std::string package, signature, bad_signature;
  NewVersion() {
    const fs::path app = dir.path / "app";
    fs::create_directories(app / "Contents/MacOS");
    fs::copy_file(KORVI_NEW_VERSION_EXE, app / kExe);
    fs::create_directories((app / kBackend).parent_path());
    fs::copy_file(KORVI_BACKEND_EXE, app / kBackend);
    kt::write_file(app / kMarker, "0.3.1237\n");
    package = kt::tar_gz_of(app);
    signature = kt::sign(dir.path / "app.tar.gz", KORVI_UPD_SECKEY, "korvi 0.3.1237");
    kt::write_file(dir.path / "other.tar.gz", package.substr(0, package.size() - 1));
    bad_signature = kt::sign(dir.path / "other.tar.gz", KORVI_UPD_SECKEY, "korvi 0.3.1237");
  }
};

// The endpoint offers 0.3.1237 with `notes`; the package is served with `signature`.
std::unique_ptr<kt::UpdateServer> serve(const NewVersion& nv, const std::string& notes, const std::string& signature) {
  auto server = std::make_unique<kt::UpdateServer>(KORVI_UPD_PORT, [=, &nv](const std::string& target) {
    if (target == "/package.tar.gz") return kt::Reply{200, "application/gzip", nv.package};
    return kt::Reply{200, "application/json",
                     R"({"version":"0.3.1237","notes":")" + notes + R"(","url":"http://127.0.0.1:)" +
                         std::to_string(KORVI_UPD_PORT) + R"(/package.tar.gz","signature":")" + kt::base64(signature) +
                         R"("})"};
  });
  return server;
}

std::string ready_line(const char* which, const std::string& notes) {
  return std::string("update-probe: ") + which + R"( check {"ok":true,"value":{"state":"ready","version":"0.3.1237",)" +
         R"("notes":")" + notes + R"(","required":false}})";
}

}  // namespace

TEST(Updates, InstallNowRestartsIntoTheNewVersionAndTheOldBackendGoes) {
  NewVersion nv;
  auto server = serve(nv, "install now", nv.signature);
  Install in;
  in.start();
  ASSERT_TRUE(in.wait_for(ready_line("first", "install now"))) << in.output();
  ASSERT_TRUE(in.wait_for(ready_line("second", "install now"))) << in.output();
  // The second check answered from the staged update: one question, one download.
  EXPECT_EQ(server->requests(),
            (std::vector<std::string>{"/v1/app/update/linux/x86_64/0.3.1236?edition=customer", "/package.tar.gz"}));
  ASSERT_TRUE(in.wait_for("spawned backend, bootloader pid"));
  const pid_t old_backend = in.backends().front();

  // The old shell ends at once (no exit steps); the new one starts from the same place.
  EXPECT_EQ(in.wait_exit(), 0) << in.output();
  ASSERT_TRUE(in.wait_for(kNewVersionPage)) << in.output();
  EXPECT_EQ(kt::read_file(in.bundle() / kMarker), "0.3.1237\n");
  EXPECT_EQ(kt::read_file(in.bundle() / kExe), kt::read_file(KORVI_NEW_VERSION_EXE));
  EXPECT_FALSE(fs::exists(in.home.path / ".Korvi Control.app.update"));
  auto now_running = running(in.bundle() / kExe);
  ASSERT_EQ(now_running.size(), 1u) << in.output();
  // The old backend ends with the old shell; the new shell's pid-file check finds it gone, or
  // (when it looks first) kills it.
  EXPECT_TRUE(test::poll_until([&] { return gone(old_backend); }, 20s)) << in.output();
  EXPECT_TRUE(in.wait_for("pidfile says backend pid = " + std::to_string(old_backend))) << in.output();

  ::kill(now_running[0], SIGTERM);
  EXPECT_TRUE(test::poll_until([&] { return gone(now_running[0]); }, 20s));
}

TEST(Updates, InstallAtExitMakesTheNextStartRunTheNewVersion) {
  NewVersion nv;
  auto server = serve(nv, "at exit", nv.signature);
  Install in;
  in.start();
  ASSERT_TRUE(in.wait_for(ready_line("second", "at exit"))) << in.output();
  EXPECT_EQ(server->requests().size(), 2u);
  EXPECT_FALSE(fs::exists(in.bundle() / kMarker)) << "nothing is installed before the exit";

  ::kill(in.pid, SIGTERM);
  EXPECT_EQ(in.wait_exit(), 0) << in.output();
  EXPECT_EQ(kt::read_file(in.bundle() / kMarker), "0.3.1237\n");
  EXPECT_FALSE(fs::exists(in.home.path / ".Korvi Control.app.update"));
  EXPECT_EQ(in.output().find(kNewVersionPage), std::string::npos);

  in.start();
  EXPECT_TRUE(in.wait_for(kNewVersionPage)) << in.output();
  ::kill(in.pid, SIGTERM);
  EXPECT_EQ(in.wait_exit(), 0);
}

TEST(Updates, ARefusedPackageIsNeverStagedNorInstalled) {
  NewVersion nv;
  auto server = serve(nv, "at exit", nv.bad_signature);
  Install in;
  const std::string exe_before = kt::read_file(in.bundle() / kExe);
  in.start();
  EXPECT_TRUE(in.wait_for(R"(update-probe: first check {"ok":false,"error":null})")) << in.output();
  EXPECT_TRUE(in.wait_for(R"(update-probe: second check {"ok":false,"error":null})")) << in.output();
  EXPECT_TRUE(in.wait_for(R"(update-probe: install now {"ok":false,"error":null})")) << in.output();
  EXPECT_EQ(server->requests().size(), 4u) << "each check downloads again";

  ::kill(in.pid, SIGTERM);
  EXPECT_EQ(in.wait_exit(), 0) << in.output();
  EXPECT_EQ(kt::read_file(in.bundle() / kExe), exe_before);
  EXPECT_FALSE(fs::exists(in.bundle() / kMarker));
  EXPECT_FALSE(fs::exists(in.home.path / ".Korvi Control.app.update"));
}
