/*
 * Decides whether a request may go on, and makes the sessions and password hashes that sign-in
 * rests on. authenticate switches on the row's kind and returns nothing to let the request
 * through, or the reply that refuses it. Kinds that are not settled inside the switch end at the
 * bearer token check below it. The tokens it looks up as "session" are the sort issue_session
 * stores, while media links use a separate "media" sort.
 */
#include "auth.hpp"

#include <sodium.h>

#include "work/off_loop.hpp"

namespace korvi_api {

namespace {

// Thirty days, 2,592,000 seconds, added to the current time when a session is issued.
constexpr double kSessionSeconds = 30.0 * 24 * 3600;

std::string bearer(const Request& req) {
  std::string h = req.header("authorization");
  const std::string prefix = "Bearer ";
  if (h.size() > prefix.size() && h.compare(0, prefix.size(), prefix) == 0) return h.substr(prefix.size());
  return {};
}

// sodium_memcmp takes the same time wherever the bytes differ, but it compares equal lengths only,
// so the sizes are checked first.
bool same_secret(const std::string& a, const std::string& b) {
  return a.size() == b.size() && sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace

std::optional<Reply> authenticate(App& app, Kind kind, Request& req) {
  switch (kind) {
    case Kind::Open:
    case Kind::Page:
    case Kind::Control:
      return std::nullopt;
    case Kind::Shell: {
      const std::string& expected = app.opts.shell_token;
      // With no shell token configured every shell call is refused; otherwise an empty header
      // would match the empty setting.
      if (expected.empty() || !same_secret(req.header("x-korvi-shell"), expected)) {
        Reply r = error_reply(403, "This call is for the desktop shell only");
        r.close_connection = true;
        return r;
      }
      return std::nullopt;
    }
    // A valid "mt" sets the user but no session_token. A missing or unknown one falls back to the
    // bearer header.
    case Kind::Media: {
      if (auto mt = req.query_one("mt")) {
        if (auto u = app.store->session_user(*mt, "media")) {
          req.user = u;
          return std::nullopt;
        }
      }
      break;
    }
    case Kind::Socket:
      // A browser cannot put a header on a WebSocket upgrade; the client sends its token in the
      // first message instead, and the handler checks it there before anything else happens.
      if (bearer(req).empty() && !req.query_one("token")) return std::nullopt;
      // A socket that did bring a token is held to it, by the same rules as a stream.
      [[fallthrough]];
    case Kind::Stream:
      // The header wins over the query: "token" is read only when there is no bearer value, and a
      // bad one is refused at once.
      if (bearer(req).empty()) {
        if (auto t = req.query_one("token")) {
          if (auto u = app.store->session_user(*t, "session")) {
            req.user = u;
            req.session_token = *t;
            return std::nullopt;
          }
          return error_reply(401, "Session expired");
        }
      }
      break;
    case Kind::Json:
    case Kind::Upload:
      break;
  }
  std::string token = bearer(req);
  if (token.empty()) return error_reply(401, "Not signed in");
  auto u = app.store->session_user(token, "session");
  if (!u) return error_reply(401, "Session expired");
  req.user = u;
  req.session_token = token;
  return std::nullopt;
}

std::optional<std::string> issue_session(App& app, const std::string& user_id) {
  std::string token = random_token(32);
  if (!app.store->add_session(token, user_id, "session", now_seconds() + kSessionSeconds)) return std::nullopt;
  return token;
}

namespace {
TestHook password_hook;
}  // namespace

void set_password_hook(std::function<void()> hook) { password_hook.set(std::move(hook)); }

std::optional<std::string> hash_password(const std::string& password) {
  password_hook.run();
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str(out, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                        crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
    return std::nullopt;
  return std::string(out);
}

bool check_password(const std::string& hash, const std::string& password) {
  password_hook.run();
  // The stored string carries its own salt and cost limits, so nothing else is needed to verify
  // it.
  return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

}  // namespace korvi_api
