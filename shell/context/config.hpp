#pragma once
// The configuration compiled into the executable. Built once on the context thread and read-only
// afterwards, so every thread may read it without locks.
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "../framework/app_options.hpp"
#include "assets.hpp"
#include "capability.hpp"

namespace korvi::context {

struct SemVer {
  unsigned major = 0, minor = 0, patch = 0;
  std::string pre, build;
};
// Strict MAJOR.MINOR.PATCH[-pre][+build]; false on anything else.
bool parse_semver(const std::string& text, SemVer& out);

using WindowConfig = fw::WindowConfig;

// One directive: its name and its sources, in order.
using CspDirective = std::pair<std::string, std::vector<std::string>>;

struct UpdaterConfig {
  std::vector<std::string> endpoints;
  std::string pubkey;
};

struct AppContext {
  // identity
  std::string product_name;
  std::string version;
  SemVer semver;
  std::string identifier;
  std::string description;
  std::string program_name;
  std::vector<std::string> authors;

  std::vector<WindowConfig> windows;
  std::vector<CspDirective> csp;
  std::string dev_url;
  std::vector<std::string> deep_link_schemes;
  UpdaterConfig updater;
  std::string page_scheme;  // the custom scheme the webviews are served from

  Capability capability;
  const AssetTable* assets = nullptr;

  const WindowConfig* window(const std::string& label) const;
};

// The policy text: directives joined by "; ", each its name and sources separated by blanks.
std::string csp_to_string(const std::vector<CspDirective>& csp);

// The framework's options for this configuration; `ctx` must outlive what they are given to.
fw::AppOptions app_options(const AppContext& ctx);

// Never fails on its compiled-in constants; throws only on allocation failure or if a constant
// were malformed (the caller turns that into the process's exit status).
AppContext build_app_context(const AssetTable& assets);

}  // namespace korvi::context
