#pragma once
// Reading pasted files into upload-ready records, within per-file and per-reply limits.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "../framework/app.hpp"

namespace korvi::clipboard {

struct ClipboardFile {
  std::string name;  // last path component, invalid UTF-8 replaced
  std::string mime;
  std::string data_base64;
};

struct Limits {
  std::size_t max_files = 10;
  std::uint64_t max_file_bytes = 26'214'400;
  // The whole reply crosses the bridge as one JSON text that the page parses at once; past this
  // many raw bytes, further files are left out so a paste cannot stall the page.
  std::uint64_t max_reply_bytes = 64ull << 20;
};

// Content type from the file name's extension (the text after the last ".", or the whole name).
std::string mime_for(std::string_view file_name);

// Reads a regular file, but never more than max_bytes + 1 bytes: a result longer than max_bytes
// means the file is over the limit, however large it has grown since it was measured.
// Nothing for a file that cannot be opened or read, or that is not a regular file. Blocking.
std::optional<std::string> read_at_most(const std::string& path, std::uint64_t max_bytes);

// The records for `paths` in order: regular files within the limits; anything else is left out
// silently and does not count towards max_files. Blocking.
std::vector<ClipboardFile> read_files(const std::vector<std::string>& paths, const Limits& limits = {});

fw::json to_json(const std::vector<ClipboardFile>& files);

}  // namespace korvi::clipboard
