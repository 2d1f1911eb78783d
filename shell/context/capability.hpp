#pragma once
// Which framework commands a page may call. The program's own commands are not listed here: any
// page of the application may call those.
#include <map>
#include <set>
#include <string>
#include <vector>

namespace korvi::context {

struct Permission {
  std::string id;                  // "allow-set-theme"
  std::vector<std::string> allow;  // command names
  std::vector<std::string> deny;
  std::vector<std::string> scope_allow;  // url patterns (only the opener's default-urls)
};

struct Manifest {
  std::string name;  // "core:window", "opener", ...
  std::vector<std::string> default_set;
  std::vector<Permission> permissions;
};

struct Grant {
  std::string window_pattern;  // glob over window labels
  bool local_origin_only = true;
};

struct Capability {
  std::vector<Manifest> manifests;
  std::map<std::string, std::vector<Grant>> allowed;  // "plugin:window|set_theme" -> grants
  std::set<std::string> denied;
  std::map<std::string, std::vector<std::string>> global_scope_allow;  // plug-in -> url patterns
  std::set<std::string> known;                                         // every command key some manifest names
  // The shell's own platform layers the page reaches through the bridge ("platform:speech|start"):
  // not part of any manifest, granted by window and origin all the same (grant_main_window, from
  // the command rows).
  std::map<std::string, std::vector<Grant>> platform_allowed;
};

Capability build_capability();

// Grants the platform commands `keys` (the rows marked for the main window) to the main window's
// page from the application's own origin only.
void grant_main_window(Capability& cap, const std::vector<std::string>& keys);

enum class Gate { allowed, not_allowed, not_found };

// The framework's check for one call: the key, the calling window's label and whether the page
// was served from the application's own origin.
Gate check_command(const Capability& cap, const std::string& key, const std::string& window_label, bool local_origin);

// "Command {key} not allowed by ACL" / "Command {key} not found".
std::string gate_error(Gate g, const std::string& key);

// Glob with '*' matching any run of characters (including none); everything else literal.
bool glob_match(const std::string& pattern, const std::string& text);

// The opener's scope: the URL must match one of its global allow patterns.
bool opener_url_allowed(const Capability& cap, const std::string& url);

}  // namespace korvi::context
