// `clipboard_files` and `share_items` called by a page in the real window, with files another
// application put on the clipboard.
#include <glib.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>

#include "../../shell/clipboard/uri_list.hpp"
#include "clipboard_owner.hpp"
#include "support/app_output.hpp"
#include "support/fixture_app.hpp"
#include "support/main_loop.hpp"
#include "support/temp_dir.hpp"

using namespace korvi;
namespace fs = std::filesystem;

namespace {

// The rest of the line after `prefix`, once the fixture's page has printed it; this process's
// main loop keeps running meanwhile.
std::optional<std::string> answer(const test::FixtureApp& app, const std::string& prefix) {
  // Filled inside the condition each time it is tried, so it stays empty if the spin gives up.
  // Callers have to test it before use.
  std::optional<std::string> line;
  test::spin_until([&] { return (line = test::line_after(app.output(), prefix)).has_value(); });
  return line;
}

// Only the length is wanted, so the decoded buffer is freed at once.
std::size_t decoded_size(const std::string& b64) {
  gsize len = 0;
  g_free(g_base64_decode(b64.c_str(), &len));
  return len;
}

}  // namespace

TEST(Bridge, PageGetsTheClipboardFilesAndSharesThroughTheShell) {
  test::TempDir d;
  fs::create_directory(d.path / "folder");
  // The folder and the missing file come first on purpose: both must be skipped without using up
  // any of the ten places checked below.
  std::vector<std::string> paths = {(d.path / "folder").string(), (d.path / "gone.txt").string()};
  const char* names[] = {"01 Report.PDF", "02.md",  "03.png",          "04.csv",  "05.JPEG", "06.docx",
                         "07.json",       "08.zip", "09 no extension", "10.heic", "11.txt",  "12.txt"};
  // Sizes run from 0 to 1100 bytes in steps of 100. The first file is empty, which must still give
  // a record, and the distinct sizes show up any data paired with the wrong name.
  for (std::size_t i = 0; i < 12; ++i) paths.push_back(d.file(names[i], i * 100));
  // An X11 clipboard is served by its owner on request, so this process has to live until the page
  // has read it.
  test::ClipboardOwner owner(d.path, {{"text/uri-list", clipboard::uri_list(clipboard::file_uris(paths))}});
  ASSERT_GT(owner.pid, 0);

  test::FixtureApp app;
  ASSERT_TRUE(app.start(KORVI_CLIP_FIXTURE_EXE));
  auto files = answer(app, "paste: clipboard_files answered ");
  ASSERT_TRUE(files) << app.output();  // the page answers or the spin gives up
  // With exceptions off, bad JSON gives a discarded value, which fails the is_object test below
  // and prints the raw text.
  auto reply = nlohmann::json::parse(*files, nullptr, false);
  ASSERT_TRUE(reply.is_object() && reply["ok"] == true) << *files;
  const auto& list = reply["value"];
  const char* mimes[] = {
      "application/pdf",  "text/markdown",   "image/png",
      "text/csv",         "image/jpeg",      "application/vnd.openxmlformats-officedocument.wordprocessingml.document",
      "application/json", "application/zip", "application/octet-stream",
      "image/heic"};
  // Twelve files could be read, but the reply stops at ten, so 11.txt and 12.txt are left out.
  ASSERT_EQ(list.size(), 10u) << *files;
  for (std::size_t i = 0; i < 10; ++i) {
    EXPECT_EQ(list[i]["name"], names[i]);
    // Extensions count in either case, as .PDF and .JPEG show, and a name without one falls back
    // to application/octet-stream.
    EXPECT_EQ(list[i]["mime"], mimes[i]) << names[i];
    EXPECT_EQ(decoded_size(list[i]["data_base64"].get<std::string>()), i * 100) << names[i];
  }

  auto shared = answer(app, "paste: share_items answered ");
  auto refused = answer(app, "paste: share_items with one path answered ");
  ASSERT_TRUE(shared && refused);
  // Both sides are parsed, so spacing and key order do not matter.
  EXPECT_EQ(nlohmann::json::parse(*shared), nlohmann::json::parse(R"({"ok":true,"value":null})"));
  EXPECT_EQ(nlohmann::json::parse(*refused),
            nlohmann::json::parse(R"({"ok":false,"error":"invalid args `files` for command `share_items`: )"
                                  R"(invalid type: string, expected a list of strings"})"));
}

TEST(Bridge, AClipboardOwnerThatNeverAnswersGivesNoFiles) {
  test::TempDir d;
  test::ClipboardOwner owner(d.path,
                             {{"text/uri-list", clipboard::uri_list(clipboard::file_uris({d.file("a.txt", 3)}))}});
  ASSERT_GT(owner.pid, 0);
  // Stopped only after the constructor has seen that it owns the clipboard. The SIGKILL in its
  // destructor works on a stopped process too.
  kill(owner.pid, SIGSTOP);  // still owns the clipboard, answers nothing

  test::FixtureApp app;
  ASSERT_TRUE(app.start(KORVI_CLIP_FIXTURE_EXE));
  auto files = answer(app, "paste: clipboard_files answered ");
  ASSERT_TRUE(files) << app.output();
  // An owner that stays silent counts as an empty clipboard: the command succeeds with an empty
  // list and does not report an error.
  EXPECT_EQ(nlohmann::json::parse(*files), nlohmann::json::parse(R"({"ok":true,"value":[]})"));
  // The main loop kept serving the page meanwhile.
  EXPECT_TRUE(answer(app, "paste: share_items answered "));
}
