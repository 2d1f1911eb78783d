// Social accounts: X, Instagram, Facebook Pages, TikTok, LinkedIn and YouTube. Each user's accounts,
// X limit and "Your day" choices live in the "social" setting; tokens go to the secrets file only.
// A prepared post waits as an approval; the user's choice of platforms is checked against its drafts.
#include <algorithm>
#include <cmath>

#include "handlers/common.hpp"
#include "connectors/custom/custom_store.hpp"
#include "handlers/index.hpp"
#include "handlers/secrets.hpp"
#include "connectors/social/social.hpp"

namespace korvi_api::handlers {

namespace {

// key also names the platform's secrets, its callback address and the ids of its accounts, so
// changing one breaks what users have stored.
struct Platform {
  const char* key;
  const char* name;
  const char* asks_before;
  const char* sample_label;
};

const Platform kPlatforms[] = {
    {"x", "X", "Asks before every post, reply and thread.", "@korvi_tester"},
    {"instagram", "Instagram", "Asks before every post, comment reply and message.", "@korvi.tester"},
    {"facebook", "Facebook", "Asks before every post and comment reply on your Pages.", "Korvi Test Page"},
    {"tiktok", "TikTok", "Asks before sending each video to your drafts.", "@korvitester"},
    {"linkedin", "LinkedIn", "Asks before every post, right when you approve it.", "Kim Tester"},
    {"youtube", "YouTube", "Asks before every upload, edit and reply; deleting always asks.", "Korvi Test Channel"},
};

// Allowed itself as a limit; the refusal in social_x_cap spells out the same $500, so change both
// together.
constexpr double kMaxXCap = 500;
const char* const kYoutubeFeatures[] = {"read", "upload", "manage"};

// Empty parts are kept: "read,upload" gives two parts, "read," gives "read" and "", and an empty
// text gives one empty part. social_connect relies on this to refuse a stray comma.
std::vector<std::string> split_commas(const std::string& text) {
  std::vector<std::string> out;
  size_t from = 0;
  for (size_t c; (c = text.find(',', from)) != std::string::npos; from = c + 1) out.push_back(text.substr(from, c - from));
  out.push_back(text.substr(from));
  return out;
}

const Platform* find_platform(const std::string& key) {
  for (const auto& p : kPlatforms)
    if (key == p.key) return &p;
  return nullptr;
}

json social_state(App& app, const std::string& user) { return feature_state(app, user, "social"); }

bool save_social(App& app, const std::string& user, const json& s) { return app.store->put_setting(user, "social", s); }

// YouTube signs in through the user's Google client; the others through a developer app of their own.
bool app_ready(App& app, const std::string& user, const std::string& key) {
  if (key == "youtube") return has_secret(app, user, "google:client_secret") || has_secret(app, user, "devapp:youtube:client_id");
  return has_secret(app, user, "devapp:" + key + ":client_id");
}

// What a YouTube sign-in grants: the features asked for, or everything when none were named.
json youtube_can(const std::string& features) {
  // Commas around both sides make only whole names match: "upload" becomes ",upload,", which holds
  // ",upload," but not ",read,".
  auto has = [&](const char* f) { return features.empty() || ("," + features + ",").find(std::string(",") + f + ",") != std::string::npos; };
  return {{"read", has("read")}, {"analytics", has("read")}, {"upload", has("upload")}, {"manage", has("manage")}};
}

// Starts with the fields all platforms share, then adds those of X, YouTube or TikTok. It only
// reads the state, so a default shown here, such as the $5 limit, isn't stored until the user sets
// one.
json platform_view(App& app, const Request& req, const Platform& p, const json& st) {
  const std::string& user = uid(req);
  json accounts = json::array(), can = json::object();
  for (const auto& a : st.value("accounts", json::array())) {
    if (a.value("platform", "") != p.key) continue;
    // Fields are picked one by one, so a new account field stays out of the reply until it is
    // named here. id, label and status are read without a default, which holds because add_account
    // sets all three.
    accounts.push_back({{"id", a["id"]}, {"label", a["label"]}, {"status", a["status"]}, {"via", a.value("via", json())},
                        {"is_default", a.value("is_default", false)}});
    if (a.contains("can")) can[a["id"].get<std::string>()] = a["can"];
  }
  json v = {{"key", p.key}, {"name", p.name}, {"accounts", accounts}, {"app_ready", app_ready(app, user, p.key)},
            {"asks_before", p.asks_before}, {"redirect_uri", social_callback_address(req, p.key)}, {"can", can}};
  std::string key = p.key;
  if (key == "x") {
    v["prices"] = {{"post", 0.01}, {"post_with_link", 0.2}};
    v["month_spend_usd"] = st.value("x_spend", 0.0);
    v["month_cap_usd"] = st.value("x_cap", 5.0);
  } else if (key == "youtube") {
    v["features"] = {{"read", "Look at your channel, its numbers and comments"}, {"upload", "Upload videos"}, {"manage", "Edit videos and reply to comments"}};
    v["audited"] = false;
    v["quota"] = {{"line", "YouTube allows about six uploads a day through Korvi Control's project."}};
    json day = st.value("youtube_day", json::object());
    v["day"] = {{"comments", day.value("comments", false)}, {"first_day", day.value("first_day", false)}};
  } else if (key == "tiktok") {
    v["direct_post"] = false;
  }
  return v;
}

json all_views(App& app, const Request& req) {
  json st = social_state(app, uid(req)), out = json::object();
  for (const auto& p : kPlatforms) out[p.key] = platform_view(app, req, p, st);
  return out;
}

// A sign-in again takes the place of an account whose access ran out; otherwise a new one is added.
void add_account(json& st, const Platform& p, const std::string& label, json extra) {
  json& accounts = st["accounts"];
  if (!accounts.is_array()) accounts = json::array();
  bool any = false;
  for (auto& a : accounts) {
    if (a.value("platform", "") != p.key) continue;
    any = true;
    // The label must match as well, so signing in to another account doesn't overwrite the one
    // that ran out. The restored account keeps its id and its default mark.
    if (a.value("status", "") != "connected" && a.value("label", "") == label) {
      a["status"] = "connected";
      for (auto& [k, v] : extra.items()) a[k] = v;
      return;
    }
  }
  // The counter runs across platforms and isn't lowered when an account goes: after x-1, a first
  // Facebook sign-in gives facebook-2 and instagram-3. The first account of a platform starts as
  // its default, as any is then still false.
  int n = st.value("next", 1);
  st["next"] = n + 1;
  json a = {{"id", std::string(p.key) + "-" + std::to_string(n)}, {"platform", p.key}, {"label", label}, {"status", "connected"}, {"is_default", !any}};
  for (auto& [k, v] : extra.items()) a[k] = v;
  accounts.push_back(a);
}

bool signed_in(App& app, const std::string& user, const std::string& target, bool approved) {
  auto [key, features] = split_target(target);
  const Platform* p = find_platform(key);
  if (!p) return false;
  if (!approved) return true;
  json st = social_state(app, user);
  add_account(st, *p, p->sample_label, key == "youtube" ? json{{"can", youtube_can(features)}} : json::object());
  // One Facebook sign-in also brings the Instagram account linked to the Page.
  if (key == "facebook") add_account(st, *find_platform("instagram"), "@korvi.page", {{"via", "facebook"}});
  // The state is saved only after the token was written. A Facebook sign-in puts both accounts in
  // this one save, while the token is kept under social:facebook alone.
  return write_secret(app, user, "social:" + key, "token-" + new_id("tok")) && save_social(app, user, st);
}

const bool registered = [] {
  on_fake_sign_in("social", signed_in);
  return true;
}();

Reply unknown_platform() { return error_reply(404, "Korvi doesn't post to that service."); }

std::string draft_name(const json& d) {
  std::string name = text_of(d, "name");
  return text_of(d, "action") == "draft" ? name + " drafts" : name;
}

}  // namespace

std::string join_names(const std::vector<std::string>& names) {
  std::string out;
  // The test for the first name comes before the one for the last, so a single name, which is
  // both, gets no "and". An empty list gives an empty text.
  for (size_t i = 0; i < names.size(); ++i) out += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
  return out;
}

std::string social_callback_address(const Request& req, const std::string& service) {
  std::string host = req.header("host");
  bool local = host.rfind("127.0.0.1:", 0) == 0 || host.rfind("localhost:", 0) == 0;
  return "http://" + (local && host.size() <= 16 ? host : std::string("127.0.0.1:8000")) + "/v1/social/callback/" + service;
}

// Returns a copy, so changes last only if the caller saves them. A stored value that isn't an
// object counts as empty, because value() throws on anything else.
json feature_state(App& app, const std::string& user, const char* key) {
  auto v = app.store->setting(user, key);
  return v && v->is_object() ? *v : json::object();
}

// Changes only the caller's copy. accounts is an array afterwards in each case, even when it was
// absent, so callers can loop over it; the rest keep their order, which social_disconnect uses to
// pick a new default.
std::string take_account(json& state, const std::string& id) {
  json kept = json::array();
  std::string platform;
  for (const auto& a : state.value("accounts", json::array())) {
    if (a.value("id", "") == id) platform = a.value("platform", "");
    else kept.push_back(a);
  }
  state["accounts"] = kept;
  return platform;
}

std::pair<std::string, std::string> split_target(const std::string& id) {
  // Only the first bar splits: youtube|read,upload gives youtube and read,upload. No bar and
  // nothing after the bar look the same to the caller.
  auto bar = id.find('|');
  if (bar == std::string::npos) return {id, ""};
  return {id.substr(0, bar), id.substr(bar + 1)};
}

// Each draft shows a different case: a priced text post, one with a picture, a video bound for the
// platform's drafts, and one that isn't ok. selected names all four, including LinkedIn, which
// social_selection would refuse.
json sample_social_post() {
  json drafts = json::array();
  drafts.push_back({{"platform", "x"}, {"name", "X"}, {"ok", true}, {"account", "@korvi_tester"}, {"price", 0.01},
                    {"text", "Our spring opening hours start Monday: 8 to 6 every weekday."}, {"kind", "post"}});
  drafts.push_back({{"platform", "instagram"}, {"name", "Instagram"}, {"ok", true}, {"account", "@korvi.tester"},
                    {"text", "Spring hours from Monday: 8 to 6 on weekdays."},
                    {"media", {{{"file_id", "f-spring"}, {"name", "shop-front.jpg"}, {"mime", "image/jpeg"}}}}, {"kind", "post"}});
  drafts.push_back({{"platform", "tiktok"}, {"name", "TikTok"}, {"ok", true}, {"account", "@korvitester"}, {"action", "draft"},
                    {"text", "A look inside before the spring opening."},
                    {"media", {{{"file_id", "f-tour"}, {"name", "tour.mp4"}, {"mime", "video/mp4"}}}}});
  drafts.push_back({{"platform", "linkedin"}, {"name", "LinkedIn"}, {"ok", false}, {"account", nullptr},
                    {"text", "Spring hours from Monday."}, {"problems", {"LinkedIn isn't connected yet."}}});
  return {{"drafts", drafts}, {"selected", {"x", "instagram", "tiktok", "linkedin"}}, {"schedule_at", nullptr}};
}

KORVI_HANDLER(social)(App& app, Request& req) { return ok_json({{"platforms", all_views(app, req)}}); }

KORVI_HANDLER(social_connect)(App& app, Request& req) {
  const Platform* p = find_platform(req.param("platform"));
  if (!p) return unknown_platform();
  if (!app_ready(app, uid(req), p->key))
    return error_reply(409, p->key == std::string("youtube") ? "Set up the Google card first, then sign in to YouTube."
                                                                : std::string(p->name) + " needs a developer app first.");
  std::string target = p->key;
  auto features = req.query_one("features");
  if (features && p->key == std::string("youtube")) {
    // An empty features value gives one empty part and is refused here; in youtube_can it would
    // mean everything.
    for (const auto& part : split_commas(*features)) {
      bool known = false;
      for (const char* f : kYoutubeFeatures) known = known || part == f;
      if (!known) return invalid_reply({{json::array({"query", "features"}), "Unknown YouTube permission: " + part}});
    }
    target += "|" + *features;
  }
  return ok_json({{"auth_url", start_fake_sign_in(req, uid(req), "social:" + target)}});
}

KORVI_HANDLER(social_disconnect)(App& app, Request& req) {
  json st = social_state(app, uid(req));
  std::string platform = take_account(st, req.param("account"));
  if (platform.empty()) return error_reply(404, "That account isn't connected.");
  // The next account of the platform becomes its default.
  bool has_default = false;
  // Read from the list after the removal, so a default that is still there stays. If x-1 was the
  // default and x-4 remains, x-4 takes over; the loop below stops at the first match so that only
  // one account gets the mark.
  for (const auto& a : st["accounts"]) has_default = has_default || (a.value("platform", "") == platform && a.value("is_default", false));
  for (auto& a : st["accounts"])
    if (!has_default && a.value("platform", "") == platform) {
      a["is_default"] = true;
      break;
    }
  if (!save_social(app, uid(req), st)) return store_failed();
  return ok_json({{"deleted", true}});
}

KORVI_HANDLER(social_x_cap)(App& app, Request& req) {
  KORVI_BODY(body, req);
  FieldCheck check(body);
  auto usd = check.number("usd", true);
  // The value is read only once check.ok() says it is there. NaN is false in both comparisons and
  // would pass them, hence isfinite; 0 and 500 are both allowed.
  if (check.ok() && (!std::isfinite(*usd) || *usd < 0 || *usd > kMaxXCap)) check.fail("usd", "The limit is between $0 and $500.");
  if (!check.ok()) return check.reply();
  json st = social_state(app, uid(req));
  st["x_cap"] = *usd;
  if (!save_social(app, uid(req), st)) return store_failed();
  return ok_json({{"month_cap_usd", *usd}});
}

KORVI_HANDLER(social_youtube_day)(App& app, Request& req) {
  KORVI_BODY(body, req);
  json st = social_state(app, uid(req));
  json& day = st["youtube_day"];
  if (!day.is_object()) day = json::object();
  bool any = false;
  for (const char* k : {"comments", "first_day"})
    if (body.contains(k)) {
      // A refusal here leaves the stored choices alone, as nothing is saved yet: a good comments
      // with a bad first_day changes neither.
      if (!body[k].is_boolean()) return invalid_reply({{json::array({"body", k}), "Say yes or no."}});
      day[k] = body[k];
      any = true;
    }
  // Fields other than these two are ignored, so a body with neither of them would otherwise report
  // success for no change.
  if (!any) return invalid_reply({{json::array({"body"}), "Say which part of Your day to change."}});
  if (!save_social(app, uid(req), st)) return store_failed();
  return ok_json(day);
}

KORVI_HANDLER(x_settings)(App& app, Request& req) {
  json st = social_state(app, uid(req));
  // The zeros are used only when x_usage is absent as a whole; X counts as switched on until the
  // user turns it off.
  json usage = st.value("x_usage", json{{"reads", 0}, {"posts", 0}, {"other", 0}, {"est_usd", 0.0}});
  return ok_json({{"enabled", st.value("x_enabled", true)},
                  {"note", "Korvi reaches X through your own developer app."},
                  {"prices", {{"post", 0.01}, {"post_with_link", 0.2}, {"post_read", 0.005}}},
                  {"prices_checked", "1 December 2026"},
                  {"usage", usage}});
}

KORVI_HANDLER(set_x_settings)(App& app, Request& req) {
  KORVI_BODY(body, req);
  FieldCheck check(body);
  auto enabled = check.boolean("enabled", true);
  if (!check.ok()) return check.reply();
  json st = social_state(app, uid(req));
  st["x_enabled"] = *enabled;
  if (!save_social(app, uid(req), st)) return store_failed();
  return x_settings(app, req);
}

// A token pasted by hand for an Instagram account (for when the browser sign-in can't be used).
KORVI_HANDLER(instagram_token)(App& app, Request& req) {
  KORVI_BODY(body, req);
  std::string token = text_field(body, "token");
  if (token.find_first_not_of(" \t\n") == std::string::npos) return invalid_reply({{json::array({"body", "token"}), "Paste the token."}});
  if (token.rfind("bad", 0) == 0) return error_reply(400, "Instagram didn't accept that token.");
  json st = social_state(app, uid(req));
  // The label is fixed, so a new token restores an Instagram account under that label whose access
  // ran out, and adds one otherwise.
  add_account(st, *find_platform("instagram"), "@korvi.tester", json::object());
  if (!write_secret(app, uid(req), "social:instagram", token) || !save_social(app, uid(req), st)) return store_failed();
  return ok_json({{"connected", true}});
}

// The platforms the user chose for a prepared post; only drafts that can be posted may be chosen.
KORVI_HANDLER(social_selection)(App& app, Request& req) {
  KORVI_BODY(body, req);
  FieldCheck check(body);
  auto platforms = check.list("platforms", true);
  auto public_ok = check.list("public_ok");
  if (!check.ok()) return check.reply();
  // Everything below edits this copy; the stored approval changes only with the put at the end, so
  // each refusal leaves it as it was.
  auto a = app.store->get("approval", uid(req), req.param("approval"));
  if (!a || text_of(a, "tool") != "social_post") return error_reply(404, "That post doesn't exist");
  if (text_of(a, "state") != "waiting") return error_reply(409, "That was already decided.");
  json& args = (*a)["payload"]["arguments"];
  if (!args.is_object() || !args.contains("drafts") || !args["drafts"].is_array()) return error_reply(404, "That post doesn't exist");
  const json& drafts = args["drafts"];
  std::vector<std::string> chosen, names;
  for (const auto& p : *platforms) {
    if (!p.is_string()) return invalid_reply({{json::array({"body", "platforms"}), "Name each platform by its key."}});
    const json* draft = nullptr;
    // There is no early exit, so the last draft of a platform counts if there are several.
    for (const auto& d : drafts)
      if (d.value("platform", "") == p) draft = &d;
    if (!draft) return invalid_reply({{json::array({"body", "platforms"}), "There's no draft for " + p.get<std::string>() + "."}});
    if (!draft->value("ok", false)) return error_reply(409, text_of(*draft, "name") + " can't be posted.");
    chosen.push_back(p);
    // These names go into the follow-up: choosing x and tiktok gives "Posted to X and TikTok
    // drafts."
    names.push_back(draft_name(*draft));
  }
  if (chosen.empty()) return invalid_reply({{json::array({"body", "platforms"}), "Choose at least one platform."}});
  json ticks = json::array();
  // A tick counts only for a chosen platform: with x chosen, a public_ok of x and tiktok keeps x.
  // A request without public_ok clears the earlier ticks.
  for (const auto& t : public_ok.value_or(json::array()))
    if (t.is_string() && std::find(chosen.begin(), chosen.end(), t.get<std::string>()) != chosen.end()) ticks.push_back(t);
  args["selected"] = chosen;
  args["public_ok"] = ticks;
  (*a)["follow_up"] = "Posted to " + join_names(names) + ".";
  if (!app.store->put("approval", uid(req), (*a)["id"], text_of(a, "conversation_id"), *a)) return store_failed();
  return ok_json({{"selected", chosen}, {"public_ok", ticks}});
}

// Where a real service sends the browser back; the stand-in's sign-ins all finish in one place.
KORVI_HANDLER(social_callback)(App&, Request& req) {
  Reply r;
  r.status = 303;
  r.content_type = "text/plain; charset=utf-8";
  std::string state = req.query_one("state").value_or(""), code = req.query_one("code").value_or("");
  // code and state go into the Location header unescaped, so characters such as & or a line break,
  // which would change the address or the header, must be refused first. Empty values pass, as
  // they hold no such character.
  auto plain = [](const std::string& s) { return s.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_.") == std::string::npos; };
  if (!plain(state) || !plain(code)) return error_reply(400, "This sign-in link is damaged. Start again from Korvi.");
  r.headers.emplace_back("Location", "/v1/mcp/oauth/callback?code=" + code + "&state=" + state);
  r.body = "Finishing the sign-in…";
  return r;
}

}  // namespace korvi_api::handlers
