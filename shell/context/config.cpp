/*
 * Assembles the application's compiled-in configuration and translates it into the options the
 * framework takes. The version text is parsed once and its three numbers are passed on, while the
 * list of policy directives is flattened into a single string. Pages are served through a callback
 * that reads an asset table owned by the caller, so that table must outlive both the context and
 * the options.
 */
#include "config.hpp"

#include <stdexcept>

#include "deployment.hpp"

namespace korvi::context {

// Writes to out only on success, so a failed parse leaves the caller's value unchanged.
bool parse_semver(const std::string& text, SemVer& out) {
  auto num = [](const std::string& s, unsigned& v) {
    // Nine digits at most keep the value below 1,000,000,000, so the multiplication can't overflow
    // a 32-bit unsigned. "0" passes, "01" doesn't.
    if (s.empty() || s.size() > 9 || (s.size() > 1 && s[0] == '0')) return false;
    v = 0;
    for (char c : s) {
      if (c < '0' || c > '9') return false;
      v = v * 10 + unsigned(c - '0');
    }
    return true;
  };
  std::string core = text;
  SemVer r;
  // The build part is cut off before the dash is looked for, because it may contain dashes itself:
  // "1.2.3+a-b" has build "a-b" and no pre-release.
  if (auto plus = core.find('+'); plus != std::string::npos) {
    r.build = core.substr(plus + 1);
    core.resize(plus);
    if (r.build.empty()) return false;
  }
  if (auto dash = core.find('-'); dash != std::string::npos) {
    r.pre = core.substr(dash + 1);
    core.resize(dash);
    if (r.pre.empty()) return false;
  }
  auto d1 = core.find('.');
  // Without the test for npos, d1 + 1 would wrap to 0 and the search would start again from the
  // beginning.
  auto d2 = d1 == std::string::npos ? d1 : core.find('.', d1 + 1);
  if (d2 == std::string::npos || core.find('.', d2 + 1) != std::string::npos) return false;
  if (!num(core.substr(0, d1), r.major) || !num(core.substr(d1 + 1, d2 - d1 - 1), r.minor) ||
      !num(core.substr(d2 + 1), r.patch))
    return false;
  out = r;
  return true;
}

std::string csp_to_string(const std::vector<CspDirective>& csp) {
  std::string out;
  for (const auto& [name, sources] : csp) {
    if (!out.empty()) out += "; ";
    out += name;
    for (const auto& s : sources) out += " " + s;
  }
  return out;
}

// Returns a pointer into the context's own list, or null for an unknown label.
const WindowConfig* AppContext::window(const std::string& label) const {
  for (const auto& w : windows)
    if (w.label == label) return &w;
  return nullptr;
}

AppContext build_app_context(const AssetTable& assets) {
  AppContext c;
  c.product_name = "Korvi Control";
  c.version = "0.3.1236";
  c.identifier = "com.korvi.controlplane";
  c.description = "Korvi Control desktop app";
  c.program_name = "korvi-desktop";
  c.authors = {"The Korvi team"};
  c.page_scheme = "korvi-app";

  WindowConfig main;
  main.label = "main";
  main.url = "index.html";
  main.title = "Korvi Control";
  main.width = 1360;
  main.height = 860;
  main.min_width = 900;
  main.min_height = 620;
  c.windows.push_back(main);

  const std::string api = std::string("https://") + deployment::kApiHost;
  const std::string web = std::string("https://") + deployment::kWebHost;
  c.csp = {
      {"default-src", {"'self'"}},
      {"connect-src",
       {"'self'", "http://127.0.0.1:8000", "http://localhost:8000", "ws://127.0.0.1:8000", "ws://localhost:8000", api,
        web}},
      {"style-src", {"'self'", "'unsafe-inline'"}},
      {"font-src", {"'self'"}},
      {"img-src", {"'self'", "data:", "blob:", "http://127.0.0.1:8000", api, web}},
      {"media-src", {"'self'", "blob:", "http://127.0.0.1:8000"}},
      {"frame-src",
       {"'self'", "http://127.0.0.1:8000", std::string("https://*.") + deployment::kSandboxPreviewDomain1,
        std::string("https://*.") + deployment::kSandboxPreviewDomain2}},
  };
  c.dev_url = "http://127.0.0.1:5173/";
  c.deep_link_schemes = {"korvi"};
  c.updater.endpoints = {deployment::kUpdateEndpoint};
  c.updater.pubkey = deployment::kUpdaterPubkey;

  // app_options passes on the parsed numbers, here 0, 3 and 1236, so a version that can't be
  // parsed must stop the start.
  if (!parse_semver(c.version, c.semver)) throw std::runtime_error("compiled-in version does not parse");
  c.capability = build_capability();
  c.assets = &assets;
  return c;
}

fw::AppOptions app_options(const AppContext& ctx) {
  fw::AppOptions o;
  o.identifier = ctx.identifier;
  o.product_name = ctx.product_name;
  o.version_major = ctx.semver.major;
  o.version_minor = ctx.semver.minor;
  o.version_patch = ctx.semver.patch;
  o.page_scheme = ctx.page_scheme;
  o.policy = csp_to_string(ctx.csp);
  o.windows = ctx.windows;
  // Captures the table's pointer, not the context. No table and no matching asset both give an
  // empty result.
  o.serve = [assets = ctx.assets](std::string_view url, std::string_view origin,
                                  const std::string& policy) -> std::optional<fw::ServedPage> {
    if (!assets) return std::nullopt;
    auto served = serve_asset(*assets, url, origin, policy);
    if (!served) return std::nullopt;
    return fw::ServedPage{std::move(served->body), std::move(served->content_type), std::move(served->csp)};
  };
  return o;
}

}  // namespace korvi::context
