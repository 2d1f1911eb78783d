// The cloud account: browser sign-in, the account record, how it signs in and its e-mail choices.
#include "account/security/cloud_account.hpp"

#include <map>

#include "auth.hpp"
#include "handlers/common.hpp"
#include "handlers/index.hpp"
#include "work/off_loop.hpp"

namespace korvi_api::handlers {

namespace {

// Browser sign-ins waiting for their page to be opened: ticket -> local account. Tickets are
// random, so one left over from before a reset can never match.
std::map<std::string, std::string>& waiting_signins() {
  // The map is created on first use and lives as long as the process, so a ticket does not survive
  // a restart; its link then gets the page saying it has expired.
  static std::map<std::string, std::string> tickets;
  return tickets;
}

// Builds the list a new sign-in starts with. Exactly one entry is current, and the handlers that
// sign places out use that flag to spare this computer. Times are seconds counted back from one
// clock reading: the Firefox entry was created 9 * 86400 = 777600 seconds ago. The last entry has
// a null last_seen_at, so a reader must cope with a missing time.
json places_for(const std::string& now_label) {
  double now = now_seconds();
  return json::array({
      {{"id", new_id("place")}, {"label", now_label}, {"kind", "mac"}, {"current", true},
       {"created_at", now}, {"last_seen_at", now}},
      {{"id", new_id("place")}, {"label", "Firefox on Linux"}, {"kind", "browser"}, {"current", false},
       {"created_at", now - 9 * 86400}, {"last_seen_at", now - 3 * 3600}},
      {{"id", new_id("place")}, {"label", "Korvi Control on another computer"}, {"kind", "mac"}, {"current", false},
       {"created_at", now - 40 * 86400}, {"last_seen_at", nullptr}},
  });
}

constexpr const char* kSessionLabel = "Korvi Control on this computer";

// Changes only the record in memory; the caller has to save it. The e-mail and name are filled
// from the local user only while empty, so values kept from an earlier sign-in survive. The Google
// link can be switched on here but not off, and the places list is rebuilt with fresh ids,
// replacing whatever it held.
void sign_in(json& rec, const User& user, bool with_google) {
  rec["signed_in"] = true;
  rec["signed_in_at"] = now_iso();
  rec["needs_signin"] = false;
  rec["signin_problem"] = "";
  if (rec["email"].get<std::string>().empty()) rec["email"] = user.email;
  if (rec["name"].get<std::string>().empty()) rec["name"] = user.display_name;
  if (with_google) rec["google"] = true;
  rec["places"] = places_for(kSessionLabel);
}

Reply methods_reply(const json& rec) {
  return ok_json({{"google", rec["google"]}, {"has_password", rec["password_hash"].is_string()}});
}

std::optional<json> object_body(const Request& req, std::optional<Reply>& bad) {
  auto parsed = parse_object_body(req);
  if (parsed.error) {
    bad = *parsed.error;
    return std::nullopt;
  }
  return parsed.value;
}

}  // namespace

// Counts UTF-8 characters, not bytes, by skipping continuation bytes, whose top two bits are 10.
// For "né" the bytes are 6e c3 a9: a9 & c0 is 80, so that byte is skipped and the result is 2. An
// accented letter therefore does not count twice towards the password minimum.
size_t text_length(const std::string& s) {
  size_t n = 0;
  for (unsigned char c : s)
    if ((c & 0xc0) != 0x80) ++n;
  return n;
}

json cloud_record(App& app, const std::string& user) {
  json rec = {{"signed_in", false},
              {"signed_in_at", ""},
              {"email", ""},
              {"name", ""},
              {"needs_signin", false},
              {"signin_problem", ""},
              {"next_problem", ""},
              {"google", false},
              {"password_hash", nullptr},
              {"verified", true},
              {"sending_on", true},
              {"categories", {{"product_updates", false}, {"tips", false}}},
              {"places", json::array()},
              {"web_unavailable", false},
              {"two_step", {{"enabled", false}, {"secret", ""}, {"pending", ""}, {"backup", json::array()}}}};
  // Stored values replace the defaults one top-level key at a time, so a record saved without some
  // field still gets its default. Nested objects such as two_step are replaced whole, not merged.
  // Keys absent from the defaults are dropped, so a new field has to be added to the list above to
  // be read back at all.
  if (auto stored = app.store->setting(user, kCloudKey); stored && stored->is_object())
    for (auto& [k, v] : stored->items())
      if (rec.contains(k)) rec[k] = v;
  return rec;
}

bool save_cloud(App& app, const std::string& user, const json& record) {
  return app.store->put_setting(user, kCloudKey, record);
}

// E-mail and name stay in the record after a sign-out, so they are blanked here. needs_signin and
// signin_problem are passed on even when signed out, because a failed browser sign-in can leave
// the account in just that state.
json account_view(App& app, const json& rec) {
  bool in = rec["signed_in"].get<bool>();
  return {{"signed_in", in},
          {"email", in ? rec["email"] : json("")},
          {"name", in ? rec["name"] : json("")},
          {"session_label", in ? json(kSessionLabel) : json("")},
          {"manage_url", app.origin() + "/cloud/account"},
          {"needs_signin", rec["needs_signin"]},
          {"signin_problem", rec["signin_problem"]}};
}

bool cloud_sign_in(App& app, const User& user) {
  json rec = cloud_record(app, user.id);
  // An account already signed in is left untouched, which keeps its signed_in_at time and places
  // list; calling sign_in again would reset both.
  if (rec["signed_in"].get<bool>()) return true;
  sign_in(rec, user, false);
  return save_cloud(app, user.id, rec);
}

// Also returns false when the save fails, and `view` is set only on success. Only the flag and the
// places are cleared: the password hash, Google link and two-step settings stay for the next
// sign-in.
bool cloud_sign_out(App& app, const std::string& user, json& view) {
  json rec = cloud_record(app, user);
  if (!rec["signed_in"].get<bool>()) return false;
  rec["signed_in"] = false;
  rec["places"] = json::array();
  if (!save_cloud(app, user, rec)) return false;
  view = account_view(app, rec);
  return true;
}

std::string cloud_signed_in_at(App& app, const std::string& user) {
  json rec = cloud_record(app, user);
  return rec["signed_in"].get<bool>() ? text_of(rec, "signed_in_at") : std::string();
}

std::string ai_mode_of(App& app, const std::string& user) {
  if (app.ai_mode == "cloud" || app.ai_mode == "own_keys") return app.ai_mode;
  return cloud_record(app, user)["signed_in"].get<bool>() ? "cloud" : "local";
}

KORVI_HANDLER(cloud_account)(App& app, Request& req) { return ok_json(account_view(app, cloud_record(app, uid(req)))); }

KORVI_HANDLER(cloud_auth_options)(App&, Request&) { return ok_json({{"google", true}}); }

KORVI_HANDLER(cloud_sign_in)(App& app, Request& req) {
  std::optional<Reply> bad;
  auto body = object_body(req, bad);
  if (!body) return *bad;
  FieldCheck check(*body);
  auto provider = check.str("provider");
  if (!check.ok()) return check.reply();
  if (provider && *provider != "google")
    return invalid_reply({{json::array({"body", "provider"}), "Input should be 'google'"}});
  json rec = cloud_record(app, uid(req));
  // Clears the result of an earlier attempt and saves that before a ticket exists, so a failed
  // save leaves no usable link behind.
  rec["signin_problem"] = "";
  if (!save_cloud(app, uid(req), rec)) return store_failed();
  std::string ticket = random_token(18);
  waiting_signins()[ticket] = uid(req);
  std::string url = app.origin() + "/cloud/signin?ticket=" + ticket;
  if (provider) url += "&provider=google";
  return ok_json({{"auth_url", url}});
}

static Reply cloud_page(int status, const std::string& title, const std::string& line) {
  Reply r;
  r.status = status;
  r.content_type = "text/html; charset=utf-8";
  r.body = "<!doctype html><meta charset=utf-8><title>" + html_escape(title) + "</title><h1>" + html_escape(title) +
           "</h1><p>" + html_escape(line) + "</p>";
  return r;
}

// The stand-in for the cloud service's account page.
KORVI_HANDLER(cloud_account_page)(App&, Request&) {
  return cloud_page(200, "Your Korvi account", "Sign in on the web to change your name, email or plan.");
}

// The stand-in for the cloud service's sign-in page: opening it finishes the sign-in (or reports
// the problem test control asked for).
KORVI_HANDLER(cloud_sign_in_page)(App& app, Request& req) {
  auto page = cloud_page;
  auto& tickets = waiting_signins();
  auto it = tickets.find(req.query_one("ticket").value_or(""));
  if (it == tickets.end()) return page(400, "This sign-in link has expired", "Start again from Korvi Control.");
  std::string user_id = it->second;
  // The id was copied out first, as the erase destroys the entry. The ticket is spent before the
  // outcome is known, so opening the link again fails even if this attempt ends in a problem or a
  // failed save.
  tickets.erase(it);
  auto user = app.store->user_by_id(user_id);
  if (!user) return page(400, "This sign-in link has expired", "Start again from Korvi Control.");
  json rec = cloud_record(app, user_id);
  // A problem waiting in next_problem fails this one attempt: it moves to signin_problem, where
  // account_view shows it, and is emptied so that the next ticket can succeed. The page still
  // answers 200 in that case.
  std::string problem = rec["next_problem"];
  if (!problem.empty()) {
    rec["signin_problem"] = problem;
    rec["next_problem"] = "";
  } else {
    sign_in(rec, *user, req.query_one("provider").value_or("") == "google");
  }
  if (!save_cloud(app, user_id, rec)) return page(500, "That didn't work", "Try again from Korvi Control.");
  return problem.empty() ? page(200, "You're signed in", "You can go back to Korvi Control now.")
                         : page(200, "That didn't work", problem);
}

KORVI_HANDLER(cloud_refresh)(App& app, Request& req) { return ok_json(account_view(app, cloud_record(app, uid(req)))); }

KORVI_HANDLER(signin_methods)(App& app, Request& req) { return methods_reply(cloud_record(app, uid(req))); }

KORVI_HANDLER(set_signin_password)(App& app, Request& req) {
  KORVI_BODY(body, req);
  FieldCheck check(body);
  auto pw = check.str("new_password", true);
  if (!check.ok()) return check.reply();
  json rec = cloud_record(app, uid(req));
  if (!rec["signed_in"].get<bool>()) return error_reply(409, "Sign in to your Korvi account first.");
  if (text_length(*pw) < kMinPassword) return error_reply(400, "Please use a password of at least 10 characters.");
  auto hash = std::make_shared<std::optional<std::string>>();
  return off_loop([hash, pw = *pw] { *hash = hash_password(pw); },
                  [&app, hash, user = uid(req)] {
                    if (!*hash) return store_failed();
                    // The record is read afresh, because it may have been changed or signed out
                    // while the hash was being made; saving the earlier copy would undo that.
                    json rec = cloud_record(app, user);
                    if (!rec["signed_in"].get<bool>()) return error_reply(409, "Sign in to your Korvi account first.");
                    rec["password_hash"] = **hash;
                    if (!save_cloud(app, user, rec)) return store_failed();
                    return methods_reply(rec);
                  });
}

KORVI_HANDLER(unlink_google)(App& app, Request& req) {
  json rec = cloud_record(app, uid(req));
  if (!rec["signed_in"].get<bool>()) return error_reply(409, "Sign in to your Korvi account first.");
  if (!rec["password_hash"].is_string())
    return error_reply(409, "Set a password first, so you always have a way back in.");
  rec["google"] = false;
  if (!save_cloud(app, uid(req), rec)) return store_failed();
  return methods_reply(rec);
}

KORVI_HANDLER(email_prefs)(App& app, Request& req) {
  json rec = cloud_record(app, uid(req));
  // The record's verified flag starts out true, so below it is combined with the sign-in state;
  // otherwise a blank address would be reported as verified.
  bool in = rec["signed_in"].get<bool>();
  return ok_json({{"address", in ? rec["email"] : json("")},
                  {"verified", in && rec["verified"].get<bool>()},
                  {"sending_on", rec["sending_on"]},
                  {"categories", rec["categories"]}});
}

KORVI_HANDLER(save_email_prefs)(App& app, Request& req) {
  KORVI_BODY(body, req);
  json rec = cloud_record(app, uid(req));
  // The whole body is checked before anything is changed: with {"tips": true, "x": true} the
  // unknown x refuses the request and tips is not saved. Categories left out keep their values.
  for (auto& [k, v] : body.items()) {
    if (!rec["categories"].contains(k))
      return invalid_reply({{json::array({"body", k}), "Unknown e-mail category"}});
    if (!v.is_boolean()) return invalid_reply({{json::array({"body", k}), "Input should be a valid boolean"}});
  }
  for (auto& [k, v] : body.items()) rec["categories"][k] = v;
  if (!save_cloud(app, uid(req), rec)) return store_failed();
  return handlers::email_prefs(app, req);
}

// Test control: the cloud account of one local account, as the cloud service would have it.
KORVI_HANDLER(control_cloud_account)(App& app, Request& req) {
  KORVI_BODY(body, req);
  User user;
  if (auto bad = control_user(app, body, user)) return *bad;
  json rec = cloud_record(app, user.id);
  // Runs only on a change from signed out to signed in. The flags further down are applied after
  // it, so a needs_signin of true in the same request is not wiped by sign_in.
  if (body.value("signed_in", false) && !rec["signed_in"].get<bool>()) sign_in(rec, user, false);
  if (body.contains("signed_in") && !body.value("signed_in", true)) {
    rec["signed_in"] = false;
    rec["places"] = json::array();
  }
  for (const char* k : {"needs_signin", "google", "verified", "sending_on", "web_unavailable"})
    if (body.contains(k) && body[k].is_boolean()) rec[k] = body[k];
  // Goes to next_problem, not signin_problem, so it shows up only after the next browser sign-in
  // page is opened.
  if (body.contains("signin_problem") && body["signin_problem"].is_string()) rec["next_problem"] = body["signin_problem"];
  if (body.contains("password") && body["password"].is_string()) {
    auto hash = hash_password(body["password"]);
    if (!hash) return store_failed();
    rec["password_hash"] = *hash;
  }
  if (!save_cloud(app, user.id, rec)) return store_failed();
  return ok_json(account_view(app, rec));
}

}  // namespace korvi_api::handlers
