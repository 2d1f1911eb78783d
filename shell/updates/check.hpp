#pragma once
// Asking the update endpoint, downloading the offered package and verifying its signature.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "../context/config.hpp"
#include "../framework/result.hpp"

namespace korvi {

// A downloaded package whose signature checked out, with what the page shows about it.
struct StagedUpdate {
  std::string version;
  std::string notes;
  bool required = false;
  std::vector<std::uint8_t> package;
};

}  // namespace korvi

namespace korvi::updates {

inline constexpr const char* kTarget = "linux";
inline constexpr const char* kArch = "x86_64";

// Whether the configured public key can be used: not blank and without "PLACEHOLDER" in any case.
bool key_is_real(std::string_view pubkey);

// The endpoint template with {{target}}, {{arch}} and {{current_version}} filled in.
std::string endpoint_url(std::string_view templ, std::string_view current_version);

// Semantic-version precedence: negative, zero or positive as a is older, equal or newer than b.
int compare_versions(const context::SemVer& a, const context::SemVer& b);

// What the endpoint offers in a 200 reply.
struct Offer {
  std::string version, notes, url, signature;
  bool required = false;  // only the JSON boolean true counts
};
fw::result<Offer> parse_offer(std::string_view body);

// The whole check for the running version: nothing when no newer version is offered, else the
// downloaded package with its signature verified. Nothing is written to disk. Blocking.
fw::result<std::optional<StagedUpdate>> check_for_update(const context::UpdaterConfig& config,
                                                         const std::string& current_version);

}  // namespace korvi::updates
