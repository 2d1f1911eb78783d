/*
 * Turns a list of paths into records of name, content type and base64 content, then into JSON.
 * Each path is measured first, then read through a descriptor that is checked again, because the
 * file may change in between. The reader returns one byte more than allowed to signal an oversized
 * file, and the running total of raw bytes decides how much room the next file gets.
 */
#include "files.hpp"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <map>

#include "../framework/child_process.hpp"
#include "../framework/gobject_ptr.hpp"
#include "../framework/log.hpp"

namespace korvi::clipboard {

std::string mime_for(std::string_view file_name) {
  static const std::map<std::string, std::string, std::less<>> types = {
      {"md", "text/markdown"},
      {"txt", "text/plain"},
      {"csv", "text/csv"},
      {"pdf", "application/pdf"},
      {"rtf", "application/rtf"},
      {"doc", "application/msword"},
      {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
      {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
      {"pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
      {"json", "application/json"},
      {"zip", "application/zip"},
      {"png", "image/png"},
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"gif", "image/gif"},
      {"webp", "image/webp"},
      {"heic", "image/heic"},
  };
  // "a.tar.gz" looks up "gz", which is not listed and gives the generic type; a file named just
  // "PDF" looks up "pdf" and gets the PDF type.
  auto dot = file_name.rfind('.');
  std::string ext(dot == std::string_view::npos ? file_name : file_name.substr(dot + 1));
  for (char& c : ext) c = g_ascii_tolower(c);
  auto it = types.find(ext);
  return it == types.end() ? "application/octet-stream" : it->second;
}

namespace {

// Closes the descriptor on every return path of the reader; a negative value from a failed open is
// left alone.
struct Fd {
  int fd;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

std::string base64(const std::string& bytes) {
  fw::gchar_ptr text(g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size()));
  return text ? std::string(text.get()) : std::string();
}

}  // namespace

std::optional<std::string> read_at_most(const std::string& path, std::uint64_t max_bytes) {
  // Non-blocking so that a path swapped for a FIFO after the caller's check cannot hang the
  // open; the descriptor's own metadata then decides.
  Fd f{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK)};
  if (f.fd < 0) return std::nullopt;
  struct stat st {};
  if (::fstat(f.fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  // The extra byte lets the caller tell "exactly full" from "too long": with a limit of 10, a file
  // of 10 bytes gives 10 and a longer one gives 11.
  const std::uint64_t cap = max_bytes + 1;
  std::string data;
  data.reserve(std::min<std::uint64_t>(std::uint64_t(std::max<off_t>(st.st_size, 0)) + 1, cap));
  constexpr std::uint64_t chunk = 1 << 20;
  while (data.size() < cap) {
    const std::size_t have = data.size();
    const std::size_t want = std::min<std::uint64_t>(chunk, cap - have);
    // The string grows before the read and is cut back to what arrived; a short read is not the
    // end of the file, only a read of 0 is.
    data.resize(have + want);
    ssize_t n = ::read(f.fd, data.data() + have, want);
    if (n < 0 && errno == EINTR) {
      // Without this cut, the zero bytes added for the interrupted read would count as content.
      data.resize(have);
      continue;
    }
    if (n < 0) return std::nullopt;
    data.resize(have + std::size_t(n));
    if (n == 0) break;
  }
  return data;
}

std::vector<ClipboardFile> read_files(const std::vector<std::string>& paths, const Limits& limits) {
  std::vector<ClipboardFile> out;
  std::uint64_t used = 0;
  std::size_t over_budget = 0;
  for (const auto& path : paths) {
    // Counts accepted records, so skipped paths do not use up places.
    if (out.size() >= limits.max_files) break;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    const auto size = std::uint64_t(std::max<off_t>(st.st_size, 0));
    if (size > limits.max_file_bytes) continue;
    const std::string name = std::filesystem::path(path).filename().string();
    if (name.empty()) continue;
    // The subtraction cannot wrap, since an accepted file is never larger than the room it was
    // given. With the default limits, two files of 26,214,400 bytes leave 14,680,064 for the
    // third.
    const std::uint64_t room = std::min(limits.max_file_bytes, limits.max_reply_bytes - used);
    if (size > room) {
      ++over_budget;
      // Goes on rather than stopping, because a smaller file later in the list may still fit.
      continue;
    }
    auto data = read_at_most(path, room);
    if (!data) continue;
    if (data->size() > room) {
      // Grew since it was measured: over the file limit, or past what is left of the reply.
      if (data->size() <= limits.max_file_bytes) ++over_budget;
      continue;
    }
    // The budget counts raw bytes; the base64 text is about a third longer.
    used += data->size();
    out.push_back({fw::to_utf8_lossy(name), mime_for(name), base64(*data)});
  }
  if (over_budget)
    fw::log_line("clipboard_files: left out " + std::to_string(over_budget) + " file(s) past the reply's " +
                 std::to_string(limits.max_reply_bytes) + " bytes");
  return out;
}

fw::json to_json(const std::vector<ClipboardFile>& files) {
  // Created as an array explicitly, so that no files gives [] and not null.
  fw::json list = fw::json::array();
  for (const auto& f : files) list.push_back({{"name", f.name}, {"mime", f.mime}, {"data_base64", f.data_base64}});
  return list;
}

}  // namespace korvi::clipboard
