/*
 * Converts between local paths and the two clipboard text formats for files. Both readers split
 * the text into trimmed lines and pass them through the same URI check, differing only in the
 * leading action line. The writers take finished URIs, so paths go through file_uris first.
 */
#include "uri_list.hpp"

#include <glib.h>

#include "../framework/gobject_ptr.hpp"

namespace korvi::clipboard {

namespace {

// Removes the carriage return left by CRLF line ends and any NUL at either end, which would
// otherwise make append_path refuse the line.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\0'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\0'))
    s.remove_suffix(1);
  return s;
}

// The views point into the given text and must not outlive it. A final line break adds no empty
// line: "a\r\nb\r\n" gives "a" and "b".
std::vector<std::string_view> lines(std::string_view text) {
  std::vector<std::string_view> out;
  while (!text.empty()) {
    auto nl = text.find('\n');
    out.push_back(trim(text.substr(0, nl)));
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
  }
  return out;
}

// A file URI names a file here only without a host or with this machine's own name.
bool local_host(const char* host) {
  return !host || !*host || g_ascii_strcasecmp(host, "localhost") == 0 ||
         g_ascii_strcasecmp(host, g_get_host_name()) == 0;
}

void append_path(std::string_view line, std::vector<std::string>& out) {
  // A NUL inside the line would cut the URI short when it is passed as a C string.
  if (line.empty() || line.front() == '#' || line.find('\0') != std::string_view::npos) return;
  const std::string uri(line);
  gchar* host = nullptr;
  // Percent-decoding, rejecting escaped NULs and slashes and anything but file: URIs.
  fw::gchar_ptr path(g_filename_from_uri(uri.c_str(), &host, nullptr));
  // Takes over the host string at once, so it is freed whether or not the path is accepted.
  fw::gchar_ptr host_owner(host);
  if (path && local_host(host)) out.emplace_back(path.get());
}

}  // namespace

std::vector<std::string> paths_from_uri_list(std::string_view text) {
  std::vector<std::string> out;
  for (auto line : lines(text)) append_path(line, out);
  return out;
}

std::vector<std::string> paths_from_copied_files(std::string_view text) {
  auto all = lines(text);
  if (all.empty() || (all.front() != "copy" && all.front() != "cut")) return {};
  std::vector<std::string> out;
  for (std::size_t i = 1; i < all.size(); ++i) append_path(all[i], out);
  return out;
}

std::vector<std::string> file_uris(const std::vector<std::string>& paths) {
  std::vector<std::string> out;
  for (const auto& p : paths) {
    // Relative paths have no file URI; the rest are escaped as URIs need.
    if (fw::gchar_ptr uri{g_filename_to_uri(p.c_str(), nullptr, nullptr)}) out.emplace_back(uri.get());
  }
  return out;
}

std::string uri_list(const std::vector<std::string>& uris) {
  std::string out;
  for (const auto& u : uris) out += u + "\r\n";
  return out;
}

// Line breaks stand between entries only, unlike uri_list, which ends every entry with CRLF.
std::string copied_files(const std::vector<std::string>& uris) {
  std::string out = "copy";
  for (const auto& u : uris) out += "\n" + u;
  return out;
}

}  // namespace korvi::clipboard
