// Test control for the bell: notifications of every kind its panel routes (a task done or failed,
// an approval, an announcement, a home alert, a pack alert), made on demand so a test can open each.
#include <map>

#include "handlers/common.hpp"
#include "handlers/index.hpp"

namespace korvi_api::handlers {

namespace {

// Stores ready-made notifications for one user, so a test can open any kind on demand. The table
// in kinds() gives each kind its title, body and data; the handler starts an item from those
// defaults, lets text_field lay the request's own text over them, and puts the result in the
// store. All items share one transaction, committed after the last put succeeds, and the reply
// returns the records as stored.
struct KindDefaults {
  const char* title;
  const char* body;
  json data;
};

const std::map<std::string, KindDefaults>& kinds() {
  static const std::map<std::string, KindDefaults> k = {
      {"task_done", {"Finished: A task", "", json::object()}},
      {"task_failed", {"Didn't finish: A task", "Open the chat to see why.", json::object()}},
      {"approval", {"Korvi needs your OK", "An action is waiting for your approval.", json::object()}},
      {"announcement", {"News from Korvi", "", json::object()}},
      {"home_alert", {"Someone is at the front door", "", json{{"device", "Front door"}}}},
      {"pack_alert", {"Price reached your level", "", json{{"pack", "trader"}, {"screen", "setup"}, {"setup_id", "s1"}}}},
  };
  return k;
}

// Returns an error text only for a value that is present, not null and not a string. With a
// missing or null key, `out` keeps the default already in it; an empty string counts as given and
// replaces the default.
std::optional<std::string> text_field(const json& item, const char* key, json& out) {
  auto it = item.find(key);
  if (it == item.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) return std::string(key) + " should be a string";
  out[key] = *it;
  return std::nullopt;
}

}  // namespace

// Body: {email?, notifications: [{kind, title?, body?, conversation_id?, approval_id?, read?, data?}]}.
KORVI_HANDLER(control_add_notifications)(App& app, Request& req) {
  KORVI_BODY(body, req);
  User user;
  if (auto bad = control_user(app, body, user)) return *bad;
  FieldCheck check(body);
  auto items = check.list("notifications", true);
  if (!check.ok()) return check.reply();
  json made = json::array();
  Store::Tx tx(*app.store);
  for (size_t i = 0; i < items->size(); ++i) {
    const json& item = (*items)[i];
    auto where = json::array({"body", "notifications", i});
    // An item that isn't an object gets an empty kind, which the table doesn't hold, so it ends in
    // the same reply as a misspelt kind.
    std::string kind = item.is_object() ? text_of(item, "kind") : "";
    auto known = kinds().find(kind);
    if (known == kinds().end()) return invalid_reply({{where, "Unknown notification kind"}});
    const KindDefaults& d = known->second;
    json n = {{"id", new_id("note")},       {"kind", kind},       {"title", d.title},
              {"body", d.body},             {"read", false},      {"created_at", now_iso()},
              {"conversation_id", nullptr}, {"approval_id", nullptr}, {"data", d.data}};
    for (const char* key : {"title", "body", "conversation_id", "approval_id"})
      if (auto bad = text_field(item, key, n)) return invalid_reply({{where, *bad}});
    if (auto read = item.find("read"); read != item.end() && read->is_boolean()) n["read"] = *read;
    // Replaces the default data whole, without merging: a pack_alert sent with only a screen loses
    // its pack and setup_id. A value that isn't an object is ignored, not refused.
    if (auto data = item.find("data"); data != item.end() && data->is_object()) n["data"] = *data;
    if (!app.store->put("notification", user.id, n["id"], "", n)) return store_failed();
    made.push_back(n);
  }
  if (!tx.commit()) return store_failed();
  return ok_json({{"notifications", made}});
}

}  // namespace korvi_api::handlers
