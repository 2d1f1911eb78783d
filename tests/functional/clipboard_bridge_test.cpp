// `clipboard_files` and `share_items` called by a page in the real window, with files another
// application put on the clipboard.
#include <fcntl.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "../../shell/clipboard/uri_list.hpp"
#include "app_output.hpp"
#include "desktop_helpers.hpp"

using namespace korvi;
namespace fs = std::filesystem;

namespace {

// The fixture build of the shell with its own data directories; its page reports on stdout.
struct FixtureApp {
  test::TempDir home;
  pid_t pid = -1;
  fs::path log = home.path / "out.log";

  FixtureApp() {
    gchar** env = g_get_environ();
    for (const char* var : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
      env = g_environ_setenv(env, var, (home.path / var).c_str(), TRUE);
    env = g_environ_setenv(env, "KORVI_WEBVIEW_CONSOLE", "1", TRUE);
    int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    std::string exe = KORVI_CLIP_FIXTURE_EXE;
    gchar* argv[] = {exe.data(), nullptr};
    if (!g_spawn_async_with_fds(nullptr, argv, env, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr, &pid, -1, out, out,
                                nullptr))
      pid = -1;
    close(out);
    g_strfreev(env);
  }
  // An exit request runs the shell's shutdown, which takes the backend with it.
  ~FixtureApp() {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    for (int i = 0; i < 200 && waitpid(pid, nullptr, WNOHANG) == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (waitpid(pid, nullptr, WNOHANG) == 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
  std::string output() const { return test::read_text(log); }
  // The rest of the line after `prefix`, once the page has printed it.
  std::optional<std::string> answer(const std::string& prefix) const {
    std::optional<std::string> line;
    test::spin_until([&] { return (line = test::line_after(output(), prefix)).has_value(); });
    return line;
  }
};

std::size_t decoded_size(const std::string& b64) {
  gsize len = 0;
  g_free(g_base64_decode(b64.c_str(), &len));
  return len;
}

}  // namespace

TEST(Bridge, PageGetsTheClipboardFilesAndSharesThroughTheShell) {
  test::TempDir d;
  fs::create_directory(d.path / "folder");
  std::vector<std::string> paths = {(d.path / "folder").string(), (d.path / "gone.txt").string()};
  const char* names[] = {"01 Report.PDF", "02.md", "03.png", "04.csv", "05.JPEG", "06.docx",
                         "07.json", "08.zip", "09 no extension", "10.heic", "11.txt", "12.txt"};
  for (std::size_t i = 0; i < 12; ++i) paths.push_back(d.file(names[i], i * 100));
  test::ClipboardOwner owner(d.path, {{"text/uri-list", clipboard::uri_list(clipboard::file_uris(paths))}});
  ASSERT_GT(owner.pid, 0);

  FixtureApp app;
  ASSERT_GT(app.pid, 0);
  auto files = app.answer("paste: clipboard_files answered ");
  ASSERT_TRUE(files) << app.output();  // the page answers or the spin gives up
  auto reply = nlohmann::json::parse(*files, nullptr, false);
  ASSERT_TRUE(reply.is_object() && reply["ok"] == true) << *files;
  const auto& list = reply["value"];
  const char* mimes[] = {"application/pdf", "text/markdown", "image/png", "text/csv", "image/jpeg",
                         "application/vnd.openxmlformats-officedocument.wordprocessingml.document",
                         "application/json", "application/zip", "application/octet-stream", "image/heic"};
  ASSERT_EQ(list.size(), 10u) << *files;
  for (std::size_t i = 0; i < 10; ++i) {
    EXPECT_EQ(list[i]["name"], names[i]);
    EXPECT_EQ(list[i]["mime"], mimes[i]) << names[i];
    EXPECT_EQ(decoded_size(list[i]["data_base64"].get<std::string>()), i * 100) << names[i];
  }

  auto shared = app.answer("paste: share_items answered ");
  auto refused = app.answer("paste: share_items with one path answered ");
  ASSERT_TRUE(shared && refused);
  EXPECT_EQ(nlohmann::json::parse(*shared), nlohmann::json::parse(R"({"ok":true,"value":null})"));
  EXPECT_EQ(nlohmann::json::parse(*refused),
            nlohmann::json::parse(R"({"ok":false,"error":"invalid args `files` for command `share_items`: )"
                                  R"(invalid type: string, expected a list of strings"})"));
}

TEST(Bridge, AClipboardOwnerThatNeverAnswersGivesNoFiles) {
  test::TempDir d;
  test::ClipboardOwner owner(d.path, {{"text/uri-list", clipboard::uri_list(clipboard::file_uris({d.file("a.txt", 3)}))}});
  ASSERT_GT(owner.pid, 0);
  kill(owner.pid, SIGSTOP);  // still owns the clipboard, answers nothing

  FixtureApp app;
  ASSERT_GT(app.pid, 0);
  auto files = app.answer("paste: clipboard_files answered ");
  ASSERT_TRUE(files) << app.output();
  EXPECT_EQ(nlohmann::json::parse(*files), nlohmann::json::parse(R"({"ok":true,"value":[]})"));
  // The main loop kept serving the page meanwhile.
  EXPECT_TRUE(app.answer("paste: share_items answered "));
}
