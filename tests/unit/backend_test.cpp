/*
 * Checks how the shell finds its backend, recognises and kills a stale one, and relays a child's
 * output. Path, parsing, matching and formatting rules run as tables of inputs and expected
 * results, with no process involved. The kill and spawn tests use real processes in a temporary
 * directory, so they depend on timing, on reaping and on files being closed before another process
 * uses them.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "../framework/app.hpp"
#include "backend.hpp"
#include "support/temp_dir.hpp"

using namespace korvi;
namespace fs = std::filesystem;

// A program in Contents/MacOS maps to the neighbouring Contents/Resources, and one elsewhere to
// its own directory. An empty or bare name has no directory to start from, so an error is
// expected.
TEST(BackendPath, SitsInTheBundleResourcesOrBesideTheProgram) {
  struct {
    std::string exe;
    std::string backend;  // empty: the path can't be resolved
  } cases[] = {
      {"/opt/Korvi Control.app/Contents/MacOS/korvi-desktop",
       "/opt/Korvi Control.app/Contents/Resources/binaries/korvi-api-bin/korvi-api"},
      {"/usr/lib/korvi/korvi-desktop", "/usr/lib/korvi/binaries/korvi-api-bin/korvi-api"},
      {"", ""},
      {"korvi-desktop", ""},
  };
  for (const auto& c : cases) {
    auto dir = korvi::fw::resource_dir_of(c.exe);
    if (c.backend.empty()) {
      EXPECT_FALSE(dir) << c.exe;
      continue;
    }
    ASSERT_TRUE(dir) << c.exe << ": " << dir.err();
    EXPECT_EQ(korvi::backend_executable(*dir).string(), c.backend);
  }
}

// Whitespace is trimmed only at the ends: " \n" counts as empty, while the inner space of "12 34"
// is an invalid digit. 4294967295 is the largest 32-bit value, and one more must be refused, not
// wrapped.
TEST(PidFile, ParsesTrimmedDecimalU32) {
  struct Case {
    std::string in;
    std::optional<std::uint32_t> pid;
    std::string reason;
  } cases[] = {
      {" 1234\n", 1234u, ""},
      {"+42", 42u, ""},
      {"4294967295", 4294967295u, ""},
      {"abc", std::nullopt, "invalid digit found in string"},
      {"", std::nullopt, "cannot parse integer from empty string"},
      {" \n", std::nullopt, "cannot parse integer from empty string"},
      {"4294967296", std::nullopt, "number too large to fit in target type"},
      {"-1", std::nullopt, "invalid digit found in string"},
      {"12 34", std::nullopt, "invalid digit found in string"},
  };
  for (const auto& c : cases) {
    PidParse p = parse_pid(c.in);
    EXPECT_EQ(p.pid, c.pid) << korvi::quoted(c.in);
    EXPECT_EQ(p.reason, c.reason) << korvi::quoted(c.in);
  }
  EXPECT_EQ(korvi::quoted("abc\n\"x\"\\"), "\"abc\\n\\\"x\\\"\\\\\"");
}

// The name must belong to the program itself: vim with korvi-api.log as its argument doesn't
// match. Linux adds " (deleted)" to the exe link once the file is gone, and that still matches.
// Ids 0 and 1 are refused whatever their names, since kill on 0 signals the caller's whole process
// group and 1 is init.
TEST(PidFile, OnlyOurBackendLooksLikeTheBackend) {
  struct Case {
    std::uint32_t pid;
    std::string ps, argv0, exe;
    bool expected;
  } cases[] = {
      {4321, "/opt/Korvi Control.app/Contents/Resources/binaries/korvi-api-bin/korvi-api",
       "/opt/Korvi Control.app/Contents/Resources/binaries/korvi-api-bin/korvi-api", "/opt/x/korvi-api", true},
      {4321, "korvi-api", "korvi-api", "", true},
      {4321, "korvi-api", "", "/opt/x/korvi-api (deleted)", true},
      {4321, "vim /tmp/korvi-api.log", "vim", "/usr/bin/vim", false},
      {4321, "", "", "", false},
      {4321, "sleep 100", "sleep", "/usr/bin/sleep", false},
      {1, "korvi-api", "korvi-api", "/x/korvi-api", false},
      {0, "korvi-api", "korvi-api", "/x/korvi-api", false},
  };
  for (const auto& c : cases) EXPECT_EQ(looks_like_backend(c.pid, c.ps, c.argv0, c.exe), c.expected) << c.ps;
}

namespace {

using korvi::test::TempDir;

pid_t start(const fs::path& exe) {
  pid_t pid = fork();
  if (pid == 0) {
    // The argument is sleep's duration in seconds, long enough to outlast the test. If exec fails,
    // _exit ends the child without running the test program's exit handlers.
    execl(exe.c_str(), exe.c_str(), "60", nullptr);
    _exit(127);
  }
  return pid;
}

// True once the process has exited (reaped by us).
bool exits_soon(pid_t pid) {
  // Up to 200 looks 10 ms apart, about 2 seconds.
  for (int i = 0; i < 200; ++i) {
    int st;
    if (waitpid(pid, &st, WNOHANG) == pid) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

}  // namespace

TEST(PidFile, KillsAStaleBackendButNotAnUnrelatedProcess) {
  TempDir dir;
  // A stand-in for a stale backend: a long sleeper whose program is called korvi-api.
  const fs::path fake = dir.path / "korvi-api";
  // A copy and not a symlink, whose /proc exe link would resolve to the original sleep.
  fs::copy_file("/bin/sleep", fake);
  pid_t backend = start(fake);
  pid_t unrelated = start("/bin/sleep");
  ASSERT_GT(backend, 0);
  ASSERT_GT(unrelated, 0);
  // fork returns before the child has reached execl, and until then it still looks like the test
  // program.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));

  // The temporary stream closes at the end of the statement, so the id is on disk before the next
  // call reads it.
  std::ofstream(dir.path / "korvi-api.pid") << unrelated << "\n";
  kill_backend_by_pidfile(dir.path);
  EXPECT_EQ(::kill(unrelated, 0), 0) << "an unrelated process must survive";

  std::ofstream(dir.path / "korvi-api.pid", std::ios::trunc) << " " << backend << "\n";
  kill_backend_by_pidfile(dir.path);
  EXPECT_TRUE(exits_soon(backend));

  ::kill(unrelated, SIGKILL);
  waitpid(unrelated, nullptr, 0);
}

// A line keeps its own ending and gains one more newline, so "hello\n" is followed by a blank
// line. Each invalid UTF-8 byte becomes its own U+FFFD (ef bf bd): ff fe gives two, and so does
// the overlong c0 af, while the valid c3 a9 passes through. A missing code or signal prints as
// "none".
TEST(OutputPump, FormatsRecordsLikeTheBackendWroteThem) {
  using K = fw::ChildEvent::Kind;
  struct Case {
    fw::ChildEvent e;
    std::string out;
  } cases[] = {
      {{K::stdout_line, "hello\n", {}, {}}, "[korvi-api] hello\n\n"},
      {{K::stderr_line, "warn\r\n", {}, {}}, "[korvi-api] warn\r\n\n"},
      {{K::stdout_line, "bad \xff\xfe byte\n", {}, {}}, "[korvi-api] bad \xef\xbf\xbd\xef\xbf\xbd byte\n\n"},
      {{K::stdout_line, "overlong \xc0\xaf\n", {}, {}}, "[korvi-api] overlong \xef\xbf\xbd\xef\xbf\xbd\n\n"},
      {{K::stdout_line, "ok \xc3\xa9\n", {}, {}}, "[korvi-api] ok \xc3\xa9\n\n"},
      {{K::error, "broken pipe", {}, {}}, "[korvi-api] error: broken pipe\n"},
      {{K::terminated, "", 3, {}}, "[korvi-api] exited: code 3, signal none\n"},
      {{K::terminated, "", {}, 9}, "[korvi-api] exited: code none, signal 9\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_child_event(c.e), c.out);
}

TEST(OutputPump, SplitsLinesAtLineFeedsThenCarriageReturns) {
  fw::LineSplitter s;
  EXPECT_EQ(s.feed("ab"), std::vector<std::string>{});
  // The held "ab" joins "c\n", and "\r\n" stays together as one ending. The "f" is held until the
  // next feed, where a carriage return with no line feed after it ends the line.
  EXPECT_EQ(s.feed("c\nde\r\nf"), (std::vector<std::string>{"abc\n", "de\r\n"}));
  EXPECT_EQ(s.feed("\rg"), (std::vector<std::string>{"f\r"}));
  EXPECT_EQ(s.finish(), std::optional<std::string>("g"));
  // finish hands out the unfinished rest once, then nothing.
  EXPECT_EQ(s.finish(), std::nullopt);
}

TEST(Child, DeliversLinesAndOneTerminatedRecordThenCloses) {
  TempDir dir;
  const fs::path script = dir.path / "talker";
  // The file must be closed before it is run, as Linux can refuse to execute one still open for
  // writing.
  std::ofstream(script) << "#!/bin/sh\nprintf 'hello\\n'\nprintf 'oops\\n' >&2\necho \"$KORVI_TEST_VAR\"\nexit 3\n";
  fs::permissions(script, fs::perms::owner_all);
  auto child = fw::Child::spawn(script, {{"KORVI_TEST_VAR", "v1"}});
  ASSERT_TRUE(child) << child.err();
  std::vector<std::string> out, err;
  int terminated = 0;
  std::optional<int> code;
  // recv returns nothing once the channel closes, which is the loop's only way out. Each stream
  // has its own vector, so no order between standard output and standard error is assumed.
  while (auto e = (*child)->channel()->recv()) {
    if (e->kind == fw::ChildEvent::Kind::stdout_line) out.push_back(e->bytes);
    if (e->kind == fw::ChildEvent::Kind::stderr_line) err.push_back(e->bytes);
    if (e->kind == fw::ChildEvent::Kind::terminated) ++terminated, code = e->code;
  }
  EXPECT_EQ(out, (std::vector<std::string>{"hello\n", "v1\n"}));
  EXPECT_EQ(err, std::vector<std::string>{"oops\n"});
  EXPECT_EQ(terminated, 1);
  EXPECT_EQ(code, 3);
  (*child)->kill();  // after it was reaped: must not signal anything

  // A program that can't be started must fail in spawn itself, not through a later event.
  auto missing = fw::Child::spawn(dir.path / "nope", {});
  EXPECT_FALSE(missing);
}
