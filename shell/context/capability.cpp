/*
 * Decides whether a page's call to a framework command goes through and which URLs the opener
 * accepts. Command lists are first turned into manifests holding an allow and a deny permission
 * per command, then a short list of granted references is resolved into flat tables keyed by
 * command. The checks read those tables and don't go back to the manifests, so editing a manifest
 * afterwards changes no decision. Platform commands take a second route: they are granted
 * separately, once the Capability exists, and are looked up in a table of their own.
 */
#include "capability.hpp"

#include <algorithm>
#include <functional>

namespace korvi::context {
namespace {

// Command names use underscores while permission ids use dashes: "set_theme" becomes the
// "set-theme" in "allow-set-theme". Only ids go through here; the command lists and the keys keep
// the underscored form.
std::string dashed(std::string s) {
  std::replace(s.begin(), s.end(), '_', '-');
  return s;
}

// A manifest whose permissions are the allow-/deny- pair of every command.
Manifest manifest(std::string name, const std::vector<std::string>& commands, std::vector<std::string> defaults) {
  // Fills name, default_set and permissions in their declared order, so reordering the fields of
  // Manifest would break this. The defaults are permission ids, not command names, and nothing
  // here checks that each id exists.
  Manifest m{std::move(name), std::move(defaults), {}};
  for (const auto& c : commands) {
    // The id is dashed but the allow list holds the raw command name, because that name ends up in
    // the key a page's call is compared with.
    m.permissions.push_back({"allow-" + dashed(c), {c}, {}, {}});
    m.permissions.push_back({"deny-" + dashed(c), {}, {c}, {}});
  }
  return m;
}

// Gives the ids that manifest() creates for the same commands, ready to serve as a default set.
// Passing a shorter list than the manifest's own leaves the remaining commands known but not
// granted by default.
std::vector<std::string> allow_all(const std::vector<std::string>& commands) {
  std::vector<std::string> out;
  for (const auto& c : commands) out.push_back("allow-" + dashed(c));
  return out;
}

// Key form: "plugin:" + plug-in name (core modules without "core:") + "|" + command.
std::string key_prefix(const std::string& manifest_name) {
  // rfind with position 0 tests for a prefix without searching the rest of the string.
  // "core:window" gives "plugin:window|" and "opener" gives "plugin:opener|". A plug-in named
  // "window" would therefore share its keys with "core:window".
  const std::string core = "core:";
  return "plugin:" + (manifest_name.rfind(core, 0) == 0 ? manifest_name.substr(core.size()) : manifest_name) + "|";
}

// The pointer refers into the vector and is invalidated when the vector grows, so lookups must
// wait until the last manifest has been added. Returns null when no name matches.
const Manifest* find_manifest(const std::vector<Manifest>& ms, const std::string& name) {
  for (const auto& m : ms)
    if (m.name == name) return &m;
  return nullptr;
}

// Returns the first permission with this id, or null. The pointer is valid as long as the
// manifest's permission list isn't changed.
const Permission* find_permission(const Manifest& m, const std::string& id) {
  for (const auto& p : m.permissions)
    if (p.id == id) return &p;
  return nullptr;
}

}  // namespace

// Works in three steps whose order matters: add all manifests, collect the known keys from them,
// then resolve the granted references into the allowed, denied and scope tables. A new command
// needs an entry in its manifest's list to be known at all, and a place in a default set or in the
// granted list to be callable.
Capability build_capability() {
  const std::vector<std::string> app_granted = {"version",           "name",
                                                "framework_version", "identifier",
                                                "bundle_type",       "register_listener",
                                                "remove_listener",   "supports_multiple_windows"};
  std::vector<std::string> app_all = app_granted;
  // These commands are added to the manifest but not to its default set. A call to "app_hide" is
  // therefore answered with not_allowed rather than not_found; "exit" gets through because it is
  // granted by name further down.
  app_all.insert(app_all.end(), {"app_show", "app_hide", "default_window_icon", "set_app_theme",
                                 "fetch_data_store_identifiers", "remove_data_store", "set_dock_visibility", "exit"});
  const std::vector<std::string> event = {"emit", "emit_to", "listen", "unlisten"};
  const std::vector<std::string> image = {"from_bytes", "from_path", "new", "rgba", "size"};
  const std::vector<std::string> menu = {"append",
                                         "create_default",
                                         "get",
                                         "insert",
                                         "is_checked",
                                         "is_enabled",
                                         "items",
                                         "new",
                                         "popup",
                                         "prepend",
                                         "remove",
                                         "remove_at",
                                         "set_accelerator",
                                         "set_as_app_menu",
                                         "set_as_help_menu_for_nsapp",
                                         "set_as_window_menu",
                                         "set_as_windows_menu_for_nsapp",
                                         "set_checked",
                                         "set_enabled",
                                         "set_icon",
                                         "set_text",
                                         "text"};
  const std::vector<std::string> path = {"basename", "dirname",   "extname", "is_absolute",
                                         "join",     "normalize", "resolve", "resolve_directory"};
  const std::vector<std::string> tray = {"get_by_id",
                                         "new",
                                         "remove_by_id",
                                         "set_icon",
                                         "set_icon_as_template",
                                         "set_icon_with_as_template",
                                         "set_menu",
                                         "set_show_menu_on_left_click",
                                         "set_temp_dir_path",
                                         "set_title",
                                         "set_tooltip",
                                         "set_visible"};
  const std::vector<std::string> webview_granted = {"get_all_webviews", "internal_toggle_devtools", "webview_position",
                                                    "webview_size"};
  std::vector<std::string> webview_all = webview_granted;
  // These are known to the manifest but stay outside the default set, which is built from
  // webview_granted alone.
  webview_all.insert(webview_all.end(), {"create_webview", "create_webview_window", "set_webview_focus",
                                         "set_webview_position", "set_webview_size", "webview_close", "print"});
  const std::vector<std::string> window_queries = {
      "activity_name",      "available_monitors", "current_monitor", "cursor_position",
      "get_all_windows",    "inner_position",     "inner_size",      "internal_toggle_maximize",
      "is_always_on_top",   "is_closable",        "is_decorated",    "is_enabled",
      "is_focused",         "is_fullscreen",      "is_maximizable",  "is_maximized",
      "is_minimizable",     "is_minimized",       "is_resizable",    "is_visible",
      "monitor_from_point", "outer_position",     "outer_size",      "primary_monitor",
      "scale_factor",       "scene_identifier",   "theme",           "title"};
  std::vector<std::string> window_all = window_queries;
  // Commands that create or change windows are kept apart from the queries, so the default set
  // doesn't include them. Of this group, set_theme is the one granted below.
  window_all.insert(window_all.end(), {"set_theme",
                                       "set_title",
                                       "close",
                                       "destroy",
                                       "hide",
                                       "show",
                                       "maximize",
                                       "minimize",
                                       "unmaximize",
                                       "unminimize",
                                       "set_focus",
                                       "set_size",
                                       "set_position",
                                       "set_fullscreen",
                                       "set_always_on_top",
                                       "set_decorations",
                                       "set_resizable",
                                       "start_dragging",
                                       "create",
                                       "set_min_size",
                                       "set_max_size",
                                       "set_icon",
                                       "set_skip_taskbar",
                                       "toggle_maximize"});
  const std::vector<std::string> notification = {"batch",
                                                 "cancel",
                                                 "check_permissions",
                                                 "create_channel",
                                                 "delete_channel",
                                                 "get_active",
                                                 "get_pending",
                                                 "is_permission_granted",
                                                 "list_channels",
                                                 "notify",
                                                 "permission_state",
                                                 "register_action_types",
                                                 "register_listener",
                                                 "remove_active",
                                                 "remove_listener",
                                                 "request_permission",
                                                 "show"};

  Capability cap;
  auto& ms = cap.manifests;
  ms.push_back(manifest("autostart", {"enable", "disable", "is_enabled"},
                        {"allow-enable", "allow-disable", "allow-is-enabled"}));
  ms.push_back(manifest("core:app", app_all, allow_all(app_granted)));
  ms.push_back(manifest("core:event", event, allow_all(event)));
  ms.push_back(manifest("core:image", image, allow_all(image)));
  ms.push_back(manifest("core:menu", menu, allow_all(menu)));
  ms.push_back(manifest("core:path", path, allow_all(path)));
  ms.push_back(manifest("core:resources", {"close"}, {"allow-close"}));
  ms.push_back(manifest("core:tray", tray, allow_all(tray)));
  ms.push_back(manifest("core:webview", webview_all, allow_all(webview_granted)));
  ms.push_back(manifest("core:window", window_all, allow_all(window_queries)));
  ms.push_back(
      manifest("deep-link", {"get_current", "register", "unregister", "is_registered"}, {"allow-get-current"}));
  ms.push_back(manifest("notification", notification, allow_all(notification)));
  {
    // open_path is listed as a command but left out of the defaults, so it is known and refused.
    // The third default isn't a command permission: it carries the URL patterns and is added by
    // hand, since manifest() creates only allow and deny pairs.
    Manifest opener = manifest("opener", {"open_url", "open_path", "reveal_item_in_dir"},
                               {"allow-open-url", "allow-reveal-item-in-dir", "allow-default-urls"});
    // The allow and deny lists are empty, so granting this id opens no command; it only
    // contributes patterns to the opener's scope. It must be added before the manifest is copied
    // into the list.
    opener.permissions.push_back({"allow-default-urls", {}, {}, {"mailto:*", "tel:*", "http://*", "https://*"}});
    ms.push_back(opener);
  }
  ms.push_back(manifest("shell", {"open", "execute", "spawn", "kill", "stdin_write"}, {"allow-open"}));
  ms.push_back(manifest("updater", {"check", "download", "install", "download_and_install"},
                        {"allow-check", "allow-download", "allow-install", "allow-download-and-install"}));
  // Has no commands of its own. Its default set names the default sets of other manifests in full,
  // and the colon in each entry tells the resolver to take it as it stands.
  ms.push_back(Manifest{
      "core",
      {"core:path:default", "core:event:default", "core:window:default", "core:webview:default", "core:app:default",
       "core:image:default", "core:resources:default", "core:menu:default", "core:tray:default"},
      {}});

  // Reading the allow lists is enough, because manifest() gives every command an allow permission
  // beside its deny one. Keys are collected whether granted or not, which is what lets
  // check_command tell a refused command from an unknown one.
  for (const auto& m : ms)
    for (const auto& p : m.permissions)
      for (const auto& c : p.allow) cap.known.insert(key_prefix(m.name) + c);

  // What window "main" is granted: the core default set, the default sets of open at login, deep
  // links, notifications and the URL opener, the window's set_theme, and the app's exit (the
  // required-update screen's Quit is the user's only way out of it besides updating). Nothing of
  // the process or updater plug-ins: the page can neither start processes nor drive updates itself.
  const std::vector<std::string> granted = {"core:default",         "autostart:default", "deep-link:default",
                                            "notification:default", "opener:default",    "core:window:allow-set-theme",
                                            "core:app:allow-exit"};
  // The label has no wildcard, so the grant covers exactly the window "main", and true limits it
  // to pages from the application's own origin.
  const Grant main_grant{"main", true};
  // Held in a std::function so that the lambda can call itself through the captured reference. For
  // example, "core:default" leads to "core:window:default", which leads to
  // "core:window:allow-title", which finally sets allowed["plugin:window|title"]. Default sets
  // that refer to each other in a circle would recurse without end.
  std::function<void(const std::string&)> grant = [&](const std::string& ref) {
    // "<manifest>:default" or "<manifest>:<permission>"
    auto colon = ref.rfind(':');
    // The split is at the last colon because manifest names may contain one:
    // "core:window:allow-set-theme" gives "core:window" and "allow-set-theme".
    const std::string mname = ref.substr(0, colon), pid = ref.substr(colon + 1);
    const Manifest* m = find_manifest(ms, mname);
    // An unknown manifest, like an unknown permission below, is skipped silently. A misspelt
    // reference thus shows up only later, as a command that is refused.
    if (!m) return;
    if (pid == "default") {
      // An entry without a colon is local to this manifest and gets its name put in front; one
      // with a colon is already a full reference.
      for (const auto& d : m->default_set) grant(d.find(':') == std::string::npos ? mname + ":" + d : d);
      return;
    }
    const Permission* p = find_permission(*m, pid);
    if (!p) return;
    // Assigning replaces the whole grant list, so reaching the same permission twice still leaves
    // one grant.
    for (const auto& c : p->allow) cap.allowed[key_prefix(mname) + c] = {main_grant};
    for (const auto& c : p->deny) cap.denied.insert(key_prefix(mname) + c);
    // Keyed by the manifest's name, not by the key prefix, and opener_url_allowed looks it up as
    // "opener". Unlike the assignment above this appends, so a repeated grant would repeat its
    // patterns.
    for (const auto& s : p->scope_allow) cap.global_scope_allow[mname].push_back(s);
  };
  for (const auto& g : granted) grant(g);
  return cap;
}

// The keys are stored as given and replace any earlier grant for the same key. Each must begin
// with "platform:", since check_command consults this table for such keys only.
void grant_main_window(Capability& cap, const std::vector<std::string>& keys) {
  for (const auto& k : keys) cap.platform_allowed[k] = {Grant{"main", true}};
}

// Walks both strings once and, on a mismatch, returns to the latest star and lets it swallow one
// more character. With "*ab" and "aab", the star first takes nothing, 'a' matches and 'b' fails
// against the second 'a'; the star then takes the first 'a' and the rest matches. Comparison is by
// byte, so case counts.
bool glob_match(const std::string& pattern, const std::string& text) {
  size_t p = 0, t = 0, star = std::string::npos, mark = 0;
  while (t < text.size()) {
    // Tested before the literal comparison, so a '*' in the pattern acts as a wildcard even where
    // the text has a '*' too.
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string::npos) {
      // Going back to the latest star is enough: whatever an earlier star could give up, the later
      // one can swallow instead.
      p = star + 1;
      t = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // The text is used up here, so the pattern matches only if nothing but stars was left: "main*"
  // accepts "main", while "main2" doesn't.
  return p == pattern.size();
}

namespace {

// One and the same grant has to satisfy both the origin and the window label. An empty list grants
// nothing.
bool granted(const std::vector<Grant>& grants, const std::string& window_label, bool local_origin) {
  for (const auto& g : grants)
    if ((local_origin || !g.local_origin_only) && glob_match(g.window_pattern, window_label)) return true;
  return false;
}

}  // namespace

// The order of the tests fixes the answer: an unknown key is not_found even if it were denied, and
// a denied key is refused before its grants are looked at.
Gate check_command(const Capability& cap, const std::string& key, const std::string& window_label, bool local_origin) {
  // Platform keys aren't in the known set, so they must branch off before that test. Here a key
  // without an entry counts as not_found.
  if (key.rfind("platform:", 0) == 0) {
    auto it = cap.platform_allowed.find(key);
    if (it == cap.platform_allowed.end()) return Gate::not_found;
    return granted(it->second, window_label, local_origin) ? Gate::allowed : Gate::not_allowed;
  }
  if (!cap.known.count(key)) return Gate::not_found;
  if (cap.denied.count(key)) return Gate::not_allowed;
  auto it = cap.allowed.find(key);
  // The key is known but nothing granted it, so the caller hears that it is not allowed rather
  // than that it doesn't exist.
  if (it == cap.allowed.end()) return Gate::not_allowed;
  return granted(it->second, window_label, local_origin) ? Gate::allowed : Gate::not_allowed;
}

// Any value other than not_found yields the ACL text, including allowed, so call this only after a
// refusal.
std::string gate_error(Gate g, const std::string& key) {
  return g == Gate::not_found ? "Command " + key + " not found" : "Command " + key + " not allowed by ACL";
}

// Checks the URL alone; whether the page may call the opener command is check_command's question.
// Without a scope entry every URL is refused.
bool opener_url_allowed(const Capability& cap, const std::string& url) {
  auto it = cap.global_scope_allow.find("opener");
  if (it == cap.global_scope_allow.end()) return false;
  for (const auto& p : it->second)
    if (glob_match(p, url)) return true;
  return false;
}

}  // namespace korvi::context
