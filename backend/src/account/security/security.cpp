// Where the cloud account is signed in, its password, and two-step sign-in with backup codes.
#include <glib.h>
#include <qrencode.h>
#include <sodium.h>

#include <algorithm>
#include <map>
#include <memory>

#include "auth.hpp"
#include "account/security/cloud_account.hpp"
#include "handlers/common.hpp"
#include "handlers/index.hpp"
#include "work/off_loop.hpp"

namespace korvi_api::handlers {

namespace {

constexpr int kBackupCodes = 10;

int64_t unix_now() { return static_cast<int64_t>(now_seconds()); }

std::string sha256(const std::string& text) {
  gchar* hex = g_compute_checksum_for_string(G_CHECKSUM_SHA256, text.c_str(), static_cast<gssize>(text.size()));
  std::string out(hex);
  g_free(hex);
  return out;
}

// Codes arrive as typed: blanks and dashes between groups are not part of them.
std::string plain_code(const std::string& typed) {
  // Case is folded too, so "ABCD-2345" and "abcd2345" give the same text, and an app code typed as
  // "123 456" becomes six characters. Backup codes must go through here both when hashed and when
  // checked, or the hashes would differ.
  std::string out;
  for (char c : typed)
    if (!g_ascii_isspace(c) && c != '-') out.push_back(static_cast<char>(g_ascii_tolower(c)));
  return out;
}

// New backup codes: shown once, kept only as hashes.
json new_backup_codes(json& two_step) {
  // These are 31 characters, leaving out i, l, o, 0 and 1, which are easily mistaken for one
  // another. The modulus below must equal this length: a byte of 200 gives 200 % 31 = 14, the
  // letter r.
  static const char* digits = "abcdefghjkmnpqrstuvwxyz23456789";
  json shown = json::array(), kept = json::array();
  for (int i = 0; i < kBackupCodes; ++i) {
    uint8_t raw[8];
    randombytes_buf(raw, sizeof raw);
    std::string code;
    for (int j = 0; j < 8; ++j) {
      if (j == 4) code.push_back('-');
      code.push_back(digits[raw[j] % 31]);
    }
    shown.push_back(code);
    kept.push_back(sha256(plain_code(code)));
  }
  // Replaces the whole earlier set, so old codes stop working once the caller saves the record.
  // The readable codes exist only in the returned list.
  two_step["backup"] = kept;
  return shown;
}

// Checks a code from the app or an unused backup code (which is then used up).
bool take_code(json& two_step, const std::string& typed) {
  std::string code = plain_code(typed);
  // Only a six-character entry is tried as an app code; backup codes have eight characters, so the
  // two kinds cannot be confused. Callers first check that two-step sign-in is on, and the removal
  // below reaches the store only if they save the record.
  if (code.size() == 6 && totp_matches(two_step["secret"], code, unix_now())) return true;
  auto& backup = two_step["backup"];
  std::string hash = sha256(code);
  for (auto it = backup.begin(); it != backup.end(); ++it)
    if (*it == hash) {
      backup.erase(it);
      return true;
    }
  return false;
}

std::optional<Reply> need_signed_in(const json& rec) {
  if (!rec["signed_in"].get<bool>()) return error_reply(409, "Sign in to your Korvi account first.");
  return std::nullopt;
}

// The text fields a two-step call needs, and the signed-in account it acts on; or the refusal.
struct TwoStepCall {
  std::map<std::string, std::string> fields;
  json rec;
  std::optional<Reply> refusal;
};

// Checks run in order: the body, then the named fields, all of them required, then the sign-in
// state. The caller must test refusal before anything else, because the first two refusals return
// with rec still null.
TwoStepCall two_step_call(App& app, const Request& req, std::initializer_list<const char*> names) {
  TwoStepCall call;
  auto parsed = parse_object_body(req);
  if (parsed.error) {
    call.refusal = *parsed.error;
    return call;
  }
  FieldCheck check(parsed.value);
  for (const char* n : names)
    if (auto v = check.str(n, true)) call.fields[n] = *v;
  if (!check.ok()) {
    call.refusal = check.reply();
    return call;
  }
  call.rec = cloud_record(app, uid(req));
  call.refusal = need_signed_in(call.rec);
  return call;
}

// Stores the record and answers with the backup codes just made.
Reply codes_reply(App& app, const Request& req, const json& rec, const json& codes) {
  // Saves before showing: if the store fails, the user never sees codes whose hashes were not
  // kept.
  if (!save_cloud(app, uid(req), rec)) return store_failed();
  return ok_json({{"backup_codes", codes}});
}

// Signs out every place but this one; returns how many were signed out.
int drop_other_places(json& rec) {
  json kept = json::array();
  int dropped = 0;
  // With this computer, one browser and one other Mac in the list, the result is 2; when
  // web_unavailable is set the browser is kept and the result is 1. An entry without a kind is
  // treated like a browser. Only the record in memory changes, so the caller must save it.
  for (auto& p : rec["places"]) {
    if (p.value("current", false)) kept.push_back(p);
    // Browsers the cloud could not reach stay signed in, and so are not counted.
    else if (rec["web_unavailable"].get<bool>() && p.value("kind", "") != "mac")
      kept.push_back(p);
    else
      ++dropped;
  }
  rec["places"] = kept;
  return dropped;
}

// SVG picture of the enrolment address: a pattern drawn from the secret, with the otpauth
// address itself as the picture's title.
// The enrolment picture is a real QR code of the otpauth address, so an authenticator can scan it;
// each dark module is a unit square inside a four-module quiet zone.
std::string enrolment_svg(const std::string& email, const std::string& secret) {
  // Escaping keeps characters such as "?" or "#" in the address from ending the label early; "@"
  // becomes "%40". GLib allocates the result, so it is freed once it has been copied into the
  // address.
  gchar* label = g_uri_escape_string(email.c_str(), nullptr, FALSE);
  std::string uri = std::string("otpauth://totp/Korvi:") + label + "?secret=" + secret + "&issuer=Korvi";
  g_free(label);
  std::unique_ptr<QRcode, decltype(&QRcode_free)> code(QRcode_encodeString(uri.c_str(), 0, QR_ECLEVEL_M, QR_MODE_8, 1),
                                                       &QRcode_free);
  if (!code) return "";
  constexpr int kQuiet = 4;
  const int width = code->width, side = width + 2 * kQuiet;
  const std::string s = std::to_string(side);
  std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " + s + " " + s +
                    "\" shape-rendering=\"crispEdges\"><rect width=\"" + s + "\" height=\"" + s +
                    "\" fill=\"#fff\"/><path fill=\"#000\" d=\"";
  // Only the lowest bit of each byte says whether the module is dark; the other bits are the
  // library's own marks. The offset moves the picture inside the quiet zone: the module at 0, 0 is
  // drawn as "M4 4h1v1h-1z", and a code 37 modules wide gives a side of 45.
  for (int y = 0; y < width; ++y)
    for (int x = 0; x < width; ++x)
      if (code->data[y * width + x] & 1)
        svg += "M" + std::to_string(x + kQuiet) + " " + std::to_string(y + kQuiet) + "h1v1h-1z";
  return svg + "\"/></svg>";
}

}  // namespace

KORVI_HANDLER(security_places)(App& app, Request& req) {
  json rec = cloud_record(app, uid(req));
  return ok_json({{"signed_in", rec["signed_in"]},
                  {"places", rec["places"]},
                  {"web_unavailable", rec["web_unavailable"]}});
}

KORVI_HANDLER(security_revoke)(App& app, Request& req) {
  KORVI_BODY(body, req);
  FieldCheck check(body);
  auto id = check.str("id", true);
  if (!check.ok()) return check.reply();
  json rec = cloud_record(app, uid(req));
  if (auto bad = need_signed_in(rec)) return *bad;
  auto& places = rec["places"];
  auto it = std::find_if(places.begin(), places.end(), [&](const json& p) { return p.value("id", "") == *id; });
  if (it == places.end()) return error_reply(404, "That place isn't signed in any more.");
  // This computer cannot be removed here, since that would drop its entry while signed_in stayed
  // true; cloud_sign_out changes both together.
  if (it->value("current", false)) return error_reply(409, "Sign out of this computer from the Account tab.");
  places.erase(it);
  if (!save_cloud(app, uid(req), rec)) return store_failed();
  return ok_json({{"ok", true}});
}

KORVI_HANDLER(security_revoke_others)(App& app, Request& req) {
  json rec = cloud_record(app, uid(req));
  if (auto bad = need_signed_in(rec)) return *bad;
  int dropped = drop_other_places(rec);
  if (!save_cloud(app, uid(req), rec)) return store_failed();
  return ok_json({{"signed_out", dropped}, {"web_reached", !rec["web_unavailable"].get<bool>()}});
}

KORVI_HANDLER(security_password)(App& app, Request& req) {
  KORVI_BODY(body, req);
  FieldCheck check(body);
  auto current = check.str("current_password", true);
  auto next = check.str("new_password", true);
  if (!check.ok()) return check.reply();
  json rec = cloud_record(app, uid(req));
  if (auto bad = need_signed_in(rec)) return *bad;
  if (!rec["password_hash"].is_string())
    return error_reply(409, "This account has no password yet. Set one under How you sign in.");
  // The check and the new hash run off the main loop; the record is read again once they are done.
  struct Work {
    std::string stored, current, next;
    bool matches = false, long_enough = false;
    std::optional<std::string> hash;
  };
  auto w = std::make_shared<Work>(Work{rec["password_hash"].get<std::string>(), *current, *next});
  w->long_enough = text_length(*next) >= kMinPassword;
  return off_loop(
      [w] {
        w->matches = check_password(w->stored, w->current);
        // Hashing is skipped unless both checks pass, so a missing hash means a failure only once
        // those two have been ruled out; the tests in the next callback depend on that order. A
        // wrong current password is reported first even when the new one is also too short.
        if (w->matches && w->long_enough) w->hash = hash_password(w->next);
      },
      [&app, w, user = uid(req)] {
        if (!w->matches) return error_reply(400, "That current password isn't right.");
        if (!w->long_enough) return error_reply(400, "Please use a password of at least 10 characters.");
        if (!w->hash) return store_failed();
        json rec = cloud_record(app, user);
        // Comparing with the hash that was checked catches a change made while the work ran. Of
        // two requests that start from the same old password, the second to finish gets the 409
        // instead of overwriting the first.
        if (rec["password_hash"] != w->stored) return error_reply(409, "The password was changed meanwhile. Try again.");
        rec["password_hash"] = *w->hash;
        int dropped = drop_other_places(rec);
        if (!save_cloud(app, user, rec)) return store_failed();
        return ok_json({{"signed_out_elsewhere", dropped}, {"web_reached", !rec["web_unavailable"].get<bool>()}});
      });
}

KORVI_HANDLER(security_reset_email)(App& app, Request& req) {
  json rec = cloud_record(app, uid(req));
  if (auto bad = need_signed_in(rec)) return *bad;
  return ok_json({{"email", rec["sending_on"].get<bool>() ? "sent" : "off"}});
}

KORVI_HANDLER(two_step_status)(App& app, Request& req) {
  json rec = cloud_record(app, uid(req));
  auto& ts = rec["two_step"];
  return ok_json({{"signed_in", rec["signed_in"]},
                  {"available", true},
                  {"enabled", ts["enabled"]},
                  {"backup_left", ts["enabled"].get<bool>() ? ts["backup"].size() : 0}});
}

KORVI_HANDLER(two_step_start)(App& app, Request& req) {
  json rec = cloud_record(app, uid(req));
  if (auto bad = need_signed_in(rec)) return *bad;
  if (rec["two_step"]["enabled"].get<bool>()) return error_reply(409, "Two-step sign-in is already on.");
  std::string secret = new_totp_secret();
  // The new secret waits in pending while enabled stays false, so leaving the set-up halfway does
  // not turn two-step sign-in on. Starting again overwrites it, and codes are then checked against
  // the newer secret only.
  rec["two_step"]["pending"] = secret;
  if (!save_cloud(app, uid(req), rec)) return store_failed();
  return ok_json({{"qr_svg", enrolment_svg(rec["email"], secret)}, {"secret", secret}});
}

KORVI_HANDLER(two_step_confirm)(App& app, Request& req) {
  auto call = two_step_call(app, req, {"code"});
  if (call.refusal) return *call.refusal;
  auto& ts = call.rec["two_step"];
  std::string pending = ts["pending"];
  if (pending.empty()) return error_reply(409, "Start the set-up again.");
  // Tested with totp_matches and not take_code, because the code has to come from the new secret,
  // which is not yet in ts["secret"]. A wrong code leaves pending in place, so another try needs
  // no new picture.
  if (!totp_matches(pending, plain_code(call.fields["code"]), unix_now()))
    return error_reply(400, "That code didn't match. Check the time on your phone and try the newest code.");
  ts["enabled"] = true;
  ts["secret"] = pending;
  ts["pending"] = "";
  json codes = new_backup_codes(ts);
  return codes_reply(app, req, call.rec, codes);
}

KORVI_HANDLER(two_step_backup_codes)(App& app, Request& req) {
  auto call = two_step_call(app, req, {"code"});
  if (call.refusal) return *call.refusal;
  auto& ts = call.rec["two_step"];
  if (!ts["enabled"].get<bool>()) return error_reply(409, "Two-step sign-in is off.");
  // Either kind of code is accepted. A backup code used here is gone in any case, since the whole
  // set is replaced next.
  if (!take_code(ts, call.fields["code"])) return error_reply(400, "That code didn't match.");
  json codes = new_backup_codes(ts);
  return codes_reply(app, req, call.rec, codes);
}

KORVI_HANDLER(two_step_disable)(App& app, Request& req) {
  auto call = two_step_call(app, req, {"current_password", "code"});
  if (call.refusal) return *call.refusal;
  json& rec = call.rec;
  auto& ts = rec["two_step"];
  if (!ts["enabled"].get<bool>()) return error_reply(409, "Two-step sign-in is already off.");
  // The string test must come first, since the hash is null when no password is set. The password
  // is checked before the code, so a wrong password never reaches the backup list.
  if (!rec["password_hash"].is_string() || !check_password(rec["password_hash"], call.fields["current_password"]))
    return error_reply(400, "That password isn't right.");
  if (!take_code(ts, call.fields["code"])) return error_reply(400, "That code didn't match.");
  // Clears the secret and the backup hashes along with the flag, so turning two-step sign-in on
  // again has to go through a new secret and new backup codes.
  rec["two_step"] = {{"enabled", false}, {"secret", ""}, {"pending", ""}, {"backup", json::array()}};
  if (!save_cloud(app, uid(req), rec)) return store_failed();
  return ok_json({{"ok", true}});
}

// Test control: the code an authenticator app would show now for the account's secret (the one
// being set up, else the one in use).
KORVI_HANDLER(control_two_step_code)(App& app, Request& req) {
  auto email = req.query_one("email");
  if (!email) return invalid_reply({{json::array({"query", "email"}), "Field required"}});
  auto user = app.store->user_by_email(*email);
  if (!user) return error_reply(404, "No such account");
  json ts = cloud_record(app, user->user.id)["two_step"];
  // The pending secret wins, because during set-up it is the one two_step_confirm checks against;
  // after a successful confirm it is empty and the active secret is used.
  std::string secret = ts["pending"].get<std::string>().empty() ? ts["secret"].get<std::string>() : ts["pending"].get<std::string>();
  if (secret.empty()) return error_reply(409, "Two-step sign-in is not being set up");
  return ok_json({{"code", totp_code(secret, unix_now())}});
}

}  // namespace korvi_api::handlers
