// The page's speech-recognition object in the real window, with a private sound server whose
// microphone hears whatever is played into its speaker: a sentence spoken by espeak-ng goes
// through the page's capture to the on-device recogniser and back as a transcript.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <thread>

#include "app_output.hpp"

extern char** environ;

namespace fs = std::filesystem;

namespace {

struct TempDir {
  fs::path path;
  TempDir() {
    char tmpl[] = "/tmp/korvi-speech-XXXXXX";
    path = mkdtemp(tmpl);
  }
  ~TempDir() { fs::remove_all(path); }
};

// A generous bound so a fault fails the test instead of hanging it.
bool wait_for(const std::function<bool()>& done) {
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

// Runs a program with extra environment; its output goes to `log` (or is dropped).
pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& env_extra, const fs::path& log) {
  std::vector<std::string> env_text;
  for (char** e = environ; *e; ++e) env_text.emplace_back(*e);
  for (const auto& e : env_extra) {
    const std::string key = e.substr(0, e.find('=') + 1);
    std::erase_if(env_text, [&](const std::string& have) { return have.rfind(key, 0) == 0; });
    env_text.push_back(e);
  }
  std::vector<char*> argv, envp;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  const std::string out = log.empty() ? "/dev/null" : log.string();
  posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  posix_spawn_file_actions_adddup2(&fa, 1, 2);
  pid_t pid = -1;
  if (posix_spawnp(&pid, args[0].c_str(), &fa, nullptr, argv.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&fa);
  return pid;
}

int run(const std::vector<std::string>& args, const std::vector<std::string>& env_extra) {
  pid_t pid = spawn(args, env_extra, {});
  int status = 0;
  if (pid <= 0 || waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void end_process(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  for (int i = 0; i < 200 && waitpid(pid, nullptr, WNOHANG) == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  if (waitpid(pid, nullptr, WNOHANG) == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
}

// A sound server of the test's own: a null speaker, and a microphone that is the speaker's
// monitor, so what is played into the speaker is what the microphone hears.
struct SoundServer {
  TempDir dir;
  pid_t pid = -1;
  std::string server = "unix:" + (dir.path / "native").string();
  std::vector<std::string> env = {"PULSE_SERVER=" + server, "XDG_RUNTIME_DIR=" + dir.path.string(),
                                  "PULSE_RUNTIME_PATH=" + (dir.path / "pulse").string(),
                                  "PULSE_STATE_PATH=" + (dir.path / "state").string(),
                                  "PULSE_COOKIE=" + (dir.path / "cookie").string()};

  SoundServer() {
    pid = spawn({"pulseaudio", "--daemonize=no", "--exit-idle-time=-1", "-n", "--disallow-exit", "--use-pid-file=no",
                 "--log-target=stderr",
                 "--load=module-native-protocol-unix auth-anonymous=1 socket=" + (dir.path / "native").string(),
                 "--load=module-null-sink sink_name=korvi_speaker",
                 "--load=module-remap-source master=korvi_speaker.monitor source_name=korvi_mic"},
                env, dir.path / "pulseaudio.log");
    if (pid <= 0) return;
    if (!wait_for([&] { return waitpid(pid, nullptr, WNOHANG) != 0 || run({"pactl", "info"}, env) == 0; }) ||
        run({"pactl", "set-default-source", "korvi_mic"}, env) != 0) {
      end_process(pid);
      pid = -1;
    }
  }
  ~SoundServer() { end_process(pid); }
  std::string log() const { return korvi::test::read_text(dir.path / "pulseaudio.log"); }
};

// The fixture build of the shell, with its own data directories and the test's sound server.
struct FixtureApp {
  TempDir home;
  pid_t pid = -1;
  fs::path out = home.path / "out.log";

  FixtureApp(const SoundServer& sound, std::vector<std::string> env) {
    for (const char* var : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
      env.push_back(std::string(var) + "=" + (home.path / var).string());
    env.push_back("KORVI_WEBVIEW_CONSOLE=1");
    env.insert(env.end(), sound.env.begin(), sound.env.end());
    pid = spawn({KORVI_SPEECH_FIXTURE_EXE}, env, out);
  }
  // The shell takes its backend with it when it exits cleanly; one killed for hanging cannot, and
  // its backend would keep the port from the tests after it.
  ~FixtureApp() {
    end_process(pid);
    auto spawned = korvi::test::line_after(output(), "spawned backend, bootloader pid = ");
    const pid_t backend = spawned ? pid_t(std::atoi(spawned->c_str())) : 0;
    if (backend > 0 && korvi::test::read_text("/proc/" + std::to_string(backend) + "/cmdline").find("korvi-api") !=
                           std::string::npos)
      kill(backend, SIGKILL);
  }
  std::string output() const { return korvi::test::read_text(out); }
  // The rest of the first line after `prefix`, once the page has printed it.
  std::optional<std::string> line(const std::string& prefix) const {
    std::optional<std::string> found;
    wait_for([&] { return (found = korvi::test::line_after(output(), prefix)).has_value(); });
    return found;
  }
};

}  // namespace

TEST(SpeechWindow, OneSpokenTurnThroughTheOnDeviceRecogniser) {
  SoundServer sound;
  if (sound.pid <= 0) GTEST_SKIP() << "pulseaudio could not start here:\n" << sound.log();
  const std::string wav = (sound.dir.path / "turn.wav").string();
  // A pause before and after the words, as a speaker leaves one.
  ASSERT_EQ(run({"espeak-ng", "-v", "en-us", "-s", "170", "-m", "-w", wav,
                 R"(<speak><break time="800ms"/>what is the weather today<break time="800ms"/></speak>)"},
                {}),
            0);

  FixtureApp app(sound, {});
  ASSERT_GT(app.pid, 0);
  EXPECT_EQ(app.line("speech: constructors "), "function true") << app.output();
  EXPECT_EQ(app.line("speech: audio "), "running") << app.output();
  EXPECT_EQ(app.line("speech: frame sees recognition "), "undefined") << app.output();
  ASSERT_TRUE(app.line("speech: listening")) << app.output();

  ASSERT_EQ(run({"paplay", "-d", "korvi_speaker", wav}, sound.env), 0);
  auto heard = app.line("speech: final ");
  ASSERT_TRUE(heard) << app.output();
  // The recogniser may hear "whether" for "weather"; either way it heard the sentence.
  EXPECT_TRUE(heard->find("what") != std::string::npos || heard->find("ther") != std::string::npos) << *heard;
  EXPECT_EQ(app.line("speech: end after "), "interim results") << app.output();
  EXPECT_EQ(app.output().find("speech: error"), std::string::npos) << app.output();
}

TEST(SpeechWindow, ARefusedMicrophoneReachesThePageAsNotAllowed) {
  SoundServer sound;
  if (sound.pid <= 0) GTEST_SKIP() << "pulseaudio could not start here:\n" << sound.log();
  FixtureApp app(sound, {"KORVI_DENY_MICROPHONE=1"});
  ASSERT_GT(app.pid, 0);
  EXPECT_EQ(app.line("speech: error "), "not-allowed") << app.output();
  EXPECT_EQ(app.line("speech: end after "), "no interim results") << app.output();
  EXPECT_EQ(app.output().find("speech: listening"), std::string::npos) << app.output();
}
