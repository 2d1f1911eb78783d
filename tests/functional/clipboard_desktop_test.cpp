// The clipboard as another application fills it, read the way `clipboard_files` reads it.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <filesystem>
#include <optional>

#include "../../shell/clipboard/clipboard.hpp"
#include "../../shell/clipboard/files.hpp"
#include "../../shell/clipboard/uri_list.hpp"
#include "clipboard_owner.hpp"
#include "support/main_loop.hpp"
#include "support/temp_dir.hpp"

using namespace korvi;
namespace fs = std::filesystem;

namespace {

// Turns the callback into a return value by running the main loop until it fires. No value means
// no answer came in time; an empty vector means the clipboard answered but held no files.
std::optional<std::vector<std::string>> clipboard_paths() {
  std::optional<std::vector<std::string>> got;
  clipboard::request_paths([&](std::vector<std::string> p) { got = std::move(p); });
  test::spin_until([&] { return got.has_value(); });
  return got;
}

}  // namespace

TEST(ClipboardDesktop, FilesFromAnotherApplicationInEachForm) {
  test::TempDir d;
  fs::create_directory(d.path / "folder");
  // The space in "notes 1.md" makes one path that has to survive being escaped in a URI and turned
  // back.
  const auto a = d.file("Report.PDF", 300), b = d.file("notes 1.md", 20), big = d.file("big.bin", 2000);
  const auto uris = clipboard::file_uris({a, (d.path / "folder").string(), big, b});
  // `offers` is what the other process puts up, as target and payload, and `paths` is what must
  // come back, in order. Plain text that merely looks like a file URI must give nothing, and so
  // must web links in a real URI list.
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> offers;
    std::vector<std::string> paths;
  } cases[] = {
      {"uri list", {{"text/uri-list", clipboard::uri_list(uris)}}, {a, (d.path / "folder").string(), big, b}},
      {"copied files",
       {{"x-special/gnome-copied-files", clipboard::copied_files(uris)}},
       {a, (d.path / "folder").string(), big, b}},
      {"uri list preferred",
       {{"x-special/gnome-copied-files", clipboard::copied_files({uris[3]})},
        {"text/uri-list", clipboard::uri_list({uris[0]})}},
       {a}},
      {"text only", {{"UTF8_STRING", "file:///etc/passwd"}, {"text/plain", "file:///etc/passwd"}}, {}},
      {"web links", {{"text/uri-list", "https://example.com/a.pdf\r\n"}}, {}},
  };
  for (const auto& c : cases) {
    // Lives for one round only: its destructor kills the process, so the next case starts with a
    // new owner.
    test::ClipboardOwner owner(d.path, c.offers);
    ASSERT_GT(owner.pid, 0) << c.what;
    auto paths = clipboard_paths();
    ASSERT_TRUE(paths) << c.what;
    // The folder and the large file are still present here. Leaving them out is the work of
    // read_files, tested below.
    EXPECT_EQ(*paths, c.paths) << c.what;
  }

  // The records for the first case: folder left out, the large one over a small limit.
  std::vector<std::string> pasted;
  {
    test::ClipboardOwner owner(d.path, {{"text/uri-list", clipboard::uri_list(uris)}});
    pasted = clipboard_paths().value_or(std::vector<std::string>{});
  }
  // Runs after the owner is gone, as it needs only the paths. The 2000-byte file is over the limit
  // of 1000, while those of 300 and 20 bytes fit.
  auto files = clipboard::read_files(pasted, clipboard::Limits{10, 1000, 1 << 20});
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].name, "Report.PDF");
  EXPECT_EQ(files[0].mime, "application/pdf");
  // Base64 turns every 3 bytes into 4 characters, so 300 bytes give 100 groups and 400 characters,
  // with no padding.
  EXPECT_EQ(files[0].data_base64.size(), 400u);
  EXPECT_EQ(files[1].name, "notes 1.md");
  EXPECT_EQ(files[1].mime, "text/markdown");
}

TEST(ClipboardDesktop, AnEmptyClipboardHasNoFiles) {
  gtk_clipboard_clear(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
  // This process now owns the clipboard itself, so the main loop run by clipboard_paths also
  // serves the request. The -1 tells GTK to measure the text.
  gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), "plain words", -1);
  auto text = clipboard_paths();
  ASSERT_TRUE(text);
  EXPECT_TRUE(text->empty());
  gtk_clipboard_clear(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
  // With no owner at all the callback must still fire, or a paste would wait for ever.
  auto none = clipboard_paths();
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
}
