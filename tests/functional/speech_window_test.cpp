// The page's speech-recognition object in the real window, with a private sound server whose
// microphone hears whatever is played into its speaker: a sentence spoken by espeak-ng goes
// through the page's capture to the on-device recogniser and back as a transcript.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <optional>

#include "support/app_output.hpp"
#include "support/fixture_app.hpp"
#include "support/main_loop.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"

namespace fs = std::filesystem;

namespace {

using korvi::test::end_process;
using korvi::test::run;
using korvi::test::spawn;

// A sound server of the test's own: a null speaker, and a microphone that is the speaker's
// monitor, so what is played into the speaker is what the microphone hears.
struct SoundServer {
  korvi::test::TempDir dir{"korvi-speech"};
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
    if (!korvi::test::poll_until(
            [&] {
              return waitpid(pid, nullptr, WNOHANG) != 0 || run({"pactl", "info"}, env) == 0;
            },
            std::chrono::seconds(60)) ||
        run({"pactl", "set-default-source", "korvi_mic"}, env) != 0) {
      end_process(pid);
      pid = -1;
    }
  }
  ~SoundServer() { end_process(pid); }
  std::string log() const { return korvi::test::read_text(dir.path / "pulseaudio.log"); }

  // True once some program records from the microphone: the page's capture is connected and
  // what is played from now on reaches it.
  bool recording() const {
    return run({"sh", "-c", "pactl list short source-outputs | grep -q ."}, env) == 0;
  }
};

// The fixture build of the shell in a home of its own, hearing through the test's sound server.
bool start_fixture(korvi::test::FixtureApp& app, const SoundServer& sound, std::vector<std::string> env) {
  env.insert(env.end(), sound.env.begin(), sound.env.end());
  return app.start(KORVI_SPEECH_FIXTURE_EXE, env);
}

}  // namespace

TEST(SpeechWindow, OneSpokenTurnThroughTheOnDeviceRecogniser) {
  SoundServer sound;
  if (sound.pid <= 0) GTEST_SKIP() << "pulseaudio could not start here:\n" << sound.log();
  const std::string wav = (sound.dir.path / "turn.wav").string();
  // A pause before and after the words, as a speaker leaves one; the one before also covers the
  // moment a loaded machine takes between the capture connecting and its first samples arriving.
  ASSERT_EQ(run({"espeak-ng", "-v", "en-us", "-s", "170", "-m", "-w", wav,
                 R"(<speak><break time="1500ms"/>what is the weather today<break time="800ms"/></speak>)"},
                {}),
            0);

  korvi::test::FixtureApp app("korvi-speech");
  ASSERT_TRUE(start_fixture(app, sound, {}));
  EXPECT_EQ(app.line("speech: constructors "), "function true") << app.output();
  EXPECT_EQ(app.line("speech: audio "), "running") << app.output();
  EXPECT_EQ(app.line("speech: frame sees recognition "), "undefined") << app.output();
  ASSERT_TRUE(app.line("speech: listening")) << app.output();
  ASSERT_TRUE(korvi::test::poll_until([&] { return sound.recording(); }, std::chrono::seconds(20)))
      << "the page never recorded from the microphone\n" << app.output();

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
  korvi::test::FixtureApp app("korvi-speech");
  ASSERT_TRUE(start_fixture(app, sound, {"KORVI_DENY_MICROPHONE=1"}));
  EXPECT_EQ(app.line("speech: error "), "not-allowed") << app.output();
  EXPECT_EQ(app.line("speech: end after "), "no interim results") << app.output();
  EXPECT_EQ(app.output().find("speech: listening"), std::string::npos) << app.output();
}
