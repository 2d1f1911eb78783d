#pragma once
// The web UI compiled into the executable: every file of the web build, brotli-compressed, with
// the SHA-256 digests of its scripts for the page policy. Read-only; safe from any thread.
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace korvi::context {

struct AssetEntry {
  std::string_view path;               // "/index.html", "/assets/index-Bu6_nCuo.js"
  std::span<const std::uint8_t> data;  // one brotli stream
};

struct AssetTable {
  std::vector<AssetEntry> entries;                               // sorted by path
  std::vector<std::string> script_digests;                       // "'sha256-…'", sorted by text
  std::map<std::string, std::vector<std::string>> page_digests;  // page -> its inline script digests

  const AssetEntry* find(std::string_view path) const;
  // The decompressed bytes, or nothing when the path is unknown or the stream is damaged.
  std::optional<std::vector<std::uint8_t>> get(std::string_view path) const;
  // The script digests followed by the page's own (none for a path that is not a page).
  std::vector<std::string> csp_hashes(std::string_view path) const;
};

// The table generated from the web build at compile time.
const AssetTable& embedded_assets();

// Brotli helpers shared by the build-time generator and the server.
std::optional<std::vector<std::uint8_t>> brotli_decompress(std::span<const std::uint8_t> in);

struct ServedAsset {
  std::string key;  // the table path that answered
  std::vector<std::uint8_t> body;
  std::string content_type;
  std::optional<std::string> csp;  // HTML pages only
};

// Serves one request of the page scheme: the query and fragment are dropped, only the
// application's own origin maps to a path, then the table is searched for the key, the key with
// ".html", the key with "/index.html", and finally "/index.html". Unknown and traversal paths
// never read outside the table. `policy` is the configured policy text.
std::optional<ServedAsset> serve_asset(const AssetTable& table, std::string_view url, std::string_view origin,
                                       const std::string& policy);

// The lookup key for a URL (steps 1 to 4 of serving); exposed for tests.
std::string asset_key_for_url(std::string_view url, std::string_view origin);

// The configured policy completed for one page: script-src 'self' and the digests.
std::string page_policy(const std::string& policy, const std::vector<std::string>& script_digests);

std::string content_type_for(std::string_view path);

}  // namespace korvi::context
