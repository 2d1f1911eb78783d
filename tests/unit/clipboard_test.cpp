// Pasted files: content types, the per-file and per-reply limits, reading bounds, URI lists.
#include <gtest/gtest.h>
#include <glib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "../../shell/clipboard/clipboard.hpp"
#include "../../shell/clipboard/files.hpp"
#include "../../shell/clipboard/uri_list.hpp"
#include "support/temp_dir.hpp"

using namespace korvi;
using namespace korvi::clipboard;
namespace fs = std::filesystem;

namespace {

using korvi::test::TempDir;

std::vector<std::string> names(const std::vector<ClipboardFile>& files) {
  std::vector<std::string> out;
  for (const auto& f : files) out.push_back(f.name);
  return out;
}

// The length comes from the decoder rather than from a terminator, so zero bytes in a file survive
// the comparison. The buffer belongs to the caller and goes back through g_free.
std::string decoded(const ClipboardFile& f) {
  gsize len = 0;
  guchar* bytes = g_base64_decode(f.data_base64.c_str(), &len);
  std::string out(reinterpret_cast<char*>(bytes), len);
  g_free(bytes);
  return out;
}

}  // namespace

// The extension is whatever follows the last dot, so archive.tar.gz is looked up as gz and finds
// nothing. A name without a dot is looked up whole, which is why "md" and "PNG" have types while
// "README" falls back to the generic one. The match is exact: mdx is not md.
TEST(ClipboardFiles, ContentTypeComesFromTheLowerCasedExtension) {
  struct Case {
    const char* name;
    const char* mime;
  } cases[] = {
      {"notes.md", "text/markdown"},
      {"a.txt", "text/plain"},
      {"t.csv", "text/csv"},
      {"Report.PDF", "application/pdf"},
      {"x.rtf", "application/rtf"},
      {"x.doc", "application/msword"},
      {"x.docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
      {"x.XLSX", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
      {"x.pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
      {"x.json", "application/json"},
      {"x.zip", "application/zip"},
      {"x.png", "image/png"},
      {"x.jpg", "image/jpeg"},
      {"x.JPEG", "image/jpeg"},
      {"x.gif", "image/gif"},
      {"x.webp", "image/webp"},
      {"IMG_1.HEIC", "image/heic"},
      {"archive.tar.gz", "application/octet-stream"},
      {"ends-with-dot.", "application/octet-stream"},
      {"README", "application/octet-stream"},
      {"md", "text/markdown"},
      {"PNG", "image/png"},
      {".md", "text/markdown"},
      {"x.mdx", "application/octet-stream"},
      {"", "application/octet-stream"},
  };
  for (const auto& c : cases) EXPECT_EQ(mime_for(c.name), c.mime) << c.name;
}

TEST(ClipboardFiles, KeepsOrderAndTakesOnlyRegularFilesWithinTheLimits) {
  TempDir d;
  // In order: how many files, bytes per file, bytes per reply. The files taken here add up to 221
  // bytes, far below the last limit, so only the first two decide.
  const Limits limits{10, 100, 1 << 20};
  std::vector<std::string> paths;
  fs::create_directory(d.path / "folder");
  paths.push_back((d.path / "folder").string());       // not a regular file
  paths.push_back(d.file("exact.txt", 100));           // exactly the limit: taken
  paths.push_back(d.file("over.bin", 101));            // one byte over: left out
  paths.push_back((d.path / "missing.txt").string());  // gone: left out
  paths.push_back("/dev/null");                        // a device
  paths.push_back(d.file("empty.md", 0));              // empty: taken, empty data
  fs::create_symlink(d.path / "exact.txt", d.path / "link.csv");
  paths.push_back((d.path / "link.csv").string());  // the target's bytes, the link's name
  // The link itself exists but its target does not, so it has to count as missing.
  fs::create_symlink(d.path / "nowhere", d.path / "dangling.txt");
  paths.push_back((d.path / "dangling.txt").string());
  // Ten files of 0 to 9 bytes. Three files were taken before them, so n0 to n6 fill the ten places
  // and n7 to n9 are dropped. Entries left out earlier used up no place.
  for (int i = 0; i < 10; ++i) paths.push_back(d.file("n" + std::to_string(i) + ".png", std::size_t(i), 'x'));

  auto files = read_files(paths, limits);
  // Stops the test on a wrong count, since the checks below index up to files[9].
  ASSERT_EQ(names(files), (std::vector<std::string>{"exact.txt", "empty.md", "link.csv", "n0.png", "n1.png", "n2.png",
                                                    "n3.png", "n4.png", "n5.png", "n6.png"}));
  EXPECT_EQ(files[0].mime, "text/plain");
  EXPECT_EQ(decoded(files[0]), std::string(100, 'a'));
  EXPECT_EQ(files[1].data_base64, "");
  EXPECT_EQ(files[2].mime, "text/csv");
  EXPECT_EQ(decoded(files[2]), std::string(100, 'a'));
  // The tenth file taken is n6.png, which holds six bytes.
  EXPECT_EQ(decoded(files[9]), std::string(6, 'x'));
}

TEST(ClipboardFiles, DefaultLimitsAreTenFilesOf25MiB) {
  TempDir d;
  // 25 MiB is 25 * 1024 * 1024 = 26,214,400 bytes. The first file is one byte larger and comes
  // first, to show that a refused file does not use up one of the ten places.
  std::vector<std::string> paths = {d.file("big.bin", 26'214'401), d.file("max.bin", 26'214'400)};
  for (int i = 0; i < 12; ++i) paths.push_back(d.file(std::to_string(i) + ".txt", 3));
  auto files = read_files(paths);
  ASSERT_EQ(files.size(), 10u);
  EXPECT_EQ(files[0].name, "max.bin");
  // Base64 writes four characters for each started group of three bytes: (26,214,400 + 2) / 3 =
  // 8,738,134 groups, or 34,952,536 characters.
  EXPECT_EQ(files[0].data_base64.size(), 4 * ((26'214'400u + 2) / 3));
  // max.bin holds index 0, so 0.txt to 8.txt fill indexes 1 to 9 and the last three small files
  // are dropped.
  EXPECT_EQ(files[9].name, "8.txt");
}

// The one extra byte is the signal: a result longer than the limit means the file was too big,
// while a result of exactly the limit means it fitted. The caller learns this without loading the
// rest.
TEST(ClipboardFiles, ReadsNoMoreThanOneBytePastTheLimit) {
  TempDir d;
  const std::string big = d.file("big.bin", 5000);
  EXPECT_EQ(read_at_most(big, 100)->size(), 101u);
  EXPECT_EQ(read_at_most(big, 5000)->size(), 5000u);
  EXPECT_FALSE(read_at_most((d.path / "missing").string(), 100));
  // A directory gives no result, just like a missing path.
  EXPECT_FALSE(read_at_most(d.path.string(), 100));

  // A /proc file reports size 0 when measured and then yields more: it stands for a file that
  // grew after the size check. It is read only up to the bound and then left out.
  const std::string status = "/proc/self/status";
  // The checks below only mean something if the size really is reported as 0, so that is
  // established first.
  ASSERT_EQ(fs::file_size(status), 0u);
  EXPECT_EQ(read_at_most(status, 64)->size(), 65u);
  // The measured size of 0 passes the size check, then the read returns 65 bytes against a limit
  // of 64 and the file is dropped.
  EXPECT_TRUE(read_files({status}, Limits{10, 64, 1 << 20}).empty());
  auto whole = read_files({status}, Limits{10, 1 << 20, 1 << 20});
  ASSERT_EQ(whole.size(), 1u);
  EXPECT_NE(decoded(whole[0]).find("Name:"), std::string::npos);
}

TEST(ClipboardFiles, TheReplyBudgetLeavesOutFilesThatNoLongerFit) {
  TempDir d;
  // The budget counts raw bytes, not encoded ones: as Base64, a and b alone would take 2 * 136 =
  // 272 characters and b would not have fitted. A file that does not fit is skipped without ending
  // the loop, so a smaller one after it can still be taken.
  const Limits limits{10, 100, 250};
  std::vector<std::string> paths = {d.file("a", 100), d.file("b", 100), d.file("c", 100), d.file("d", 50),
                                    d.file("e", 1)};
  // a and b fit (200), c does not (300), d fills it exactly (250), e no longer fits.
  EXPECT_EQ(names(read_files(paths, limits)), (std::vector<std::string>{"a", "b", "d"}));
  // A file that grew past what is left of the budget is left out too.
  EXPECT_EQ(names(read_files({d.file("f", 200), "/proc/self/status", d.file("g", 10)}, Limits{10, 4096, 300})),
            (std::vector<std::string>{"f", "g"}));
}

TEST(ClipboardFiles, NamesWithInvalidUtf8AreRepairedAndTheReplyKeepsItsKeys) {
  TempDir d;
  // The byte E9 announces a longer UTF-8 sequence, but a plain dot follows, so the name is not
  // valid UTF-8 although the file system accepts it.
  auto files = read_files({d.file("caf\xe9.txt", 2)});
  ASSERT_EQ(files.size(), 1u);
  // These three bytes are U+FFFD, the replacement character. One bad byte becomes one such
  // character and the rest of the name is kept.
  EXPECT_EQ(files[0].name, "caf\xef\xbf\xbd.txt");
  auto j = to_json(files);
  EXPECT_EQ(j, fw::json::parse(R"([{"name":"caf\ufffd.txt","mime":"text/plain","data_base64":"YWE="}])"));
  // No files must give an empty array, not null, so the reader can loop over the reply without a
  // special case.
  EXPECT_EQ(to_json({}), fw::json::array());
}

TEST(UriList, FilePathsInOrder) {
  // A URI may name this machine by its host name as well as by localhost or by nothing. GLib owns
  // the returned string, so it is not freed.
  const char* host = g_get_host_name();
  struct Case {
    // A std::string rather than a C string, because one row has a zero byte inside it and passes
    // its length of 15 explicitly.
    std::string text;
    std::vector<std::string> paths;
  } cases[] = {
      {"file:///tmp/a.txt\r\nfile:///tmp/b.txt\r\n", {"/tmp/a.txt", "/tmp/b.txt"}},
      {"file:///tmp/a.txt\nfile:///tmp/b.txt", {"/tmp/a.txt", "/tmp/b.txt"}},  // bare line feeds, no last one
      {"# copied\r\nfile:///tmp/My%20Report%20%231.pdf\r\n", {"/tmp/My Report #1.pdf"}},
      {"file:///tmp/caf%C3%A9.md", {"/tmp/caf\xc3\xa9.md"}},
      {"file://localhost/tmp/x\r\nfile://" + std::string(host) + "/tmp/y", {"/tmp/x", "/tmp/y"}},
      {"file://elsewhere.example/tmp/x", {}},  // another machine's file
      {"https://example.com/a.txt\r\nmailto:a@b.c\r\nsmb://s/x", {}},
      {"file:///tmp/a%00b\r\nfile:///tmp/a%2Fb\r\nfile:///tmp/%zz", {}},  // escaped NUL and slash, bad escape
      {"  file:///tmp/spaced  \r\n\r\n", {"/tmp/spaced"}},
      {std::string("file:///tmp/a\0b", 15), {}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(paths_from_uri_list(c.text), c.paths) << c.text;
}

// The first line names the action and the URIs follow, one on each line.
TEST(UriList, CopiedFilesStartWithTheirAction) {
  EXPECT_EQ(paths_from_copied_files("copy\nfile:///tmp/a\nfile:///tmp/b%20c"),
            (std::vector<std::string>{"/tmp/a", "/tmp/b c"}));
  // The action is accepted but not reported: cut and copy both yield just the paths.
  EXPECT_EQ(paths_from_copied_files("cut\nfile:///tmp/a\n"), (std::vector<std::string>{"/tmp/a"}));
  // Without an action line the whole text is refused. Merely skipping the first line would have
  // returned /tmp/b.
  EXPECT_TRUE(paths_from_copied_files("file:///tmp/a\nfile:///tmp/b").empty());
  EXPECT_TRUE(paths_from_copied_files("").empty());
}

TEST(UriList, WrittenFormsReadBack) {
  // A file URI needs an absolute path, so the relative entry is dropped and the order of the
  // others is kept. The # has to be escaped, or the rest of the name would read as a fragment.
  auto uris = file_uris({"/tmp/a b#1.txt", "relative/x", "/tmp/caf\xc3\xa9"});
  ASSERT_EQ(uris, (std::vector<std::string>{"file:///tmp/a%20b%231.txt", "file:///tmp/caf%C3%A9"}));
  // In this form each line ends in CR LF, the last one included. The form below puts bare line
  // feeds between lines and none at the end.
  EXPECT_EQ(uri_list(uris), "file:///tmp/a%20b%231.txt\r\nfile:///tmp/caf%C3%A9\r\n");
  EXPECT_EQ(copied_files(uris), "copy\nfile:///tmp/a%20b%231.txt\nfile:///tmp/caf%C3%A9");
  const std::vector<std::string> back = {"/tmp/a b#1.txt", "/tmp/caf\xc3\xa9"};
  EXPECT_EQ(paths_from_uri_list(uri_list(uris)), back);
  EXPECT_EQ(paths_from_copied_files(copied_files(uris)), back);
}

TEST(PathSlot, HandsOverTheFirstListOrNothingInTime) {
  PathSlot quiet;
  // With no sender the wait runs out and gives an empty list, so the caller cannot tell a timeout
  // from an empty list that was sent.
  EXPECT_TRUE(quiet.wait(std::chrono::milliseconds(20)).empty());
  quiet.send({"/late"});  // after the waiter gave up: harmless

  PathSlot slot;
  std::thread sender([&] { slot.send({"/a", "/b"}); });
  // The result is the same whether the list is sent before or after the wait begins. The 30
  // seconds are only an upper bound for a slow machine.
  EXPECT_EQ(slot.wait(std::chrono::seconds(30)), (std::vector<std::string>{"/a", "/b"}));
  // The thread uses slot by reference, and destroying a std::thread that was not joined ends the
  // process.
  sender.join();
  slot.send({"/c"});
  // The first list stays: a later send does not replace it, and an earlier wait did not use it up.
  EXPECT_EQ(slot.wait(std::chrono::seconds(30)), (std::vector<std::string>{"/a", "/b"}));
}
