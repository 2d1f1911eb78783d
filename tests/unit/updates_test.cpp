// The updater's parts without a window: key check, endpoint, versions, the endpoint's reply,
// minisign signatures, the package reader and the swap, and the whole check against a loopback
// update server serving signed fixtures.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <map>

#include "../functional/update_fixtures.hpp"
#include "support/temp_dir.hpp"
#include "update_server.hpp"
#include "updates/archive.hpp"
#include "updates/check.hpp"
#include "updates/install.hpp"
#include "updates/minisign.hpp"

using namespace korvi;
using namespace korvi::updates;
using korvi::test::TempDir;
namespace fs = std::filesystem;
namespace kt = korvi::testing;

namespace {

// Gives a view into the string's own storage, with no copy, so the string must outlive the span. A
// temporary is fine as a call argument, as in bytes_of(gzip(...)), since it lives until the full
// expression ends, but the span must not be kept in a variable.
std::span<const std::uint8_t> bytes_of(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// ---- a tar writer for archives GNU tar would never make ----

struct Entry {
  // Holds at most 99 characters once written, because tar_of cuts the name to its 100-byte header
  // field. A longer or unusual name has to come from a preceding 'x' entry.
  std::string name;
  // The tar type digit: '0' file, '1' hard link, '2' symbolic link, '3' character device, '5'
  // directory, '6' fifo, and 'x' a pax record that applies to the next entry.
  char type = '0';
  std::string body;
  std::string link;
  unsigned mode = 0644;
};

// Writes each entry as one 512-byte ustar header followed by its body, padded to a whole block.
// Nothing is validated, so names with "..", absolute paths and odd types go through exactly as
// given, which is what the refusal cases rely on.
std::string tar_of(const std::vector<Entry>& entries) {
  std::string out;
  for (const auto& e : entries) {
    char h[512] = {};
    std::snprintf(h, 100, "%s", e.name.c_str());
    std::snprintf(h + 100, 8, "%07o", e.mode);
    std::snprintf(h + 108, 8, "%07o", 0);
    std::snprintf(h + 116, 8, "%07o", 0);
    // Sizes are eleven octal digits and a NUL. The 19-byte script in good_entries gives
    // "00000000023".
    std::snprintf(h + 124, 12, "%011llo", static_cast<unsigned long long>(e.body.size()));
    std::snprintf(h + 136, 12, "%011o", 0);
    h[156] = e.type;
    std::snprintf(h + 157, 100, "%s", e.link.c_str());
    // The literal is in two pieces because "\0" directly followed by "00" would be read as the
    // single octal escape "\000". Joined, they are the 8 bytes of magic and version.
    std::memcpy(h + 257,
                "ustar\0"
                "00",
                8);
    // The checksum is defined with its own field counted as eight spaces. This must stay after
    // every other field is filled in, or the sum won't match the header.
    std::memset(h + 148, ' ', 8);
    unsigned sum = 0;
    // Unsigned bytes matter here: with a signed char, a byte above 127 would lower the sum.
    for (unsigned char c : h) sum += c;
    // Six digits and a NUL take seven of the eight bytes, so the last one keeps its space, the
    // usual form of this field.
    std::snprintf(h + 148, 8, "%06o", sum);
    out.append(h, 512);
    out += e.body;
    // The outer modulo handles bodies that already fill their blocks. 19 bytes get 493 of padding,
    // while 0 or 512 bytes get none rather than a whole extra block.
    out.append((512 - e.body.size() % 512) % 512, '\0');
  }
  // Two zero blocks mark the end of the archive.
  out.append(1024, '\0');
  return out;
}

// Compresses in memory at the default level. All the input is there from the start, so each pass
// says so with the INPUT_AT_END flag and the loop runs until the converter reports that it has
// finished.
std::string gzip(const std::string& data) {
  GZlibCompressor* c = g_zlib_compressor_new(G_ZLIB_COMPRESSOR_FORMAT_GZIP, -1);
  std::string out;
  size_t pos = 0;
  char buf[65536];
  for (;;) {
    gsize read = 0, written = 0;
    GConverterResult r = g_converter_convert(G_CONVERTER(c), data.data() + pos, data.size() - pos, buf, sizeof buf,
                                             G_CONVERTER_INPUT_AT_END, &read, &written, nullptr);
    // One pass may take only part of the input or fill the buffer, so the position moves on by
    // what was really consumed and only the bytes written are kept.
    pos += read;
    out.append(buf, written);
    if (r == G_CONVERTER_FINISHED || r == G_CONVERTER_ERROR) break;
  }
  g_object_unref(c);
  return out;
}

// Every path under `root` with its kind, mode and content or link target.
std::map<std::string, std::string> snapshot(const fs::path& root) {
  // A sorted map makes two snapshots comparable with ==, whatever order the directory was read in.
  std::map<std::string, std::string> out;
  for (auto& e : fs::recursive_directory_iterator(root)) {
    const std::string rel = e.path().lexically_relative(root).string();
    struct stat st;
    // lstat describes a link itself rather than its target.
    lstat(e.path().c_str(), &st);
    // Links have to be tested first: is_directory follows them, so a link to a directory would
    // otherwise be recorded as "dir" and its target lost. File modes are printed in decimal, so
    // 0755 appears as 493 and 0644 as 420. Directory modes are not recorded.
    if (e.is_symlink())
      out[rel] = "link " + fs::read_symlink(e.path()).string();
    else if (e.is_directory())
      out[rel] = "dir";
    else
      out[rel] = "file " + std::to_string(st.st_mode & 07777) + " " + kt::read_file(e.path());
  }
  return out;
}

const std::string kExe = "Contents/MacOS/korvi-desktop";

// A well-formed package: the executable, a resource, a link inside and a hard link.
std::vector<Entry> good_entries() {
  // Contents/Resources has no entry of its own, so the unpacker must create missing parents. The
  // notes carry a set-user-id bit to show that it is dropped. The two link kinds name their
  // targets differently: the symbolic link is relative to its own directory, the hard link to the
  // root of the archive.
  return {{"./", '5', "", "", 0755},
          {"./Contents/", '5', "", "", 0755},
          {"./Contents/MacOS/", '5', "", "", 0755},
          {"./" + kExe, '0', "#!/bin/sh\necho new\n", "", 0755},
          {"./Contents/Resources/notes.txt", '0', "new notes", "", 04644},
          {"./Contents/Resources/latest", '2', "", "notes.txt"},
          {"./Contents/Resources/same-notes", '1', "", "Contents/Resources/notes.txt"}};
}

// Archives that must be refused as a whole.
struct Refused {
  const char* why;
  std::string package;
};

// Builds the archives that install_package must reject. Those made through `with` append their bad
// entries to a well-formed package, so the refusal can only come from the addition, and it comes
// after good entries have already been read.
std::vector<Refused> refused_packages() {
  auto with = [](std::vector<Entry> extra) {
    auto e = good_entries();
    e.insert(e.end(), extra.begin(), extra.end());
    return gzip(tar_of(e));
  };
  std::string cut_tar = tar_of(good_entries());
  // Three directory headers and the executable's header fill the first 2048 bytes. The cut 100
  // bytes later falls in the padding after the 19-byte script, so the body is complete but its
  // block and all that follows are missing.
  cut_tar.resize(512 * 4 + 100);
  std::string bad_sum = tar_of(good_entries());
  // Byte 600 is offset 88 of the second header, in the zero bytes after the short name
  // "./Contents/". The name still reads the same, and only the checksum can reveal the change.
  bad_sum[600] ^= 1;
  const std::string whole = gzip(tar_of(good_entries()));
  // A pax record keeps every byte of its value, NUL included; the file system stops at the NUL.
  auto pax = [](const std::string& key, const std::string& value) {
    // A pax record reads "length key=value" and a newline, where the length counts the whole
    // record, its own digits included.
    std::string rec = " " + key + "=" + value + "\n";
    // Searches upwards for the length that agrees with its own digit count. For "path" with an
    // 11-byte value, rec is 18 bytes: 19 fails because 2 + 18 is 20, and 20 fits.
    size_t n = rec.size() + 1;
    while (std::to_string(n).size() + rec.size() != n) ++n;
    return std::to_string(n) + rec;
  };
  // The explicit length keeps the NUL, which a plain literal would end at. A check that compares
  // whole components sees three bytes that differ from "..", yet a system call given the same text
  // sees "..".
  const std::string nul_up("..\0", 3);
  return {
      {"absolute name", with({{"/tmp/korvi-absolute", '0', "x"}})},
      {"dot-dot name", with({{"Contents/../../outside", '0', "x"}})},
      {"leading dot-dot", with({{"../outside", '0', "x"}})},
      {"absolute link", with({{"etc", '2', "", "/etc"}})},
      {"link out", with({{"up", '2', "", "../outside"}})},
      {"link out through another link", with({{"here", '2', "", "."}, {"Contents/away", '2', "", "../here/../x"}})},
      {"write through a link", with({{"Contents/res", '2', "", "Resources"}, {"Contents/res/new", '0', "x"}})},
      {"hard link out", with({{"hard", '1', "", "../outside"}})},
      {"pax name with a NUL", with({{"pax", 'x', pax("path", nul_up + "/outside")}, {"inside", '0', "x"}})},
      {"pax hard link with a NUL",
       with({{"pax", 'x', pax("linkpath", nul_up + "/Korvi Control.app/Contents/Resources/old.txt")},
             {"Contents/Resources/taken", '1'}})},
      {"control byte in a name", with({{"Contents/Resources/bell\x07", '0', "x"}})},
      {"fifo", with({{"pipe", '6'}})},
      {"device", with({{"dev", '3'}})},
      {"bad checksum", gzip(bad_sum)},
      {"tar cut short", gzip(cut_tar)},
      {"gzip cut short", whole.substr(0, whole.size() / 2)},
      {"not gzip", tar_of(good_entries())},
      {"no executable", gzip(tar_of({{"Contents/Resources/notes.txt", '0', "x"}}))},
  };
}

}  // namespace

// The word placeholder disqualifies a key anywhere in it and in any letter case, and so does text
// that is only whitespace. Being real is not the same as being usable: the last key is twelve
// base64 characters, far too few for a minisign key, and still passes.
TEST(Updates, KeyIsRealUnlessBlankOrPlaceholder) {
  struct Case {
    const char* key;
    bool real;
  } cases[] = {{"", false},
               {"   \n\t", false},
               {"PLACEHOLDER", false},
               {"my-placeholder-key", false},
               {"xPlAcEhOlDeRx", false},
               {KORVI_UPD_PUBKEY_B64, true},
               {"  dW50cnVzdGVk  ", true}};
  for (const auto& c : cases) EXPECT_EQ(key_is_real(c.key), c.real) << c.key;
}

TEST(Updates, EndpointCarriesTargetArchAndVersion) {
  EXPECT_EQ(
      endpoint_url("https://h/v1/app/update/{{target}}/{{arch}}/{{current_version}}?edition=customer", "0.3.1236"),
      "https://h/v1/app/update/linux/x86_64/0.3.1236?edition=customer");
}

// Follows semantic version precedence: numeric pre-release parts compare as numbers (2 before 10)
// and rank below words, a longer pre-release beats its own prefix, a release beats its
// pre-releases, and build metadata is ignored. The results are compared with exactly -1, 0 and 1,
// not just by sign.
TEST(Updates, VersionPrecedence) {
  struct Case {
    const char *a, *b;
    int order;
  } cases[] = {
      {"0.3.1237", "0.3.1236", 1},
      {"0.3.1236", "0.3.1236", 0},
      {"0.3.1235", "0.3.1236", -1},
      {"0.4.0", "0.3.1236", 1},
      {"1.0.0", "0.99.99", 1},
      {"0.3.1236-beta", "0.3.1236", -1},
      {"0.3.1237-beta", "0.3.1236", 1},
      {"1.0.0-alpha.2", "1.0.0-alpha.10", -1},
      {"1.0.0-alpha.1", "1.0.0-alpha", 1},
      {"1.0.0-beta", "1.0.0-alpha.1", 1},
      {"1.0.0-1", "1.0.0-a", -1},
      {"1.0.0+build.5", "1.0.0", 0},
  };
  for (const auto& c : cases) {
    context::SemVer a, b;
    ASSERT_TRUE(context::parse_semver(c.a, a) && context::parse_semver(c.b, b)) << c.a << " " << c.b;
    EXPECT_EQ(compare_versions(a, b), c.order) << c.a << " vs " << c.b;
  }
}

// Version, url and signature are needed as strings or the whole reply is rejected. The optional
// fields are lenient: a `required` of another type counts as false, and missing or null notes
// become empty text.
TEST(Updates, OfferReadsRequiredOnlyAsTheBooleanTrue) {
  const std::string base = R"("version":"0.3.1237","url":"u","signature":"s")";
  struct Case {
    std::string body;
    bool ok;
    bool required;
    std::string notes;
  } cases[] = {
      {"{" + base + R"(,"notes":"n","required":true})", true, true, "n"},
      {"{" + base + R"(,"required":"true"})", true, false, ""},
      {"{" + base + "}", true, false, ""},
      {"{" + base + R"(,"required":1,"notes":null})", true, false, ""},
      {"{" + base + R"(,"required":false})", true, false, ""},
      {R"({"version":"0.3.1237","url":"u"})", false, false, ""},
      {R"({"version":3,"url":"u","signature":"s"})", false, false, ""},
      {"[]", false, false, ""},
      {"not json", false, false, ""},
  };
  for (const auto& c : cases) {
    auto o = parse_offer(c.body);
    ASSERT_EQ(bool(o), c.ok) << c.body;
    // A rejected reply has no fields to look at.
    if (!o) continue;
    EXPECT_EQ(o->required, c.required) << c.body;
    EXPECT_EQ(o->notes, c.notes) << c.body;
  }
}

TEST(Updates, MinisignSignaturesAreCheckedWholly) {
  TempDir dir;
  const fs::path other = kt::make_key(dir.path, "other");
  auto key = parse_public_key(KORVI_UPD_PUBKEY_B64);
  ASSERT_TRUE(key) << key.err();
  EXPECT_FALSE(parse_public_key("bm90IGEga2V5"));  // "not a key"

  const fs::path file = dir.path / "package";
  kt::write_file(file, "the package bytes");
  const std::string prehashed = kt::sign(file, KORVI_UPD_SECKEY, "korvi 0.3.1237");
  // The final false asks for the older form, which signs the file's bytes directly instead of
  // their hash. Both forms must verify.
  const std::string legacy = kt::sign(file, KORVI_UPD_SECKEY, "korvi 0.3.1237", false);
  const std::string by_other = kt::sign(file, other, "korvi 0.3.1237");
  auto lines = [](const std::string& sig) {
    std::vector<std::string> out;
    std::istringstream in(sig);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
  };
  // The four lines are the untrusted comment, the signature, the trusted comment and the global
  // signature, which covers the signature and the trusted comment together.
  auto L = lines(prehashed);
  // The signature line of the other key with our key id: the Ed25519 check itself must fail.
  auto forged_line = *base64_decode(lines(by_other)[1]);
  // The decoded line holds a 2-byte algorithm, an 8-byte key id and then the signature.
  // Overwriting just the id gets it past the key id comparison, with a signature made by the other
  // key left in place.
  std::memcpy(forged_line.data() + 2, key->key_id.data(), 8);
  const std::string forged = L[0] + "\n" + kt::base64(forged_line) + "\n" + L[2] + "\n" + L[3] + "\n";
  // The file signature still matches here, so only the global signature can catch the changed
  // comment.
  const std::string edited_comment = L[0] + "\n" + L[1] + "\ntrusted comment: korvi 9.9.9\n" + L[3] + "\n";

  struct Case {
    const char* what;
    std::string sig;
    std::string data;
    bool ok;
  } cases[] = {
      {"pre-hashed", prehashed, "the package bytes", true},
      {"whole file", legacy, "the package bytes", true},
      {"other bytes", prehashed, "the package bytez", false},
      {"other bytes, whole-file form", legacy, "the package bytes!", false},
      {"another key", by_other, "the package bytes", false},
      {"forged key id", forged, "the package bytes", false},
      {"edited trusted comment", edited_comment, "the package bytes", false},
      {"three lines", L[0] + "\n" + L[1] + "\n" + L[2] + "\n", "the package bytes", false},
      {"empty", "", "the package bytes", false},
  };
  for (const auto& c : cases) EXPECT_EQ(bool(verify(*key, c.sig, bytes_of(c.data))), c.ok) << c.what;
}

TEST(Updates, PackageUnpacksFilesDirectoriesAndLinks) {
  TempDir dir;
  ASSERT_TRUE(unpack_tar_gz(bytes_of(gzip(tar_of(good_entries()))), dir.path));
  // Not const because it is read with [], which yields an empty string for a missing path, so an
  // absent file shows up as a failed comparison.
  auto snap = snapshot(dir.path);
  EXPECT_EQ(snap[kExe], "file 493 #!/bin/sh\necho new\n");
  EXPECT_EQ(snap["Contents/Resources/notes.txt"], "file 420 new notes");  // set-id bit dropped
  EXPECT_EQ(snap["Contents/Resources/latest"], "link notes.txt");
  EXPECT_EQ(snap["Contents/Resources/same-notes"], "file 420 new notes");

  // What GNU tar writes, long names included.
  TempDir src;
  // At 234 characters the path is well beyond the 100-byte name field, and the 120-character link
  // target below is too, so the reader must handle tar's ways of storing long names.
  const std::string deep = "Contents/Resources/" + std::string(120, 'n') + "/" + std::string(90, 'm') + ".txt";
  kt::write_file(src.path / deep, "deep");
  fs::create_directory_symlink(std::string(120, 'n'), src.path / "Contents/Resources/short");
  TempDir out;
  ASSERT_TRUE(unpack_tar_gz(bytes_of(kt::tar_gz_of(src.path)), out.path));
  EXPECT_EQ(kt::read_file(out.path / deep), "deep");
  EXPECT_EQ(kt::read_file(out.path / "Contents/Resources/short" / (std::string(90, 'm') + ".txt")), "deep");
}

TEST(Updates, InstallSwapsTheDirectoryOrLeavesItUntouched) {
  TempDir dir;
  const fs::path bundle = dir.path / "Korvi Control.app";
  kt::write_file(bundle / kExe, "old shell");
  fs::permissions(bundle / kExe, fs::perms::owner_all);
  kt::write_file(bundle / "Contents/Resources/old.txt", "old");
  // Taken once before the loop, so every refusal is compared with the original bundle and damage
  // from one case can't become the baseline of the next.
  const auto before = snapshot(bundle);

  for (const auto& r : refused_packages()) {
    auto res = install_package(bundle, bytes_of(r.package), kExe);
    EXPECT_FALSE(res) << r.why;
    EXPECT_EQ(snapshot(bundle), before) << r.why;
    // The bundle is alone in its parent directory, so a count of one shows that no partly unpacked
    // copy or stray file stays beside it after a refusal.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 1) << r.why;
    EXPECT_FALSE(fs::exists("/tmp/korvi-absolute")) << r.why;
    EXPECT_FALSE(fs::exists(dir.path / "outside")) << r.why;
  }

  auto res = install_package(bundle, bytes_of(gzip(tar_of(good_entries()))), kExe);
  ASSERT_TRUE(res) << res.err();
  auto after = snapshot(bundle);
  EXPECT_EQ(after[kExe], "file 493 #!/bin/sh\necho new\n");
  // The old resource is gone, which shows that the directory is replaced as a whole rather than
  // unpacked over.
  EXPECT_FALSE(after.count("Contents/Resources/old.txt"));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 1);
}

// ---- the whole check against a loopback server ----

namespace {

// Builds one package and a set of signatures that each differ from the good one in a single
// respect: form, key, signed bytes, or trusted comment. The strings are held in memory, so the
// server can serve them without going back to the directory.
struct Fixtures {
  TempDir dir;
  std::string package, sig, sig_legacy, sig_other_key, sig_other_bytes, sig_edited_comment, sig_040, sig_old;

  Fixtures() {
    const fs::path other = kt::make_key(dir.path, "other");
    kt::write_file(dir.path / "app" / kExe, "#!/bin/sh\n");
    package = kt::tar_gz_of(dir.path / "app");
    // Nothing else here writes this file, so the signing below depends on the tar_gz_of call
    // having left the archive beside the directory, and must come after it.
    const fs::path pkg = dir.path / "app.tar.gz";
    sig = kt::sign(pkg, KORVI_UPD_SECKEY, "korvi 0.3.1237");
    sig_legacy = kt::sign(pkg, KORVI_UPD_SECKEY, "korvi 0.3.1237", false);
    sig_other_key = kt::sign(pkg, other, "korvi 0.3.1237");
    // Signs the package plus one extra byte with the right key, so the signature is valid in
    // itself but belongs to other content.
    kt::write_file(dir.path / "other-bytes", package + "x");
    sig_other_bytes = kt::sign(dir.path / "other-bytes", KORVI_UPD_SECKEY, "korvi 0.3.1237");
    sig_edited_comment = sig;
    // Both texts are 14 characters, so only the version in the comment changes and the line
    // structure stays intact.
    sig_edited_comment.replace(sig_edited_comment.find("korvi 0.3.1237"), 14, "korvi 0.3.1299");
    sig_040 = kt::sign(pkg, KORVI_UPD_SECKEY, "korvi 0.4.0");
    // A real, correctly signed package of an old release.
    sig_old = kt::sign(pkg, KORVI_UPD_SECKEY, "korvi 0.0.1 (an old release)");
  }
};

}  // namespace

TEST(Updates, OnlyACorrectlySignedNewerPackageIsStaged) {
  Fixtures fx;
  struct Case {
    const char* what;
    int status;
    std::string reply;                     // the endpoint's JSON
    // When set, the server sends only this many bytes of the package.
    std::optional<size_t> cut_package_at;  // the download stops early
    enum { error, none, staged } expect;
    bool required = false;
  };
  // The "@" stands for the server's address, which isn't known until a server is running. The
  // signature is base64 encoded, which also keeps its line breaks out of the JSON string.
  auto offer = [](const std::string& version, const std::string& sig, const std::string& extra = "") {
    return R"({"version":")" + version + R"(","notes":"Fixes","url":"@/pkg.tar.gz","signature":")" + kt::base64(sig) +
           "\"" + extra + "}";
  };
  const Case cases[] = {
      {"newer", 200, offer("0.3.1237", fx.sig), {}, Case::staged},
      {"newer, whole-file signature", 200, offer("0.3.1237", fx.sig_legacy), {}, Case::staged},
      {"required true", 200, offer("0.4.0", fx.sig_040, R"(,"required":true)"), {}, Case::staged, true},
      {"required as text", 200, offer("0.4.0", fx.sig_040, R"(,"required":"true")"), {}, Case::staged, false},
      {"an old release offered as newer", 200, offer("0.3.1237", fx.sig_old), {}, Case::error},
      {"signed for another newer version", 200, offer("0.4.0", fx.sig), {}, Case::error},
      {"older", 200, offer("0.3.1235", fx.sig), {}, Case::none},
      {"same version", 200, offer("0.3.1236", fx.sig), {}, Case::none},
      {"no update", 204, "", {}, Case::none},
      {"bad signature", 200, offer("0.3.1237", fx.sig_other_bytes), {}, Case::error},
      {"wrong key id", 200, offer("0.3.1237", fx.sig_other_key), {}, Case::error},
      {"bad global signature", 200, offer("0.3.1237", fx.sig_edited_comment), {}, Case::error},
      {"truncated download", 200, offer("0.3.1237", fx.sig), fx.package.size() / 2, Case::error},
      {"server error", 500, R"({"detail":"boom"})", {}, Case::error},
      {"unreadable reply", 200, "<html>", {}, Case::error},
      {"version not semantic", 200, offer("next", fx.sig), {}, Case::error},
  };
  for (const auto& c : cases) {
    // A copy, because the cases are const and the address has to be filled in for each new server.
    std::string reply = c.reply;
    // The handler captures `reply` by reference, so it serves the text as completed below.
    // Capturing by value would send the "@" unresolved. The replacement must therefore stay
    // between starting the server and the check.
    kt::UpdateServer server(0, [&](const std::string& target) {
      if (target == "/pkg.tar.gz") return kt::Reply{200, "application/gzip", fx.package, c.cut_package_at};
      return kt::Reply{c.status, "application/json", reply};
    });
    if (auto at = reply.find("@/pkg"); at != std::string::npos) reply.replace(at, 1, server.base());
    context::UpdaterConfig config{
        {server.base() + "/v1/app/update/{{target}}/{{arch}}/{{current_version}}?edition=customer"},
        KORVI_UPD_PUBKEY_B64};
    // The result has two levels: a failed check is an error, while a successful one may still hold
    // nothing, meaning there is no newer version.
    auto got = check_for_update(config, "0.3.1236");
    ASSERT_FALSE(server.requests().empty()) << c.what;
    EXPECT_EQ(server.requests()[0], "/v1/app/update/linux/x86_64/0.3.1236?edition=customer") << c.what;
    switch (c.expect) {
      case Case::error:
        EXPECT_FALSE(got) << c.what;
        break;
      case Case::none:
        ASSERT_TRUE(got) << c.what << ": " << got.err();
        EXPECT_FALSE(*got) << c.what;
        // A single request means that only the endpoint was asked and the package was never
        // fetched.
        EXPECT_EQ(server.requests().size(), 1u) << c.what << ": no download without a newer version";
        break;
      case Case::staged:
        ASSERT_TRUE(got && *got) << c.what << ": " << (got ? "nothing offered" : got.err());
        EXPECT_EQ((*got)->notes, "Fixes") << c.what;
        EXPECT_EQ((*got)->required, c.required) << c.what;
        EXPECT_EQ(std::string((*got)->package.begin(), (*got)->package.end()), fx.package) << c.what;
        break;
    }
  }
}

// The version must stand as a separate word in the comment. Longer numbers such as 0.3.12370 or
// 10.3.1237, a "-beta" suffix and a "korvi-" prefix don't count, though all contain the text. An
// empty version is never named, even by a comment that ends in a space.
TEST(Updates, TheTrustedCommentMustNameTheOfferedVersion) {
  struct Case {
    const char* comment;
    const char* version;
    bool names;
  } cases[] = {
      {"korvi 0.3.1237", "0.3.1237", true},
      {"korvi 0.3.1237 (spring release)", "0.3.1237", true},
      {"0.3.1237", "0.3.1237", true},
      {"korvi 0.0.1 (an old release)", "0.3.1237", false},
      {"korvi 0.3.12370", "0.3.1237", false},
      {"korvi 10.3.1237", "0.3.1237", false},
      {"korvi 0.3.1237-beta", "0.3.1237", false},
      {"korvi-0.3.1237", "0.3.1237", false},
      {"timestamp:1700000000\tfile:app.tar.gz\thashed", "0.3.1237", false},
      {"korvi ", "", false},
  };
  for (const auto& c : cases) EXPECT_EQ(comment_names_version(c.comment, c.version), c.names) << c.comment;
}

TEST(Updates, AnUnusableKeyOrEndpointFailsWithoutARequest) {
  // A live server that would answer, so an empty request list proves that the check gave up
  // beforehand and not that a connection failed.
  kt::UpdateServer server(0, [](const std::string&) { return kt::Reply{204}; });
  const std::string endpoint = server.base() + "/v1/app/update/{{target}}/{{arch}}/{{current_version}}";
  EXPECT_FALSE(check_for_update({{endpoint}, "bm90IGEga2V5"}, "0.3.1236"));
  // The key is good here, and the empty endpoint list alone must cause the failure.
  EXPECT_FALSE(check_for_update({{}, KORVI_UPD_PUBKEY_B64}, "0.3.1236"));
  EXPECT_TRUE(server.requests().empty());
}
