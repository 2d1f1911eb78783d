#include <libsoup/soup.h>

#include <cstdint>

#include "multipart.hpp"

namespace korvi_api {

namespace {

bool fits_in(const std::string& body, const char* data, size_t len) {
  if (len > body.size()) return false;
  const auto begin = reinterpret_cast<std::uintptr_t>(body.data()), end = begin + body.size();
  const auto at = reinterpret_cast<std::uintptr_t>(data);
  return at < begin || at > end || len <= end - at;
}

}  // namespace

std::optional<std::vector<FormPart>> parse_multipart(const std::string& content_type, const std::string& body) {
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_REQUEST);
  soup_message_headers_replace(headers, "Content-Type", content_type.c_str());
  // libsoup reads a part's headers as C text, up to a NUL: the body's own terminator (std::string
  // keeps one past its end) stops it, where a copy of just its bytes would let it read past them.
  GBytes* bytes = g_bytes_new_static(body.data(), body.size());
  SoupMultipart* mp = soup_multipart_new_from_message(headers, bytes);
  g_bytes_unref(bytes);
  soup_message_headers_unref(headers);
  if (!mp) return std::nullopt;
  std::vector<FormPart> parts;
  for (int i = 0; i < soup_multipart_get_length(mp); ++i) {
    SoupMessageHeaders* ph = nullptr;
    GBytes* pb = nullptr;
    if (!soup_multipart_get_part(mp, i, &ph, &pb)) continue;
    FormPart part;
    char* disposition = nullptr;
    GHashTable* params = nullptr;
    if (soup_message_headers_get_content_disposition(ph, &disposition, &params)) {
      if (auto* n = static_cast<const char*>(g_hash_table_lookup(params, "name"))) part.name = n;
      if (auto* f = static_cast<const char*>(g_hash_table_lookup(params, "filename"))) part.filename = f;
      g_free(disposition);
      g_hash_table_destroy(params);
    }
    if (const char* raw = soup_message_headers_get_one(ph, "Content-Disposition")) {
      std::string header = raw;
      auto at = header.find("filename=\"");
      if (at != std::string::npos) {
        // Browsers send backslashes as they are and a quote as %22, so the name ends at the next quote.
        part.sent_filename = header.substr(at + 10, header.find('"', at + 10) - (at + 10));
      }
    }
    if (const char* ct = soup_message_headers_get_content_type(ph, nullptr)) part.content_type = ct;
    gsize len = 0;
    const char* data = static_cast<const char*>(g_bytes_get_data(pb, &len));
    // A part whose headers run on into the next boundary is given a length past the body's end;
    // such a body is malformed as a whole.
    if (!fits_in(body, data, len)) {
      soup_multipart_free(mp);
      return std::nullopt;
    }
    part.data.assign(data ? data : "", len);
    parts.push_back(std::move(part));
  }
  soup_multipart_free(mp);
  return parts;
}

}  // namespace korvi_api
