/*
 * Answers page requests from a table of compressed files held in memory. A URL is reduced to a
 * lookup key, a few variants of the key are tried in turn, and the first entry that decompresses
 * is returned with its content type. HTML pages also get a content security policy that lists the
 * digests of the scripts they may run. The table is only read here, and each request gets its own
 * decompressed copy.
 */
#include "assets.hpp"

#include <brotli/decode.h>

#include <algorithm>

namespace korvi::context {

// Binary search, so the entries must be sorted by path in byte order; an unsorted table would miss
// paths it holds.
const AssetEntry* AssetTable::find(std::string_view path) const {
  auto it = std::lower_bound(entries.begin(), entries.end(), path,
                             [](const AssetEntry& e, std::string_view p) { return e.path < p; });
  // lower_bound gives the first path not less than the one asked for, which may be a different
  // one.
  return it != entries.end() && it->path == path ? &*it : nullptr;
}

std::optional<std::vector<std::uint8_t>> AssetTable::get(std::string_view path) const {
  const AssetEntry* e = find(path);
  if (!e) return std::nullopt;
  return brotli_decompress(e->data);
}

std::vector<std::string> AssetTable::csp_hashes(std::string_view path) const {
  std::vector<std::string> out = script_digests;
  if (auto it = page_digests.find(std::string(path)); it != page_digests.end())
    out.insert(out.end(), it->second.begin(), it->second.end());
  return out;
}

std::optional<std::vector<std::uint8_t>> brotli_decompress(std::span<const std::uint8_t> in) {
  BrotliDecoderState* st = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (!st) return std::nullopt;
  // The floor of 64 also keeps the doubling below working for empty input, as twice 0 would stay
  // 0.
  std::vector<std::uint8_t> out(std::max<size_t>(in.size(), 64));
  size_t avail_in = in.size();
  const std::uint8_t* next_in = in.data();
  size_t total = 0;
  BrotliDecoderResult r;
  for (;;) {
    size_t avail_out = out.size() - total;
    // Worked out anew in each round, because growing the vector may move its memory.
    std::uint8_t* next_out = out.data() + total;
    r = BrotliDecoderDecompressStream(st, &avail_in, &next_in, &avail_out, &next_out, nullptr);
    total = out.size() - avail_out;
    if (r == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
      out.resize(out.size() * 2);
      continue;
    }
    break;
  }
  BrotliDecoderDestroyInstance(st);
  // A stream cut short ends the loop asking for more input, and bytes left after a complete stream
  // are refused too.
  if (r != BROTLI_DECODER_RESULT_SUCCESS || avail_in != 0) return std::nullopt;
  out.resize(total);
  return out;
}

namespace {

int hexval(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Percent-decoding; the result is only ever used as a map key, so bytes that are not valid
// UTF-8 simply fail to match anything.
std::string percent_decode(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    // Needs two characters after the sign: "%41" becomes "A", while "%4" at the end or "%zz" is
    // copied unchanged.
    if (s[i] == '%' && i + 2 < s.size()) {
      int h = hexval(s[i + 1]), l = hexval(s[i + 2]);
      if (h >= 0 && l >= 0) {
        out.push_back(char(h * 16 + l));
        i += 2;
        continue;
      }
    }
    out.push_back(s[i]);
  }
  return out;
}

bool ends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

}  // namespace

std::string asset_key_for_url(std::string_view url, std::string_view origin) {
  if (auto cut = url.find_first_of("?#"); cut != std::string_view::npos) url = url.substr(0, cut);
  std::string_view path;
  // The origin must be followed by a slash or the end, so that a longer host name starting with
  // the same text does not match. For any other origin the path stays empty and the key becomes
  // "/index.html".
  if (url.substr(0, origin.size()) == origin && (url.size() == origin.size() || url[origin.size()] == '/'))
    path = url.substr(origin.size());
  // Makes "/docs/" and "/docs" the same key. This happens before decoding, so an encoded slash at
  // the end stays.
  if (!path.empty() && path.back() == '/') path.remove_suffix(1);
  std::string decoded = percent_decode(path);
  if (decoded.empty()) return "/index.html";
  // One leading slash is dropped and put back, so the key starts with a slash whether or not the
  // decoded path did.
  if (decoded.front() == '/') decoded.erase(0, 1);
  return "/" + decoded;
}

std::string page_policy(const std::string& policy, const std::vector<std::string>& script_digests) {
  // The configured policy has no script-src; the page's gets 'self' and the digests.
  if (script_digests.empty()) return policy;
  std::string out = policy;
  std::string src = "script-src 'self'";
  for (const auto& d : script_digests) src += " " + d;
  // The space after the name keeps longer directive names such as script-src-elem from matching.
  auto pos = out.find("script-src ");
  if (pos == std::string::npos) {
    // "img-src *" with digest 'sha256-x' becomes "img-src *; script-src 'self' 'sha256-x'".
    out += (out.empty() ? "" : "; ") + src;
  } else {
    // The directive runs to the next semicolon or the end of the policy. Only this stretch is
    // replaced, so the other directives keep their text and order, and sources already in it are
    // not added twice.
    auto end = out.find(';', pos);
    std::string existing = out.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    std::string merged = existing;
    if (merged.find(" 'self'") == std::string::npos) merged += " 'self'";
    for (const auto& d : script_digests)
      if (merged.find(d) == std::string::npos) merged += " " + d;
    out.replace(pos, existing.size(), merged);
  }
  return out;
}

std::string content_type_for(std::string_view path) {
  static const std::pair<const char*, const char*> table[] = {
      {".html", "text/html"},
      {".js", "text/javascript"},
      {".mjs", "text/javascript"},
      {".css", "text/css"},
      {".json", "application/json"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".ttf", "font/ttf"},
      {".png", "image/png"},
      {".webp", "image/webp"},
      {".svg", "image/svg+xml"},
      {".jpg", "image/jpeg"},
      {".ico", "image/x-icon"},
      {".wav", "audio/wav"},
      {".mp3", "audio/mpeg"},
      {".wasm", "application/wasm"},
      {".md", "text/markdown"},
      {".txt", "text/plain"},
      {".bin", "application/octet-stream"},
  };
  // Each ending includes its dot, so ".js" does not match "a.mjs" and the order of the rows does
  // not matter. The comparison is case-sensitive: "a.PNG" gets the generic type.
  for (const auto& [ext, type] : table)
    if (ends_with(path, ext)) return type;
  return "application/octet-stream";
}

std::optional<ServedAsset> serve_asset(const AssetTable& table, std::string_view url, std::string_view origin,
                                       const std::string& policy) {
  const std::string key = asset_key_for_url(url, origin);
  // Lookups are exact keys into the compiled-in table, so a path with ".." or any other trick can
  // only miss and fall through to the main page; nothing is ever read from disk.
  const std::string candidates[] = {key, key + ".html", key + "/index.html", "/index.html"};
  for (const auto& cand : candidates) {
    // A plain lookup first, so that a miss costs no decompression.
    if (!table.find(cand)) continue;
    auto bytes = table.get(cand);
    if (!bytes) continue;  // a damaged stream counts as missing
    ServedAsset out{cand, std::move(*bytes), content_type_for(cand), std::nullopt};
    if (ends_with(cand, ".html")) {
      out.content_type = "text/html";
      // Uses the path that answered, not the one requested: when an unknown path falls back to the
      // main page, the policy must carry the main page's inline digests or its scripts would be
      // blocked.
      out.csp = page_policy(policy, table.csp_hashes(cand));
    }
    return out;
  }
  // Reached only when "/index.html" itself is absent or damaged.
  return std::nullopt;
}

}  // namespace korvi::context
