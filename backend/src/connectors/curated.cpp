// Hand-picked services the stand-in describes itself, each connected by a browser sign-in, an API
// key, or either. Each user's connections live in the "curated_services" setting; keys go to the
// secrets file only.
#include "handlers/common.hpp"
#include "connectors/custom/custom_store.hpp"
#include "handlers/index.hpp"
#include "handlers/secrets.hpp"

namespace korvi_api::handlers {

namespace {

// Built once and never changed, so the pointers find_row gives out stay valid. "auth" decides
// which handlers take a service: curated_connect refuses "api_key", curated_api_key refuses
// "oauth", and "both", as on n8n, passes either.
const json& catalog() {
  static const json rows = json::array({
      {{"id", "asana"}, {"name", "Asana"}, {"group", "Work"}, {"auth", "oauth"}, {"description", "Tasks and projects in your Asana workspaces."},
       {"needs", nullptr}, {"link", nullptr}, {"can_read", {"Tasks", "Projects"}}, {"can_change", {"create tasks", "add comments"}},
       {"tools", 6}, {"mapping", "workspace"}, {"setup", {"Sign in with Asana and choose the workspace Korvi may see."}}, {"sandbox", false},
       {"key_label", nullptr}},
      {{"id", "n8n"}, {"name", "n8n"}, {"group", "Automation"}, {"auth", "both"}, {"description", "Runs your n8n workflows when you ask."},
       {"needs", "your own n8n server"}, {"link", "https://n8n.io/pricing"}, {"can_read", {"Workflows", "Runs"}},
       {"can_change", {"run a workflow"}}, {"tools", 3}, {"mapping", nullptr},
       {"setup", {"In n8n open Settings, then n8n API, and make an API key.", "Type your server's address below."}}, {"sandbox", false},
       {"key_label", "n8n API key"}},
      {{"id", "apollo"}, {"name", "Apollo"}, {"group", "Marketing"}, {"auth", "api_key"}, {"description", "Finds companies and contacts for your leads."},
       {"needs", "a paid Apollo plan"}, {"link", "https://www.apollo.io/pricing"}, {"can_read", {"Companies", "Contacts"}},
       {"can_change", json::array()}, {"tools", 2}, {"mapping", nullptr}, {"setup", {"In Apollo open Settings, then API, and make a key."}},
       {"sandbox", true}, {"key_label", "Apollo API key"}},
  });
  return rows;
}

const json* find_row(const std::string& id) {
  for (const auto& r : catalog())
    if (r["id"] == id) return &r;
  return nullptr;
}

json curated_state(App& app, const std::string& user) {
  auto v = app.store->setting(user, "curated_services");
  return v && v->is_object() ? *v : json::object();
}

// The table row with the user's state laid over it. A service with no stored record, never
// connected or since disconnected, gets "needs_setup" and a null detail.
json row_record(const json& row, const json& all) {
  json r = row;
  json st = all.value(row["id"].get<std::string>(), json::object());
  r["status"] = st.value("status", "needs_setup");
  r["detail"] = st.value("detail", json(nullptr));
  return r;
}

Reply row_not_found() { return error_reply(404, "Korvi doesn't know that service."); }

// Exists for its side effect: setting it up at program start registers what finishes a "curated"
// sign-in. The name must match the prefix curated_connect puts before the id.
const bool registered = [] {
  on_fake_sign_in("curated", [](App& app, const std::string& user, const std::string& id, bool approved) {
    json all = curated_state(app, user);
    // Accepts the outcome only while the service is still waiting for it. After a disconnect, or
    // once an API key has connected it, the status is no longer "signing_in"; returning false
    // makes the callback page say the sign-in was cancelled.
    if (!find_row(id) || all.value(id, json::object()).value("status", "") != "signing_in") return false;
    all[id] = approved ? json{{"status", "connected"}} : json{{"status", "error"}, {"detail", "The sign-in was refused."}};
    return app.store->put_setting(user, "curated_services", all);
  });
  return true;
}();

// n8n runs on the user's own server, so it needs its address.
std::optional<Reply> check_n8n(const std::string& id, const json& body) {
  // Used by both ways to connect, since n8n takes either. An empty result means carry on; other
  // ids pass without a look at the body.
  if (id == "n8n" && !is_web_address(text_field(body, "url"))) return invalid_reply({{json::array({"body", "url"}), "Type your n8n server's address."}});
  return std::nullopt;
}

}  // namespace

KORVI_HANDLER(curated_rows)(App& app, Request& req) {
  json all = curated_state(app, uid(req));
  json out = json::array();
  for (const auto& r : catalog()) out.push_back(row_record(r, all));
  return ok_json(out);
}

KORVI_HANDLER(curated_connect)(App& app, Request& req) {
  KORVI_BODY(body, req);
  const json* row = find_row(req.param("connector"));
  if (!row) return row_not_found();
  if ((*row)["auth"] == "api_key") return error_reply(409, (*row)["name"].get<std::string>() + " connects with an API key.");
  if (auto bad = check_n8n(req.param("connector"), body)) return *bad;
  json all = curated_state(app, uid(req));
  // Saved before the link is made, because the sign-in handler refuses an outcome without this
  // status. Replacing the record also clears the detail of an earlier refusal.
  all[req.param("connector")] = {{"status", "signing_in"}};
  if (!app.store->put_setting(uid(req), "curated_services", all)) return store_failed();
  return ok_json({{"auth_url", start_fake_sign_in(req, uid(req), "curated:" + req.param("connector"))}});
}

KORVI_HANDLER(curated_api_key)(App& app, Request& req) {
  KORVI_BODY(body, req);
  const json* row = find_row(req.param("connector"));
  if (!row) return row_not_found();
  if ((*row)["auth"] == "oauth") return error_reply(409, (*row)["name"].get<std::string>() + " connects with a sign-in.");
  std::string key = text_field(body, "api_key");
  if (key.empty()) return invalid_reply({{json::array({"body", "api_key"}), "Paste the key."}});
  if (auto bad = check_n8n(req.param("connector"), body)) return *bad;
  // The checks come before anything is written, so a refused key such as "bad-123" leaves the
  // earlier key and status as they were.
  if (key.rfind("bad", 0) == 0) return error_reply(400, (*row)["name"].get<std::string>() + " didn't accept that key.");
  // The key is stored before the status: if this write fails, the service isn't marked connected
  // without one. The "curated:" prefix keeps these names apart from the built-in connectors' and
  // must match the one curated_disconnect clears.
  if (!write_secret(app, uid(req), "curated:" + req.param("connector"), key)) return store_failed();
  json all = curated_state(app, uid(req));
  all[req.param("connector")] = {{"status", "connected"}};
  if (!app.store->put_setting(uid(req), "curated_services", all)) return store_failed();
  return ok_json(row_record(*row, all));
}

KORVI_HANDLER(curated_disconnect)(App& app, Request& req) {
  if (!find_row(req.param("connector"))) return row_not_found();
  json all = curated_state(app, uid(req));
  // Erasing also calls off a sign-in under way, which will no longer find "signing_in". For a
  // service that was never connected this changes nothing and the reply is the same.
  all.erase(req.param("connector"));
  write_secret(app, uid(req), "curated:" + req.param("connector"), std::nullopt);
  if (!app.store->put_setting(uid(req), "curated_services", all)) return store_failed();
  return ok_json({{"deleted", true}});
}

}  // namespace korvi_api::handlers
