// The user's own web APIs: an address and a key (sent the way the user chose), and either a plain
// "read" and "change" tool or one tool per operation of the OpenAPI spec they gave. GET tools run
// when needed; everything else asks first, and deletes ask every time.
#include "handlers/common.hpp"
#include "connectors/custom/custom_store.hpp"
#include "handlers/index.hpp"
#include "handlers/secrets.hpp"

namespace korvi_api::handlers {

namespace {

const char* kModes[] = {"none", "bearer", "header", "query", "basic"};

json generic_tools() {
  return json::array({{{"name", "read"}, {"generic", true}, {"method", "GET"}, {"path", "/"}, {"tier", "read"},
                       {"summary", "Reads any address of this API."}, {"enabled", true}},
                      {{"name", "change"}, {"generic", true}, {"method", "POST"}, {"path", "/"}, {"tier", "ask"},
                       {"summary", "Sends a change to this API; asks you first."}, {"enabled", true}}});
}

// One tool per operation of a JSON spec; none when the text isn't one Korvi can read.
std::optional<json> spec_tools(const std::string& text) {
  if (nested_too_deeply(text)) return std::nullopt;
  json doc = json::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object() || !doc.contains("paths") || !doc["paths"].is_object()) return std::nullopt;
  json tools = json::array();
  for (auto& [path, ops] : doc["paths"].items()) {
    if (!ops.is_object()) continue;
    for (auto& [method, op] : ops.items()) {
      std::string m = method;
      for (auto& c : m) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      if (m != "GET" && m != "POST" && m != "PUT" && m != "PATCH" && m != "DELETE") continue;
      std::string name = op.is_object() && op.contains("operationId") && op["operationId"].is_string() ? op["operationId"].get<std::string>()
                                                                                                      : m + " " + path;
      std::string summary = op.is_object() ? text_field(op, "summary") : "";
      tools.push_back({{"name", name}, {"generic", false}, {"method", m}, {"path", path},
                       {"tier", m == "GET" ? "read" : m == "DELETE" ? "always" : "ask"}, {"summary", summary}, {"enabled", true}});
    }
  }
  return tools;
}

// The stand-in's check of the address: a key beginning with "bad" is refused as a real service would.
void run_test(App& app, const std::string& user, json& s) {
  auto key = read_secret(app, user, "custom:" + s.value("id", "") + ":key");
  std::string mode = s.value("auth_mode", "bearer");
  if (mode != "none" && !key) {
    s["status"] = "error";
    s["detail"] = "No key is saved for it. Add one with Replace.";
  } else if (key && key->rfind("bad", 0) == 0) {
    s["status"] = "error";
    s["detail"] = "The service answered 401: it didn't accept the key.";
  } else {
    s["status"] = "connected";
    s["detail"] = "Answered " + std::string(s.value("test_path", "").empty() ? "the base address" : s.value("test_path", "")) + " with 200.";
  }
}

Reply api_not_found() { return error_reply(404, "That API isn't one of your connectors."); }

}  // namespace

json public_api(App& app, const std::string& user, const json& s) {
  json r = s;
  r.erase("secrets");
  r.erase("test_path");
  r["kind"] = "api";
  r["key_saved"] = has_secret(app, user, "custom:" + s.value("id", "") + ":key");
  int on = 0;
  for (const auto& t : s.value("tools", json::array())) on += t.value("enabled", true) ? 1 : 0;
  r["tools_on"] = on;
  r["tools_total"] = s.value("tools", json::array()).size();
  return r;
}

KORVI_HANDLER(add_custom_api)(App& app, Request& req) {
  KORVI_BODY(body, req);
  std::string name = text_field(body, "name"), base = text_field(body, "base_url"), mode = text_field(body, "auth_mode");
  std::string auth_name = text_field(body, "auth_name"), spec_url = text_field(body, "spec_url"), spec_text = text_field(body, "spec_text");
  if (mode.empty()) mode = "bearer";
  FieldCheck p(body);
  if (name.find_first_not_of(" \t") == std::string::npos) p.fail("name", "Give it a name.");
  if (!is_web_address(base)) p.fail("base_url", "Use the API's web address (https://…).");
  if (std::find(std::begin(kModes), std::end(kModes), mode) == std::end(kModes)) p.fail("auth_mode", "Choose how the key is sent.");
  if ((mode == "header" || mode == "query") && auth_name.empty()) p.fail("auth_name", "Type the header or parameter name.");
  if (!spec_url.empty() && !is_web_address(spec_url)) p.fail("spec_url", "Use the spec's web address.");
  std::optional<json> tools = spec_text.empty() ? std::optional<json>(generic_tools()) : spec_tools(spec_text);
  if (!tools) p.fail("spec_text", "Korvi couldn't read that spec. Paste the JSON file, or choose No spec.");
  if (!p.ok()) return p.reply();
  json state = custom_state(app, uid(req));
  if (custom_count(state) >= kMaxCustomConnectors) return error_reply(409, "You have as many custom connectors as Korvi keeps. Remove one first.");
  json s = {{"id", next_custom_id(state, "api-")},
            {"kind", "api"},
            {"name", name},
            {"base_url", base},
            {"status", "new"},
            {"detail", nullptr},
            {"spec", !spec_text.empty() || !spec_url.empty()},
            {"auth_mode", mode},
            {"auth_name", mode == "header" || mode == "query" ? json(auth_name) : json(nullptr)},
            {"tools", *tools},
            {"test_path", text_field(body, "test_path")}};
  std::string secret = mode == "basic" ? text_field(body, "user") + ":" + text_field(body, "password") : mode == "none" ? "" : text_field(body, "key");
  if (!secret.empty() && !put_custom_secret(app, uid(req), s, "key", secret)) return store_failed();
  run_test(app, uid(req), s);
  state["apis"].push_back(s);
  if (!save_custom_state(app, uid(req), state)) return store_failed();
  return ok_json(public_api(app, uid(req), s), 201);
}

KORVI_HANDLER(test_custom_api)(App& app, Request& req) {
  json state = custom_state(app, uid(req));
  json* s = find_custom(state, "apis", req.param("api"));
  if (!s) return api_not_found();
  run_test(app, uid(req), *s);
  if (!save_custom_state(app, uid(req), state)) return store_failed();
  return ok_json(public_api(app, uid(req), *s));
}

KORVI_HANDLER(toggle_custom_api_tool)(App& app, Request& req) {
  KORVI_BODY(body, req);
  json state = custom_state(app, uid(req));
  json* s = find_custom(state, "apis", req.param("api"));
  if (!s) return api_not_found();
  if (!body.contains("enabled") || !body["enabled"].is_boolean()) return invalid_reply({{json::array({"body", "enabled"}), "Say whether the tool is on."}});
  bool found = false;
  for (auto& t : (*s)["tools"])
    if (t.value("name", "") == text_field(body, "tool")) {
      t["enabled"] = body["enabled"];
      found = true;
    }
  if (!found) return invalid_reply({{json::array({"body", "tool"}), "That API has no tool by that name."}});
  if (!save_custom_state(app, uid(req), state)) return store_failed();
  return ok_json(public_api(app, uid(req), *s));
}

KORVI_HANDLER(delete_custom_api)(App& app, Request& req) {
  json state = custom_state(app, uid(req));
  json kept = json::array();
  bool found = false;
  for (auto& a : state["apis"]) {
    if (a.value("id", "") != req.param("api")) {
      kept.push_back(a);
      continue;
    }
    found = true;
    for (const auto& n : a.value("secrets", json::array())) write_secret(app, uid(req), n.get<std::string>(), std::nullopt);
  }
  if (!found) return api_not_found();
  state["apis"] = kept;
  if (!save_custom_state(app, uid(req), state)) return store_failed();
  return ok_json({{"deleted", true}});
}

}  // namespace korvi_api::handlers
