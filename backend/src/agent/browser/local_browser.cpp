// Korvi's browser on this computer as the stand-in plays it: a per-chat state that test control
// sets (being set up, active on a page, its tabs), Take over / Hand back / Stop, the sites it
// won't open, and clearing its data.
//
// POST /__control/local-browser {email, conversation_id, active, install_progress, url, action,
// private, tabs} sets the chat's state.
#include "handlers/common.hpp"
#include "handlers/index.hpp"
#include "agent/browser/picture.hpp"

namespace korvi_api::handlers {

namespace {

// One record per chat, stored under the conversation id, which the record also repeats as its
// `id`.
constexpr const char* kLocal = "local_browser";
constexpr const char* kSettings = "browser_settings";
constexpr size_t kMaxSites = 500, kMaxSiteChars = 253;

// The block's colour shows who has control: brown while the person has taken over, blue otherwise.
// Unlike the cloud browser's pictures this is a complete data URL.
std::string page_picture(const json& state) {
  Canvas c(160, 100);
  c.fill(0, 0, 160, 12, 0xd8dce3);
  c.fill(8, 20, 152, 50, state.value("taken_over", false) ? 0x8a6d3b : 0x3b6d8a);
  return "data:image/png;base64," + base64(png_bytes(c));
}

}  // namespace

KORVI_HANDLER(browser_live)(App& app, Request& req) {
  std::string conversation = req.query_one("conversation_id").value_or("");
  if (conversation.empty()) return error_reply(422, "conversation_id is required");
  auto state = app.store->get(kLocal, uid(req), conversation);
  // A chat that never had a browser is a normal case and reads as inactive, not as a 404.
  if (!state) return ok_json({{"active", false}});
  // Works on a copy: dropping `id` and adding `frame` shape the reply and never reach the store.
  // The picture is drawn anew for each request, and an inactive browser gets none.
  json out = *state;
  out.erase("id");
  if (out.value("active", false)) out["frame"] = page_picture(out);
  return ok_json(out);
}

KORVI_HANDLER(browser_control)(App& app, Request& req) {
  KORVI_BODY(body, req);
  const std::string& action = req.param("action");
  if (action != "takeover" && action != "handback" && action != "stop") return error_reply(404, "The browser can't do that.");
  std::string conversation = text_of(body, "conversation_id");
  if (conversation.empty()) return error_reply(422, "conversation_id is required");
  auto state = app.store->get(kLocal, uid(req), conversation);
  // Any action needs an active browser. Hand back and stop both clear `taken_over`, since it is
  // true for takeover alone.
  if (!state || !state->value("active", false)) return error_reply(409, "Korvi's browser isn't open in this chat.");
  (*state)["taken_over"] = action == "takeover";
  // Stop leaves `active` as it is, so the browser still shows as open and can be handed back,
  // which clears `stopped`. A takeover doesn't touch `stopped`.
  if (action == "stop") (*state)["stopped"] = true;
  if (action == "handback") (*state)["stopped"] = false;
  if (!app.store->put(kLocal, uid(req), conversation, conversation, *state)) return store_failed();
  return ok_json(json::object());
}

KORVI_HANDLER(browser_settings)(App& app, Request& req) {
  json s = app.store->setting(uid(req), kSettings).value_or(json::object());
  return ok_json({{"blocked_sites", s.value("blocked_sites", json::array())}});
}

KORVI_HANDLER(save_browser_settings)(App& app, Request& req) {
  KORVI_BODY(body, req);
  if (!body.contains("blocked_sites") || !body["blocked_sites"].is_array())
    return error_reply(422, "blocked_sites must be a list of sites");
  // The new list replaces the old one as a whole. It is built here first and stored after the last
  // check, so one bad entry leaves the saved list unchanged.
  json sites = json::array();
  for (const auto& item : body["blocked_sites"]) {
    if (!item.is_string()) return error_reply(422, "Every blocked site must be text");
    std::string site = item.get<std::string>();
    // For a blank entry find_first_not_of gives npos, so this erases the whole string; the next
    // line then works out to erase(0) on an empty string, which is allowed, and the entry is
    // skipped.
    site.erase(0, site.find_first_not_of(" \t\r\n"));
    site.erase(site.find_last_not_of(" \t\r\n") + 1);
    if (site.empty()) continue;
    if (site.size() > kMaxSiteChars) return error_reply(422, "A site name is longer than 253 characters");
    // Compared after trimming and with case counting: " a.com" and "a.com" become one entry,
    // "A.com" stays a second one. The first occurrence keeps its place.
    if (std::find(sites.begin(), sites.end(), site) == sites.end()) sites.push_back(site);
  }
  // Counted after blanks and duplicates are gone, so 501 entries with one repeated still fit.
  if (sites.size() > kMaxSites) return error_reply(422, "At most 500 sites can be blocked");
  if (!app.store->put_setting(uid(req), kSettings, {{"blocked_sites", sites}})) return store_failed();
  return ok_json({{"blocked_sites", sites}});
}

KORVI_HANDLER(clear_browser_data)(App& app, Request& req) {
  // The removals are committed together after the last one succeeded. The blocked sites are a
  // setting, not a chat state, and stay.
  Store::Tx tx(*app.store);
  for (const auto& state : app.store->list(kLocal, uid(req), std::nullopt))
    if (!app.store->remove(kLocal, uid(req), text_of(state, "id"))) return store_failed();
  if (!tx.commit()) return store_failed();
  return ok_json(json::object());
}

KORVI_HANDLER(control_local_browser)(App& app, Request& req) {
  KORVI_BODY(body, req);
  User user;
  if (auto bad = control_user(app, body, user)) return *bad;
  FieldCheck check(body);
  auto conversation = check.str("conversation_id", true);
  auto active = check.boolean("active");
  auto progress = check.str("install_progress");
  auto url = check.str("url");
  auto action = check.str("action");
  auto is_private = check.boolean("private");
  auto tabs = check.list("tabs");
  if (!check.ok()) return check.reply();
  // Starts from the stored state, so fields missing from the request keep their values, including
  // `taken_over` and `stopped`, which can't be set here. A new state gets its `id` at once because
  // clear_browser_data removes records by that field.
  json state = app.store->get(kLocal, user.id, *conversation).value_or(json{{"id", *conversation}});
  if (active) state["active"] = *active;
  if (progress) state["install_progress"] = *progress;
  if (url) state["url"] = *url;
  if (action) state["action"] = *action;
  if (is_private) state["private"] = *is_private;
  if (tabs) state["tabs"] = *tabs;
  if (!app.store->put(kLocal, user.id, *conversation, *conversation, state)) return store_failed();
  return ok_json(state);
}

}  // namespace korvi_api::handlers
