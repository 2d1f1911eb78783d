// What the first screens ask about this computer: the guided tour's context, the demo chat, and
// copies of the app under its old name. Test control says where copies "exist": as paths that are
// records only (never touched on disk), or as a folder whose copies are real and go to the
// desktop's trash when the user asks, never deleted.
#include <algorithm>
#include <filesystem>

#include "connectors/home/home_connections.hpp"
#include "handlers/common.hpp"
#include "trash.hpp"
#include "handlers/index.hpp"

namespace korvi_api::handlers {

namespace {

constexpr const char* kOldAppKey = "old_app";
constexpr const char* kTourKey = "tour";
constexpr const char* kOldName = "Korvi Control Plane";
constexpr const char* kDemoTitle = "A first look at Korvi";

json old_app_record(App& app) {
  json r = machine_setting(app, kOldAppKey).value_or(json::object());
  if (!r.contains("old_name") || !r["old_name"].is_string()) r["old_name"] = kOldName;
  if (!r.contains("copies") || !r["copies"].is_array()) r["copies"] = json::array();
  if (!r.contains("trashed") || !r["trashed"].is_array()) r["trashed"] = json::array();
  return r;
}

// The copies in the folder test control named: entries whose name starts with the old name.
json folder_copies(const json& r) {
  json out = json::array();
  std::string dir = text_of(r, "dir");
  std::string old_name = text_of(r, "old_name");
  std::error_code ec;
  if (dir.empty() || !std::filesystem::is_directory(dir, ec)) return out;
  std::vector<std::string> found;
  for (const auto& e : std::filesystem::directory_iterator(dir, ec))
    if (e.path().filename().string().rfind(old_name, 0) == 0) found.push_back(e.path().string());
  std::sort(found.begin(), found.end());
  for (const auto& p : found) out.push_back({{"path", p}});
  return out;
}

json all_copies(const json& r) {
  json out = r["copies"];
  for (auto& c : folder_copies(r)) out.push_back(c);
  return out;
}

json old_app_public(const json& r) { return {{"old_name", r["old_name"]}, {"copies", all_copies(r)}}; }

const char* kDemoExchange[][2] = {
    {"user", "What can you do for me?"},
    {"assistant",
     "Here is a quick look at what I do:\n\n"
     "- **Chat and research**: ask anything; I look things up and show my sources.\n"
     "- **Files**: attach documents or photos and I read them for you.\n"
     "- **Tasks**: in Agent mode I plan the work and keep going until it's done, asking before anything "
     "that matters.\n"
     "- **Talk**: speak to me and I answer out loud.\n\n"
     "Try one of the suggestions on an empty chat, or just tell me what you need."},
};

}  // namespace

std::optional<json> machine_setting(App& app, const std::string& key) { return app.store->setting("", key); }

KORVI_HANDLER(tour_context)(App& app, Request& req) {
  json tour = machine_setting(app, kTourKey).value_or(json::object());
  // Any home platform the account has connected (a paired bridge, Home Assistant, Honeywell Home).
  bool home = !home_connections::home_view_part(app, uid(req))["connections"].empty();
  return ok_json({{"home_connected", home || tour.value("home_connected", false)}});
}

KORVI_HANDLER(demo_run)(App& app, Request& req) {
  const std::string& user = uid(req);
  // One demo chat at a time: running it again opens the one already made.
  for (auto& c : app.store->list("conversation", user, std::nullopt, true))
    if (c.value("demo", false) && c["archived_at"].is_null())
      return ok_json({{"conversation_id", c["id"]}, {"conversation", c}});
  std::string pid = general_project(app, user)["id"];
  json conv = new_conversation(pid, kDemoTitle, false);
  conv["demo"] = true;
  Store::Tx tx(*app.store);
  if (!app.store->put("conversation", user, conv["id"], pid, conv)) return store_failed();
  for (const auto& [role, content] : kDemoExchange) {
    json msg = {{"id", new_id("msg")},    {"conversation_id", conv["id"]}, {"role", role},       {"content", content},
                {"cards", json::array()}, {"created_at", now_iso()},       {"provider", "local"}};
    if (!app.store->put("message", user, msg["id"], conv["id"], msg)) return store_failed();
  }
  if (!tx.commit()) return store_failed();
  return ok_json({{"conversation_id", conv["id"]}, {"conversation", conv}}, 201);
}

KORVI_HANDLER(old_app_copies)(App& app, Request&) { return ok_json(old_app_public(old_app_record(app))); }

KORVI_HANDLER(trash_old_app)(App& app, Request& req) {
  KORVI_BODY(body, req);
  FieldCheck check(body);
  auto path = check.str("path", true);
  if (!check.ok()) return check.reply();
  json r = old_app_record(app);
  auto& copies = r["copies"];
  auto same = [&](const json& c) { return text_of(c, "path") == *path; };
  auto it = std::find_if(copies.begin(), copies.end(), same);
  json in_folder = folder_copies(r);
  bool real = std::any_of(in_folder.begin(), in_folder.end(), same);
  // Only a copy this backend reported may be moved: a path from anywhere else is never touched.
  if (it == copies.end() && !real) return error_reply(404, "That copy of the old app isn't there any more.");
  json record = {{"path", *path}, {"at", now_iso()}};
  if (real) {
    auto moved = move_to_trash(*path);
    if (!moved) return error_reply(409, "Couldn't move it to the Trash: " + moved.err() + ".");
    record["trash_name"] = *moved;
  } else {
    copies.erase(it);
  }
  r["trashed"].push_back(record);
  if (!app.store->put_setting("", kOldAppKey, r)) return store_failed();
  return ok_json({{"trashed", *path}, {"old_name", r["old_name"]}, {"copies", all_copies(r)}});
}

KORVI_HANDLER(control_first_run)(App& app, Request& req) {
  KORVI_BODY(body, req);
  FieldCheck check(body);
  auto home = check.boolean("home_connected");
  auto old_name = check.str("old_name");
  auto copies = check.list("old_copies");
  auto dir = check.str("old_copies_dir");
  if (!check.ok()) return check.reply();
  json r = old_app_record(app);
  if (old_name) r["old_name"] = *old_name;
  if (dir) r["dir"] = *dir;
  if (copies) {
    json list = json::array();
    for (const auto& p : *copies) {
      if (!p.is_string() || p.get<std::string>().empty())
        return invalid_reply({{json::array({"body", "old_copies"}), "Items should be paths"}});
      list.push_back({{"path", p}});
    }
    r["copies"] = list;
    r["trashed"] = json::array();
  }
  json tour = machine_setting(app, kTourKey).value_or(json::object());
  if (home) tour["home_connected"] = *home;
  Store::Tx tx(*app.store);
  if (!app.store->put_setting("", kOldAppKey, r) || !app.store->put_setting("", kTourKey, tour) || !tx.commit())
    return store_failed();
  return ok_json({{"home_connected", tour.value("home_connected", false)},
                  {"old_name", r["old_name"]},
                  {"copies", all_copies(r)},
                  {"trashed", r["trashed"]}});
}

}  // namespace korvi_api::handlers
