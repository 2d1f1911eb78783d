// "Export my data": everything the account holds, as one zip in the user's download folder. Chats
// come with their messages; files are listed, not copied (they stay where they are).
#include <glib.h>
#include <glib/gstdio.h>

#include "desktop_files.hpp"
#include "agent/agent_work.hpp"
#include "handlers/common.hpp"
#include "handlers/index.hpp"

namespace korvi_api::handlers {

namespace {

json all_of(App& app, const std::string& kind, const std::string& user) {
  json out = json::array();
  for (auto& item : app.store->list(kind, user, std::nullopt)) out.push_back(item);
  return out;
}

std::string folder_name(const std::string& dir) {
  gchar* base = g_path_get_basename(dir.c_str());
  std::string name = base ? base : "Downloads";
  g_free(base);
  return name;
}

}  // namespace

KORVI_HANDLER(export_data)(App& app, Request& req) {
  const std::string& user = uid(req);
  json chats = json::array();
  for (auto& c : app.store->list("conversation", user, std::nullopt)) {
    // Private chats are never kept, so there is nothing of them to export.
    if (c.value("is_private", false)) continue;
    json chat = c;
    chat["messages"] = json::array();
    for (auto& m : app.store->list("message", user, text_of(c, "id"))) chat["messages"].push_back(m);
    chats.push_back(chat);
  }
  json files = json::array();
  for (auto& f : app.store->list("file", user, std::nullopt))
    files.push_back({{"id", f.value("id", json())}, {"name", f.value("name", json())}, {"conversation_id", f.value("conversation_id", json())}});
  std::vector<std::pair<std::string, std::string>> parts = {
      {"chats.json", chats.dump(2)},
      {"projects.json", all_of(app, "project", user).dump(2)},
      {"memories.json", all_of(app, "memory", user).dump(2)},
      {"skills.json", all_of(app, "skill", user).dump(2)},
      {"settings.json", app.store->setting(user, "personalization").value_or(json::object()).dump(2)},
      {"files.json", files.dump(2)},
  };
  std::string dir = downloads_dir(app);
  if (g_mkdir_with_parents(dir.c_str(), 0755) != 0) return error_reply(500, "Korvi couldn't open your Downloads folder.");
  if (copies_in(dir, "Korvi export.zip") >= kExportCopiesKept) return error_reply(409, kTooManyExports);
  auto name = save_copy(dir, "Korvi export.zip", stored_zip(parts));
  if (!name) return error_reply(500, "Korvi couldn't save the export to your Downloads folder.");
  return ok_json({{"name", *name}, {"folder", folder_name(dir)}});
}

}  // namespace korvi_api::handlers
