// The AI-services notice: which version of its text each user accepted. Users accept one exact
// version; when a newer text is published they are asked again.
#include <cmath>

#include "handlers/common.hpp"
#include "handlers/index.hpp"

namespace korvi_api::handlers {

namespace {

constexpr const char* kAcceptedKey = "ai_notice_accepted";
constexpr double kLargestVersion = 1e9;

json notice_record(App& app, const std::string& user) {
  auto accepted = app.store->setting(user, kAcceptedKey);
  bool current = accepted && accepted->is_object() && accepted->value("version", 0) == app.ai_notice_version;
  return {{"version", app.ai_notice_version}, {"needed", !current}};
}

// A version is a whole number of at least 1; anything else is a malformed body, not an old text.
std::optional<int> read_version(FieldCheck& check, const char* field, bool required) {
  auto v = check.number(field, required);
  if (!check.ok() || !v) return std::nullopt;
  if (*v < 1 || *v > kLargestVersion || std::floor(*v) != *v) {
    check.fail(field, "Input should be a whole number of at least 1");
    return std::nullopt;
  }
  return static_cast<int>(*v);
}

}  // namespace

KORVI_HANDLER(ai_consent)(App& app, Request& req) { return ok_json(notice_record(app, uid(req))); }

KORVI_HANDLER(ai_consent_accept)(App& app, Request& req) {
  KORVI_BODY(body, req);
  FieldCheck check(body);
  auto version = read_version(check, "version", true);
  if (!check.ok()) return check.reply();
  // Agreeing to a text the user was not shown is no agreement: the page must read the current one.
  if (*version != app.ai_notice_version)
    return error_reply(409, "The notice has changed since it was shown. Read it again.");
  if (!app.store->put_setting(uid(req), kAcceptedKey, {{"version", *version}, {"at", now_iso()}}))
    return store_failed();
  return ok_json(notice_record(app, uid(req)));
}

KORVI_HANDLER(control_set_ai)(App& app, Request& req) {
  KORVI_BODY(body, req);
  FieldCheck check(body);
  auto mode = check.str("mode");
  auto version = read_version(check, "notice_version", false);
  if (!check.ok()) return check.reply();
  if (mode && *mode != "local" && *mode != "cloud")
    return invalid_reply({{json::array({"body", "mode"}), "Input should be 'local' or 'cloud'"}});
  if (mode) app.ai_mode = *mode;
  if (version) app.ai_notice_version = *version;
  return ok_json({{"mode", app.ai_mode}, {"notice_version", app.ai_notice_version}});
}

}  // namespace korvi_api::handlers
