/*
 * Inflates a gzip-compressed tar in memory and unpacks it below one directory. unpack_tar_gz walks
 * the tar block by block: a header is parsed, long-name records are held back for the entry after
 * them, and Extractor creates that entry relative to an open root descriptor. Entry names are
 * split and checked first, and parent directories are opened one component at a time. Symbolic
 * link targets get only a first check on creation, so links_stay_inside must run after the last
 * entry, when the whole tree exists.
 */
#include "archive.hpp"

#include <fcntl.h>
#include <gio/gio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <deque>
#include <optional>
#include <string_view>
#include <vector>

#include "../framework/gobject_ptr.hpp"

namespace korvi::updates {

namespace fs = std::filesystem;

namespace {

// Owns one file descriptor and closes it on destruction; a negative value means none. Moving hands
// over ownership, so each descriptor is closed once.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(Fd&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
  Fd& operator=(Fd&& o) noexcept {
    if (this != &o) {
      reset();
      fd_ = std::exchange(o.fd_, -1);
    }
    return *this;
  }
  ~Fd() { reset(); }
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }

 private:
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  int fd_;
};

// Reads errno while building the message, so call it before another system call can overwrite the
// value.
fw::error sys_error(const std::string& what) { return fw::error{what + ": " + std::strerror(errno)}; }

using Components = std::vector<std::string>;

// True when a name holds a NUL or another control byte. A pax record keeps every byte of its
// value, but the file system reads a name only up to its first NUL, so "..\0" would pass every
// check below and still be "..".
bool has_control_byte(std::string_view s) {
  for (unsigned char c : s)
    if (c < 0x20 || c == 0x7f) return true;
  return false;
}

// Splits an archive path into its components. Leading "./", empty and "." components are
// dropped; an absolute path, a ".." component or a control byte makes the name unusable.
std::optional<Components> components_of(std::string_view path) {
  if (path.empty() || path.front() == '/' || has_control_byte(path)) return std::nullopt;
  // "./a//b/" gives {"a", "b"}. "./" gives an empty list, which callers must tell apart from
  // nullopt.
  Components out;
  while (!path.empty()) {
    size_t slash = path.find('/');
    std::string_view c = path.substr(0, slash);
    if (c == "..") return std::nullopt;
    if (!c.empty() && c != ".") out.emplace_back(c);
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return out;
}

std::string join(const Components& c, size_t count) {
  std::string out;
  for (size_t i = 0; i < count; ++i) out += (i ? "/" : "") + c[i];
  return out;
}

// Opens (creating when missing) each parent directory of `path` under `root` without following
// any symbolic link, so nothing is ever written outside `root` through a link.
fw::result<Fd> open_parent(int root, const Components& path) {
  // A duplicate, so that closing the result leaves the caller's `root` open. A one-component path
  // returns it directly.
  Fd cur(::fcntl(root, F_DUPFD_CLOEXEC, 0));
  if (!cur) return sys_error("dup");
  // For "a/b/c.txt" this opens "a", then "b" inside it, and leaves "c.txt" to the caller. One
  // component per step is needed because O_NOFOLLOW guards only the last component of a path.
  for (size_t i = 0; i + 1 < path.size(); ++i) {
    const char* name = path[i].c_str();
    int fd = ::openat(cur.get(), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) {
      // EEXIST is accepted in case the directory has appeared since the first attempt; the second
      // open repeats the same link and directory tests.
      if (::mkdirat(cur.get(), name, 0755) != 0 && errno != EEXIST) return sys_error("mkdir " + join(path, i + 1));
      fd = ::openat(cur.get(), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }
    if (fd < 0) return sys_error("entry " + join(path, path.size()) + " does not lie in a plain directory");
    cur = Fd(fd);
  }
  return cur;
}

fw::result<void> write_file(int dir, const std::string& name, const std::string& rel, std::string_view body,
                            mode_t mode) {
  // O_EXCL makes an existing name an error, so a repeated entry fails instead of overwriting the
  // earlier file. Access stays owner-only until fchmod sets the final bits, which the umask does
  // not reduce.
  Fd fd(::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd) return sys_error("create " + rel);
  while (!body.empty()) {
    ssize_t n = ::write(fd.get(), body.data(), body.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return sys_error("write " + rel);
    body.remove_prefix(size_t(n));
  }
  // Permission bits only: a package never installs set-id or sticky files.
  if (::fchmod(fd.get(), mode & 0777) != 0) return sys_error("chmod " + rel);
  return {};
}

// ---- tar ----

constexpr size_t kBlock = 512;

struct Header {
  std::string name, link;
  char type = 0;
  mode_t mode = 0;
  std::uint64_t size = 0;
};

std::string field(const char* p, size_t n) { return std::string(p, ::strnlen(p, n)); }

// Accepts leading spaces, octal digits, then only spaces or NULs: "0000644\0" gives 6*64 + 4*8 + 4
// = 420. A field without digits is refused, not read as zero.
std::optional<std::uint64_t> octal(const char* p, size_t n) {
  std::uint64_t v = 0;
  size_t i = 0;
  while (i < n && p[i] == ' ') ++i;
  bool any = false;
  for (; i < n && p[i] >= '0' && p[i] <= '7'; ++i, any = true) {
    // Below 2^60, v * 8 + 7 stays under 2^63, so the next line cannot wrap.
    if (v >> 60) return std::nullopt;
    v = v * 8 + std::uint64_t(p[i] - '0');
  }
  for (; i < n; ++i)
    if (p[i] != ' ' && p[i] != '\0') return std::nullopt;
  if (!any) return std::nullopt;
  return v;
}

bool all_zero(const char* p) {
  for (size_t i = 0; i < kBlock; ++i)
    if (p[i]) return false;
  return true;
}

fw::result<Header> parse_header(const char* b) {
  auto sum = octal(b + 148, 8);
  std::uint64_t actual = 0;
  // The checksum's own eight bytes count as spaces, adding 8 * 32 = 256. Bytes are summed
  // unsigned, so the result does not depend on whether char is signed.
  for (size_t i = 0; i < kBlock; ++i) actual += (i >= 148 && i < 156) ? ' ' : static_cast<unsigned char>(b[i]);
  if (!sum || *sum != actual) return fw::error{"archive header checksum mismatch"};
  Header h;
  h.type = b[156];
  auto size = octal(b + 124, 12);
  auto mode = octal(b + 100, 8);
  if (!size || !mode) return fw::error{"archive header has a bad size or mode"};
  h.size = *size;
  h.mode = mode_t(*mode);
  h.name = field(b, 100);
  h.link = field(b + 157, 100);
  // ustar keeps the front of a long path in a separate prefix field: "usr/share" and "a.png"
  // become "usr/share/a.png".
  if (std::memcmp(b + 257, "ustar", 5) == 0 && b[345]) h.name = field(b + 345, 155) + "/" + h.name;
  return h;
}

// pax records: "<length> <key>=<value>\n"; only the names matter here.
fw::result<void> apply_pax(std::string_view data, std::optional<std::string>& name, std::optional<std::string>& link) {
  while (!data.empty()) {
    size_t sp = data.find(' ');
    if (sp == std::string_view::npos) return fw::error{"malformed pax record"};
    // The length covers the whole record, its own digits included: "12 path=a/b\n" is 2 + 1 + 8 +
    // 1 = 12 bytes, so `rec` is the 8 bytes from offset 3.
    size_t len = 0;
    for (char c : data.substr(0, sp)) {
      // Testing `len` before each further digit keeps a long run of digits from overflowing it.
      if (c < '0' || c > '9' || len > data.size()) return fw::error{"malformed pax record"};
      len = len * 10 + size_t(c - '0');
    }
    // Also catches a record without digits, where `len` is 0, and keeps len - sp - 2 from
    // wrapping.
    if (len <= sp + 1 || len > data.size() || data[len - 1] != '\n') return fw::error{"malformed pax record"};
    std::string_view rec = data.substr(sp + 1, len - sp - 2);
    size_t eq = rec.find('=');
    if (eq != std::string_view::npos) {
      std::string_view key = rec.substr(0, eq), value = rec.substr(eq + 1);
      if (key == "path")
        name = std::string(value);
      else if (key == "linkpath")
        link = std::string(value);
    }
    data.remove_prefix(len);
  }
  return {};
}

// Creates one entry per call under `root_`, a borrowed descriptor that must stay open meanwhile. A
// hard link needs its target unpacked by an earlier call.
class Extractor {
 public:
  explicit Extractor(int root) : root_(root) {}

  fw::result<void> entry(const Header& h, std::string_view body) {
    auto path = components_of(h.name);
    if (!path) return fw::error{"archive entry " + h.name + " leaves the application directory"};
    if (path->empty()) return {};  // the archive's own root, "./"
    const std::string rel = join(*path, path->size());
    auto parent = open_parent(root_, *path);
    if (!parent) return fw::error{parent.err()};
    const int dir = parent->get();
    const std::string& name = path->back();
    switch (h.type) {
      case '0':
      case '\0':
      case '7':
        return write_file(dir, name, rel, body, h.mode);
      case '5': {
        // The directory may exist already, for instance because open_parent made it for an earlier
        // entry. A link to a directory does not count as one.
        if (::mkdirat(dir, name.c_str(), 0755) == 0) return {};
        struct stat st;
        if (errno == EEXIST && ::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode))
          return {};
        return sys_error("mkdir " + rel);
      }
      case '2':
        // Checked again once everything is in place (links may point through later links).
        if (h.link.empty() || h.link.front() == '/' || has_control_byte(h.link))
          return fw::error{"archive link " + rel + " points outside the application directory"};
        if (::symlinkat(h.link.c_str(), dir, name.c_str()) != 0) return sys_error("symlink " + rel);
        return {};
      case '1': {
        // A hard link's target is named from the archive root, not from the link's directory, so
        // it is checked like an entry name.
        auto target = components_of(h.link);
        if (!target || target->empty())
          return fw::error{"archive hard link " + rel + " points outside the application directory"};
        auto tdir = open_parent(root_, *target);
        if (!tdir) return fw::error{tdir.err()};
        // With flags 0 a target that is a symbolic link is not followed; the new name is then a
        // link that links_stay_inside examines too.
        if (::linkat(tdir->get(), target->back().c_str(), dir, name.c_str(), 0) != 0) return sys_error("link " + rel);
        return {};
      }
      default:
        return fw::error{"archive entry " + rel + " is of a kind a package may not hold"};
    }
  }

 private:
  int root_;
};

}  // namespace

fw::result<std::string> gunzip(std::span<const std::uint8_t> data) {
  fw::gobj<GZlibDecompressor> conv(g_zlib_decompressor_new(G_ZLIB_COMPRESSOR_FORMAT_GZIP));
  std::string out;
  size_t in_pos = 0;
  std::vector<char> buf(256 * 1024);
  for (;;) {
    gsize read = 0, written = 0;
    GError* err = nullptr;
    GConverterResult r = g_converter_convert(G_CONVERTER(conv.get()), data.data() + in_pos, data.size() - in_pos,
                                             buf.data(), buf.size(), G_CONVERTER_INPUT_AT_END, &read, &written, &err);
    fw::gerror_ptr guard(err);
    if (r == G_CONVERTER_ERROR) return fw::error{std::string("package is not gzip data: ") + err->message};
    // A round that neither reads nor writes makes no progress, and repeating it would loop
    // forever.
    if (r != G_CONVERTER_FINISHED && read == 0 && written == 0) return fw::error{"package's gzip stream is cut short"};
    in_pos += read;
    out.append(buf.data(), written);
    if (r == G_CONVERTER_FINISHED) {
      // A second gzip member after the first is refused here as well.
      if (in_pos != data.size()) return fw::error{"package has data after its gzip stream"};
      return out;
    }
  }
}

fw::result<void> unpack_tar_gz(std::span<const std::uint8_t> tar_gz, const fs::path& dest) {
  auto tar = gunzip(tar_gz);
  if (!tar) return fw::error{tar.err()};
  Fd root(::open(dest.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!root) return sys_error("open " + dest.string());
  Extractor ex(root.get());

  const std::string& t = *tar;
  std::optional<std::string> long_name, long_link;
  size_t pos = 0;
  bool ended = false;
  while (pos + kBlock <= t.size()) {
    const char* b = t.data() + pos;
    // One zero block ends the archive; what follows it is not read.
    if (all_zero(b)) {
      ended = true;
      break;
    }
    auto h = parse_header(b);
    if (!h) return fw::error{h.err()};
    pos += kBlock;
    // Comparing with what is left, before adding, keeps a huge size from wrapping `pos` or the
    // rounding below.
    if (h->size > t.size() - pos) return fw::error{"archive is cut short"};
    std::string_view body(t.data() + pos, size_t(h->size));
    // Bodies are padded to whole blocks: 700 bytes take (700 + 511) / 512 = 2 blocks, so `pos`
    // moves by 1024.
    pos += (size_t(h->size) + kBlock - 1) / kBlock * kBlock;
    if (pos > t.size()) return fw::error{"archive is cut short"};

    // Each `continue` moves on to the next header, so a saved name waits for the next real entry.
    // The exchange below then clears it, so later entries keep their own names.
    switch (h->type) {
      case 'L':  // GNU long name / long link target for the next entry
        long_name = field(body.data(), body.size());
        continue;
      case 'K':
        long_link = field(body.data(), body.size());
        continue;
      case 'x':
        if (auto r = apply_pax(body, long_name, long_link); !r) return r;
        continue;
      case 'g':  // global pax settings carry nothing we use
        continue;
      default:
        break;
    }
    if (long_name) h->name = *std::exchange(long_name, std::nullopt);
    if (long_link) h->link = *std::exchange(long_link, std::nullopt);
    if (auto r = ex.entry(*h, body); !r) return r;
  }
  if (!ended) return fw::error{"archive has no end marker"};
  return links_stay_inside(dest);
}

fw::result<void> links_stay_inside(const fs::path& root) {
  Fd rootfd(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!rootfd) return sys_error("open " + root.string());
  std::error_code ec;
  for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_symlink(ec)) continue;
    const std::string rel = it->path().lexically_relative(root).string();
    auto where = components_of(rel);
    if (!where || where->empty()) return fw::error{"unexpected path " + rel};
    // `cur` holds components already resolved, `rest` those still to walk. For bin/tool ->
    // ../lib/x, `cur` starts as {bin}; "tool" proves to be a link and is replaced by "..", "lib",
    // "x"; ".." removes "bin", and the walk ends at lib/x. With ../../x the second ".." finds
    // `cur` empty and fails.
    Components cur(where->begin(), where->end() - 1);
    std::deque<std::string> rest{where->back()};
    // Resolve one component at a time; a link's target is spliced in front of what is left.
    for (int hops = 0; !rest.empty();) {
      std::string c = std::move(rest.front());
      rest.pop_front();
      if (c.empty() || c == ".") continue;
      if (c == "..") {
        if (cur.empty()) return fw::error{"archive link " + rel + " leads outside the application directory"};
        cur.pop_back();
        continue;
      }
      cur.push_back(c);
      const std::string probe = join(cur, cur.size());
      struct stat st;
      // A missing component is treated as a plain name, so a dangling link passes if its path
      // stays inside.
      if (::fstatat(rootfd.get(), probe.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(st.st_mode)) continue;
      // Counts the links followed for one starting link, which ends cycles such as a -> b -> a.
      if (++hops > 40) return fw::error{"archive link " + rel + " loops"};
      std::string target(PATH_MAX, '\0');
      ssize_t n = ::readlinkat(rootfd.get(), probe.c_str(), target.data(), target.size());
      if (n < 0) return sys_error("readlink " + probe);
      target.resize(size_t(n));
      if (target.empty() || target.front() == '/')
        return fw::error{"archive link " + rel + " leads outside the application directory"};
      cur.pop_back();
      std::deque<std::string> spliced;
      for (std::string_view s = target;;) {
        size_t slash = s.find('/');
        spliced.emplace_back(s.substr(0, slash));
        if (slash == std::string_view::npos) break;
        s.remove_prefix(slash + 1);
      }
      rest.insert(rest.begin(), spliced.begin(), spliced.end());
    }
  }
  if (ec) return fw::error{"walking the unpacked package failed: " + ec.message()};
  return {};
}

}  // namespace korvi::updates
