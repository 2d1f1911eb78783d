/*
 * Decides whether a newer version is on offer and, if so, returns its package in memory with the
 * signature verified. check_for_update checks the configuration before any request, asks the first
 * endpoint, parses the reply and compares versions, and downloads only when the offer is newer.
 * The signature must match before its trusted comment is compared with the offered version, and
 * both tests must pass before a StagedUpdate is built.
 */
#include "check.hpp"

#include <algorithm>
#include <cctype>
#include <nlohmann/json.hpp>

#include "http.hpp"
#include "minisign.hpp"

namespace korvi::updates {

using json = nlohmann::json;

namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// `from` must not be empty, or the search would never end. Searching resumes after the inserted
// text, so a replacement containing `from` is not replaced again.
void replace_all(std::string& s, std::string_view from, std::string_view to) {
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
}

bool all_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Pre-release identifiers: numeric ones by value and below alphanumeric ones, which compare as
// text; a shorter list that is a prefix of the other is lower.
int compare_pre(std::string_view a, std::string_view b) {
  for (;;) {
    size_t da = a.find('.'), db = b.find('.');
    std::string_view ia = a.substr(0, da), ib = b.substr(0, db);
    int c;
    if (all_digits(ia) && all_digits(ib))
      c = ia.size() != ib.size() ? (ia.size() < ib.size() ? -1 : 1) : ia.compare(ib);
    else if (all_digits(ia) != all_digits(ib))
      c = all_digits(ia) ? -1 : 1;
    else
      c = ia.compare(ib);
    if (c != 0) return c < 0 ? -1 : 1;
    // One side has run out of identifiers: "rc" is below "rc.1", and the two are equal only if
    // both end here.
    if (da == std::string_view::npos || db == std::string_view::npos)
      return da == db ? 0 : (da == std::string_view::npos ? -1 : 1);
    a.remove_prefix(da + 1);
    b.remove_prefix(db + 1);
  }
}

}  // namespace

// Looks only at the text; whether the key decodes is found out by parse_public_key.
bool key_is_real(std::string_view pubkey) {
  std::string k(trim(pubkey));
  if (k.empty()) return false;
  std::transform(k.begin(), k.end(), k.begin(), [](unsigned char c) { return char(std::toupper(c)); });
  return k.find("PLACEHOLDER") == std::string::npos;
}

std::string endpoint_url(std::string_view templ, std::string_view current_version) {
  std::string url(templ);
  replace_all(url, "{{target}}", kTarget);
  replace_all(url, "{{arch}}", kArch);
  replace_all(url, "{{current_version}}", current_version);
  return url;
}

int compare_versions(const context::SemVer& a, const context::SemVer& b) {
  for (auto [x, y] : {std::pair{a.major, b.major}, {a.minor, b.minor}, {a.patch, b.patch}})
    if (x != y) return x < y ? -1 : 1;
  // A release ranks above its own pre-releases: 1.2.0-rc.1 is older than 1.2.0.
  if (a.pre.empty() || b.pre.empty()) return a.pre.empty() == b.pre.empty() ? 0 : (a.pre.empty() ? 1 : -1);
  return compare_pre(a.pre, b.pre);
}

fw::result<Offer> parse_offer(std::string_view body) {
  // With exceptions turned off, malformed JSON yields a discarded value, which the object test
  // below rejects.
  json j = json::parse(body, nullptr, false);
  if (!j.is_object()) return fw::error{"update reply is not a JSON object"};
  // Gives null for a missing key or a value that is not a string. The pointer refers into `j`, so
  // the strings are copied into the Offer.
  auto text = [&](const char* key) -> const std::string* {
    auto it = j.find(key);
    return it != j.end() && it->is_string() ? it->get_ptr<const std::string*>() : nullptr;
  };
  Offer o;
  const std::string *version = text("version"), *url = text("url"), *signature = text("signature");
  if (!version || !url || !signature) return fw::error{"update reply lacks version, url or signature"};
  o.version = *version;
  o.url = *url;
  o.signature = *signature;
  if (const std::string* notes = text("notes")) o.notes = *notes;
  auto req = j.find("required");
  o.required = req != j.end() && req->is_boolean() && req->get<bool>();
  return o;
}

fw::result<std::optional<StagedUpdate>> check_for_update(const context::UpdaterConfig& config,
                                                         const std::string& current_version) {
  if (config.endpoints.empty()) return fw::error{"no update endpoint"};
  auto key = parse_public_key(trim(config.pubkey));
  if (!key) return fw::error{key.err()};
  context::SemVer running;
  if (!context::parse_semver(current_version, running)) return fw::error{"running version does not parse"};
  const std::string agent = "korvi-desktop/" + current_version;

  auto reply = http_get(endpoint_url(config.endpoints.front(), current_version), agent);
  if (!reply) return fw::error{reply.err()};
  // 204 means no update: a success holding an empty optional, not an error.
  if (reply->status == 204) return std::optional<StagedUpdate>{};
  if (reply->status != 200) return fw::error{"update endpoint answered " + std::to_string(reply->status)};
  auto offer = parse_offer(reply->body);
  if (!offer) return fw::error{offer.err()};
  context::SemVer offered;
  if (!context::parse_semver(offer->version, offered)) return fw::error{"offered version does not parse"};
  // An equal or older offer ends the check before anything is downloaded.
  if (compare_versions(offered, running) <= 0) return std::optional<StagedUpdate>{};

  auto package = http_get(offer->url, agent);
  if (!package) return fw::error{package.err()};
  if (package->status != 200) return fw::error{"package download answered " + std::to_string(package->status)};
  // The reply carries the whole signature file wrapped in Base64; verify decodes the lines inside
  // it.
  auto sig_file = base64_decode(offer->signature);
  if (!sig_file) return fw::error{"signature is not Base64"};
  // Points into the downloaded body, so `package` must stay alive until the bytes are copied into
  // `staged`.
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(package->body.data());
  auto comment = verify(*key, *sig_file, {bytes, package->body.size()});
  if (!comment) return fw::error{comment.err()};
  // The version in the reply is not signed; the trusted comment is. Without this a reply could
  // offer an old signed package under a new number and take the app back to it.
  if (!comment_names_version(*comment, offer->version))
    return fw::error{"the package was signed for another version (" + *comment + "), not " + offer->version};

  StagedUpdate staged;
  staged.version = offer->version;
  staged.notes = offer->notes;
  staged.required = offer->required;
  staged.package.assign(bytes, bytes + package->body.size());
  return std::optional<StagedUpdate>{std::move(staged)};
}

}  // namespace korvi::updates
