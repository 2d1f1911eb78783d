// Health, sign-in (browser ticket and local account), sessions and the media token.
#include <glib.h>

#include <algorithm>
#include <variant>

#include "auth.hpp"
#include "account/security/cloud_account.hpp"
#include "handlers/common.hpp"
#include "handlers/index.hpp"
#include "work/off_loop.hpp"

namespace korvi_api::handlers {

namespace {

// Both lifetimes are in seconds and are added to now_seconds(): 600 for a sign-in ticket, 3600 for
// a media token.
constexpr double kTicketSeconds = 10 * 60;
constexpr double kMediaSeconds = 60 * 60;

json user_json(const User& u) { return {{"id", u.id}, {"email", u.email}, {"display_name", u.display_name}}; }

std::string normal_email(std::string e) {
  auto b = e.find_first_not_of(" \t"), en = e.find_last_not_of(" \t");
  e = b == std::string::npos ? "" : e.substr(b, en - b + 1);
  // The parameter is unsigned char because tolower is undefined for the negative values a plain
  // char can hold.
  std::transform(e.begin(), e.end(), e.begin(), [](unsigned char c) { return std::tolower(c); });
  return e;
}

// Checks the shape only: something on each side of the "@", no spaces and at most 254 bytes. "a@b"
// passes, "@b" and "a@" don't.
bool plausible_email(const std::string& e) {
  auto at = e.find('@');
  return at != std::string::npos && at > 0 && at + 1 < e.size() && e.size() <= 254 && e.find(' ') == std::string::npos;
}

using AccountResult = std::variant<User, std::string>;

// Signs in with the local account, creating it when asked; `then` gets the user or the sentence to
// show and makes the reply. The password's hash or check runs off the main loop.
Reply local_account(App& app, const std::string& raw_email, const std::string& password, bool create,
                    const std::string& name, std::function<Reply(AccountResult)> then) {
  // Early refusals call `then` at once, while the password paths call it later from off_loop's
  // second function. A caller must therefore not let `then` hold references to its own locals.
  std::string email = normal_email(raw_email);
  if (!plausible_email(email)) return then(std::string("Enter your e-mail address."));
  auto existing = app.store->user_by_email(email);
  if (create) {
    if (existing) return then(std::string("An account with that e-mail already exists. Log in instead."));
    if (password.size() < 8) return then(std::string("Choose a password of at least 8 characters."));
    // Both functions share this holder, as local_account has returned by the time they run. The
    // worker fills it in and the main loop reads it; an empty value means hashing failed.
    auto hash = std::make_shared<std::optional<std::string>>();
    return off_loop([hash, password] { *hash = hash_password(password); },
                    [&app, hash, email, name, then] {
                      if (!*hash) return then(std::string("That didn't work. Try again."));
                      // The same address may have been taken while the hash was made.
                      if (app.store->user_by_email(email))
                        return then(std::string("An account with that e-mail already exists. Log in instead."));
                      std::string display = name.empty() ? email.substr(0, email.find('@')) : name;
                      StoredUser u{{new_id("user"), email, display}, **hash};
                      if (!app.store->add_user(u)) return then(std::string("That didn't work. Try again."));
                      return then(u.user);
                    });
  }
  // The same sentence as for a wrong password, so the text doesn't say whether the address has an
  // account.
  if (!existing) return then(std::string("That e-mail and password don't match."));
  auto matches = std::make_shared<bool>(false);
  // The worker gets copies of the hash and password and never touches App, whose state belongs to
  // the main context. The user is copied for the reply because `existing` ends with this call.
  return off_loop([matches, hash = existing->password_hash, password] { *matches = check_password(hash, password); },
                  [matches, user = existing->user, then] {
                    return *matches ? then(user) : then(std::string("That e-mail and password don't match."));
                  });
}

// The local account (other than this one) that already holds chats on this Mac, if any.
std::optional<User> other_local_owner(App& app, const std::string& user_id) {
  // The first owner that fits is returned. An account whose conversations hold no messages is
  // passed over, since there is nothing in them to keep, and so is an owner id with no user behind
  // it.
  for (const auto& owner : app.store->owners_of("conversation")) {
    if (owner == user_id) continue;
    if (app.store->count_all_of_user("message", owner) == 0) continue;
    if (auto u = app.store->user_by_id(owner)) return u;
  }
  return std::nullopt;
}

// When both accounts already have an everyday-chats project, the kept chats join the new one so
// the account ends up with exactly one.
bool merge_everyday_chats(App& app, const std::string& from, const std::string& to) {
  std::optional<json> theirs, mine;
  for (auto& p : app.store->list("project", from, std::nullopt))
    if (p.value("is_general", false)) theirs = p;
  for (auto& p : app.store->list("project", to, std::nullopt))
    if (p.value("is_general", false)) mine = p;
  // With an everyday-chats project on one side only there is nothing to merge, and that counts as
  // success: the reassign that login_confirm runs next brings over whatever `from` has.
  if (!theirs || !mine) return true;
  std::string old_id = text_of(theirs, "id"), new_id_ = text_of(mine, "id");
  // The chats stay under `from` here and change only their project, so this has to run before the
  // reassign, which changes their owner. The project id is written both in the record and as the
  // store's own argument, and the two must agree.
  for (auto& c : app.store->list("conversation", from, old_id)) {
    c["project_id"] = new_id_;
    if (!app.store->put("conversation", from, text_of(c, "id"), new_id_, c)) return false;
  }
  // Removed once its chats have left it; otherwise the reassign would hand the account a second
  // everyday-chats project.
  return app.store->remove("project", from, old_id);
}

// The ticket's user_id must be set before this is called. The outcome is left in the ticket's
// state, "open" or "failed", for the app to read on its next poll or confirm.
void open_ticket(App& app, Ticket& t) {
  auto token = issue_session(app, t.user_id);
  // Logging in here is logging in with the Korvi account, so the account is signed in too.
  auto user = app.store->user_by_id(t.user_id);
  // Cloud sign-in is tried only once a session token exists. Its failure empties the token, so
  // both failures share the branch below.
  if (token && user && !cloud_sign_in(app, *user)) token.reset();
  if (!token) {
    t.state = "failed";
    t.problem = "That didn't finish. Try again.";
    return;
  }
  t.state = "open";
  t.token = *token;
  app.signed_out_notice.clear();
}

// The ticket's state as the page reads it; an open ticket hands over its token once.
json ticket_reply(App& app, const std::string& id) {
  auto it = app.tickets.find(id);
  if (it == app.tickets.end()) return {{"state", "failed"}, {"problem", "That sign-in is no longer open. Try again."}};
  Ticket& t = it->second;
  // Only a pending ticket times out here. One in "confirm" has already passed the browser step and
  // waits for the app's answer.
  if (t.state == "pending" && now_seconds() > t.expires_at) {
    t.state = "failed";
    t.problem = "The sign-in took too long. Try again.";
  }
  json out = {{"state", t.state}};
  if (!t.problem.empty()) out["problem"] = t.problem;
  // The app needs both addresses to put its question: local_email is the account that holds the
  // chats now, account_email the one signing in. A user that can't be found gives an empty text.
  if (t.state == "confirm") {
    auto mine = app.store->user_by_id(t.user_id);
    auto theirs = app.store->user_by_id(t.previous_owner);
    out["local_email"] = theirs ? theirs->email : "";
    out["account_email"] = mine ? mine->email : "";
  }
  if (t.state == "open") out["token"] = t.token;
  // The reply is filled in first because t points into the map and is gone after the erase.
  // Pending and confirm tickets stay for the next poll; asking again after "open" or "failed" gets
  // the no-longer-open answer.
  if (t.state == "open" || t.state == "failed") app.tickets.erase(it);
  return out;
}

// The title is escaped here but `inner` goes in as it stands, so callers must escape every value
// they build into it.
Reply page(int status, const std::string& title, const std::string& inner) {
  Reply r;
  r.status = status;
  r.content_type = "text/html; charset=utf-8";
  // Scripts are blocked outright, and inline style is allowed for the style block below. The
  // korvi: scheme is listed because a form post can be answered with a redirect to it, which some
  // browsers check against form-action.
  r.headers.emplace_back("Content-Security-Policy",
                         "default-src 'none'; style-src 'unsafe-inline'; form-action 'self' korvi:");
  r.headers.emplace_back("Cache-Control", "no-store");
  r.body = "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>" + html_escape(title) +
           "</title><meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"><style>"
           "body{font-family:system-ui,sans-serif;background:#0b1220;color:#eceef1;display:flex;justify-content:center;"
           "padding-top:10vh}main{width:340px}label{display:block;margin:12px 0 4px}input{width:100%;padding:8px;"
           "box-sizing:border-box}button{margin-top:16px;margin-right:8px;padding:8px 14px}.problem{color:#f7be62}"
           "</style></head><body><main><h1>" +
           html_escape(title) + "</h1>" + inner + "</main></body></html>";
  return r;
}

Reply expired_page() {
  return page(404, "This sign-in link has expired",
              "<p>Go back to Korvi and press \"Log in with your Korvi account\" again.</p>");
}

// The ticket named by a sign-in page request while it still waits for the browser, or none.
Ticket* waiting_ticket(App& app, const std::string& id) {
  auto it = app.tickets.find(id);
  // An unknown, used or expired ticket gives null, which callers turn into expired_page. The
  // pointer goes into the map and lasts only as long as the entry, so code that runs after
  // off_loop looks the ticket up again by id.
  if (id.empty() || it == app.tickets.end() || it->second.state != "pending" || now_seconds() > it->second.expires_at)
    return nullptr;
  return &it->second;
}

// Both buttons are named "action", so the one pressed decides between login and creation. After a
// problem the e-mail is filled in again, but the password has to be retyped.
Reply sign_in_form(const std::string& ticket, const std::string& problem, const std::string& email) {
  std::string inner;
  if (!problem.empty()) inner += "<p class=\"problem\" role=\"alert\">" + html_escape(problem) + "</p>";
  inner +=
      "<form method=\"post\" action=\"/signin\"><input type=\"hidden\" name=\"ticket\" value=\"" + html_escape(ticket) +
      "\"><label for=\"email\">E-mail</label><input id=\"email\" name=\"email\" type=\"email\" "
      "autocomplete=\"username\" required value=\"" +
      html_escape(email) +
      "\"><label for=\"password\">Password</label><input id=\"password\" name=\"password\" type=\"password\" "
      "autocomplete=\"current-password\" required><label for=\"name\">Your name (new accounts)</label>"
      "<input id=\"name\" name=\"name\" autocomplete=\"name\"><button name=\"action\" value=\"login\">Log in</button>"
      "<button name=\"action\" value=\"create\">Create account</button></form>";
  return page(200, "Log in to Korvi", inner);
}

Reply signed_in_page() {
  // A 303 makes the browser follow up the form post with a plain GET of the app's own link, which
  // brings the app forward. The page text remains for a browser that doesn't follow it.
  Reply r = page(303, "You're signed in", "<p>You can go back to Korvi now.</p>");
  r.headers.emplace_back("Location", "korvi://signed-in");
  return r;
}

// Enough of an address for its owner to recognise, not enough to learn it from.
std::string masked(const std::string& email) {
  auto at = email.find('@');
  if (at == std::string::npos || at == 0) return "another account";
  return email.substr(0, 1) + "\u2022\u2022\u2022" + email.substr(at);
}

Reply link_form(const std::string& ticket, const User& owner, const std::string& problem) {
  std::string inner;
  if (!problem.empty()) inner += "<p class=\"problem\" role=\"alert\">" + html_escape(problem) + "</p>";
  inner += "<p>This computer also holds chats from another Korvi account (" + html_escape(masked(owner.email)) +
           "). To keep them with your account, enter that account's password. If you continue without them, they "
           "stay with that account.</p><form method=\"post\" action=\"/signin\"><input type=\"hidden\" "
           "name=\"ticket\" value=\"" +
           html_escape(ticket) +
           "\"><label for=\"owner_password\">Password of that account</label><input id=\"owner_password\" "
           "name=\"owner_password\" type=\"password\" autocomplete=\"off\"><button name=\"action\" "
           "value=\"link\">Keep the chats</button><button name=\"action\" value=\"skip\">Continue without "
           "them</button></form>";
  return page(200, "Keep the chats on this computer?", inner);
}

// The second step when another account's chats are here. Chats move only on that account's word
// (its password, typed where passwords are typed); anyone else who can reach this port could
// otherwise take them. Proven, the app asks its question; declined, the chats stay put.
Reply link_step(App& app, Ticket& t, const std::string& ticket, const std::string& action,
                const std::string& password) {
  auto owner = app.store->user_by_id(t.previous_owner);
  // If the other account no longer exists there is nobody to ask, so the sign-in finishes as if
  // the chats had been declined.
  if (action == "skip" || !owner) {
    open_ticket(app, t);
    return signed_in_page();
  }
  // Looked up a second time, by e-mail, because that lookup returns the stored user with the
  // password hash, which the plain User lacks.
  auto stored = app.store->user_by_email(owner->email);
  // An action other than "link", such as the first form sent again, just shows this step without a
  // problem text.
  if (action != "link" || !stored)
    return link_form(ticket, *owner, action == "link" ? "That password doesn't match." : "");
  // After a few wrong tries each further one waits longer, so the password cannot be guessed
  // at the speed of the machine.
  App::Tries& tries = app.owner_password_tries[owner->id];
  if (tries.checking || now_seconds() < tries.locked_until)
    return link_form(ticket, *owner, "Too many wrong passwords. Wait a few minutes, then try again.");
  // Set before the work leaves the main loop, so a second post arriving during the check is turned
  // away above instead of starting its own.
  tries.checking = true;
  auto matches = std::make_shared<bool>(false);
  return off_loop([matches, hash = stored->password_hash, password] { *matches = check_password(hash, password); },
                  [&app, matches, ticket, owner = *owner] {
                    App::Tries& t = app.owner_password_tries[owner.id];
                    // Cleared before any return below; left set, it would turn away every later
                    // try for this account.
                    t.checking = false;
                    Ticket* waiting = waiting_ticket(app, ticket);
                    if (!waiting) return expired_page();
                    if (!*matches) {
                      constexpr int kFreeTries = 5;
                      if (++t.wrong >= kFreeTries)
                        t.locked_until = now_seconds() + 30.0 * (1 << std::min(t.wrong - kFreeTries, 5));
                      return link_form(ticket, owner, "That password doesn't match.");
                    }
                    app.owner_password_tries.erase(owner.id);
                    // No session is issued and no chat is moved yet. The app sees "confirm" on its
                    // next poll, and login_confirm does both.
                    waiting->state = "confirm";
                    return signed_in_page();
                  });
}

}  // namespace

KORVI_HANDLER(health)(App&, Request&) { return ok_json({{"status", "ok"}}); }

KORVI_HANDLER(auth_status)(App& app, Request& req) {
  bool signed_in = false;
  std::string h = req.header("authorization");
  // The token starts after the 7 characters of "Bearer ". Asking for the "session" kind means a
  // media token doesn't count as signed in, and a missing header is simply not signed in.
  if (h.rfind("Bearer ", 0) == 0) signed_in = app.store->session_user(h.substr(7), "session").has_value();
  return ok_json(
      {{"needs_setup", app.store->user_count() == 0}, {"signed_in", signed_in}, {"version", app.opts.app_version}});
}

KORVI_HANDLER(login_info)(App& app, Request&) {
  // Reading the notice doesn't use it up: it is shown on each visit until someone signs in.
  json notice = app.signed_out_notice.empty() ? json(nullptr) : json(app.signed_out_notice);
  return ok_json({{"google", false}, {"signup_url", nullptr}, {"forgot_url", nullptr}, {"notice", notice}});
}

KORVI_HANDLER(login_start)(App& app, Request& req) {
  KORVI_BODY(body, req);
  FieldCheck check(body);
  auto provider = check.str("provider");
  if (!check.ok()) return check.reply();
  if (provider && !provider->empty())
    return error_reply(400, "Signing in with " + *provider + " is not available here. Use your Korvi account.");
  // Expired tickets are dropped here so the map stays small.
  std::erase_if(app.tickets, [](const auto& kv) { return now_seconds() > kv.second.expires_at + 60; });
  std::string id = random_token(24);
  Ticket t;
  t.expires_at = now_seconds() + kTicketSeconds;
  app.tickets[id] = t;
  return ok_json({{"ticket", id}, {"auth_url", app.origin() + "/signin?ticket=" + id}, {"state", "pending"}});
}

KORVI_HANDLER(login_poll)(App& app, Request& req) {
  KORVI_BODY(body, req);
  FieldCheck check(body);
  auto ticket = check.str("ticket", true);
  if (!check.ok()) return check.reply();
  return ok_json(ticket_reply(app, *ticket));
}

KORVI_HANDLER(login_confirm)(App& app, Request& req) {
  KORVI_BODY(body, req);
  FieldCheck check(body);
  auto ticket = check.str("ticket", true);
  auto keep = check.boolean("keep", true);
  if (!check.ok()) return check.reply();
  auto it = app.tickets.find(*ticket);
  // Outside the confirm state this answers as a poll would, so a repeated confirm can't move the
  // chats twice.
  if (it == app.tickets.end() || it->second.state != "confirm") return ok_json(ticket_reply(app, *ticket));
  Ticket& t = it->second;
  if (*keep) {
    Store::Tx tx(*app.store);
    // The merge comes first because it finds the chats under their previous owner. If any step
    // fails, the ticket stays in "confirm" and the app can send its answer again.
    if (!merge_everyday_chats(app, t.previous_owner, t.user_id) || !app.store->reassign(t.previous_owner, t.user_id) ||
        !tx.commit())
      return store_failed();
  }
  open_ticket(app, t);
  // This removes the ticket, whether it opened or failed, so t must not be used after it.
  return ok_json(ticket_reply(app, *ticket));
}

KORVI_HANDLER(login_password)(App& app, Request& req) {
  KORVI_BODY(body, req);
  FieldCheck check(body);
  auto email = check.str("email", true);
  auto password = check.str("password", true);
  auto create = check.boolean("create");
  auto name = check.str("display_name");
  if (!check.ok()) return check.reply();
  return local_account(app, *email, *password, create.value_or(false), name.value_or(""), [&app](AccountResult result) {
    // Every refusal from local_account goes out as 401, a too short new password included.
    if (auto* problem = std::get_if<std::string>(&result)) return error_reply(401, *problem);
    const User& u = std::get<User>(result);
    auto token = issue_session(app, u.id);
    if (!token) return store_failed();
    app.signed_out_notice.clear();
    return ok_json({{"token", *token}, {"user", user_json(u)}});
  });
}

KORVI_HANDLER(logout)(App& app, Request& req) {
  // Ends only the session that made this call; account_sign_out below ends all the user's
  // sessions.
  if (!app.store->drop_session(req.session_token)) return store_failed();
  return no_content();
}

KORVI_HANDLER(account_sign_out)(App& app, Request& req) {
  // A computer signed in to the cloud account signs out of that and stays open here; the app's own
  // sign-out follows with its logout call.
  if (json view; cloud_sign_out(app, uid(req), view)) return ok_json(view);
  Store::Tx tx(*app.store);
  // Media tokens are sessions of their own kind, so they must be dropped as well or they would go
  // on working for up to an hour after the sign-out.
  if (!app.store->drop_sessions_of(uid(req), "session") || !app.store->drop_sessions_of(uid(req), "media") ||
      !tx.commit())
    return store_failed();
  app.signed_out_notice = "You're signed out. Log in to pick up where you left off.";
  return no_content();
}

// Reads req.user without a check, so this handler's route must be one that requires a signed-in
// user.
KORVI_HANDLER(me)(App&, Request& req) { return ok_json(user_json(*req.user)); }

KORVI_HANDLER(media_token)(App& app, Request& req) {
  std::string token = random_token(24);
  if (!app.store->add_session(token, uid(req), "media", now_seconds() + kMediaSeconds)) return store_failed();
  return ok_json({{"token", token}, {"expires_in", static_cast<int>(kMediaSeconds)}});
}

KORVI_HANDLER(sign_in_page)(App& app, Request& req) {
  std::string ticket = req.query_one("ticket").value_or("");
  // A missing ticket was read as an empty id, which is refused here like an expired one.
  if (!waiting_ticket(app, ticket)) return expired_page();
  return sign_in_form(ticket, "", "");
}

KORVI_HANDLER(sign_in_submit)(App& app, Request& req) {
  auto form = parse_query(req.body);
  auto field = [&](const char* k) {
    auto f = form.find(k);
    return f == form.end() ? std::string() : f->second;
  };
  std::string ticket = field("ticket");
  Ticket* waiting = waiting_ticket(app, ticket);
  if (!waiting) return expired_page();
  Ticket& t = *waiting;
  // A previous owner is recorded only after the first password was accepted, so it marks the
  // second step: from then on each post for this ticket goes to link_step.
  if (!t.previous_owner.empty()) return link_step(app, t, ticket, field("action"), field("owner_password"));
  // The page is UTF-8, so its fields are; other bytes would make a name nothing can show again.
  for (const auto& [key, value] : form)
    if (!g_utf8_validate(value.data(), static_cast<gssize>(value.size()), nullptr))
      return sign_in_form(ticket, "Some of that text could not be read. Type it again.", "");
  // Only the "create" button makes an account; any other action is a login. The callback holds the
  // ticket's id rather than its address, which may no longer be valid by then.
  return local_account(app, field("email"), field("password"), field("action") == "create", field("name"),
                       [&app, ticket, email = field("email")](AccountResult result) {
                         // The ticket may have ended while the password was checked.
                         Ticket* waiting = waiting_ticket(app, ticket);
                         if (!waiting) return expired_page();
                         Ticket& t = *waiting;
                         if (auto* problem = std::get_if<std::string>(&result))
                           return sign_in_form(ticket, *problem, email);
                         t.user_id = std::get<User>(result).id;
                         if (auto other = other_local_owner(app, t.user_id)) {
                           // The ticket stays "pending" while the link form is shown, so
                           // waiting_ticket still finds it when that form comes back, within the
                           // original ten minutes.
                           t.previous_owner = other->id;
                           return link_form(ticket, *other, "");
                         }
                         open_ticket(app, t);
                         return signed_in_page();
                       });
}

}  // namespace korvi_api::handlers
