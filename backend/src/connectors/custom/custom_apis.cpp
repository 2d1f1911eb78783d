// The user's own web APIs: an address and a key (sent the way the user chose), and either a plain
// "read" and "change" tool or one tool per operation of the OpenAPI description they gave (pasted, or read
// from its address). GET tools run when needed; everything else asks first, and deletes ask every
// time. Adding one and "Test connection" ask the service for real and report what it answered.
#include <glib.h>

#include "handlers/common.hpp"
#include "connectors/custom/custom_store.hpp"
#include "handlers/index.hpp"
#include "handlers/secrets.hpp"
#include "outbound/web_client.hpp"

namespace korvi_api::handlers {

namespace {

const char* kModes[] = {"none", "bearer", "header", "query", "basic"};

json generic_tools() {
  return json::array({{{"name", "read"}, {"generic", true}, {"method", "GET"}, {"path", "/"}, {"tier", "read"},
                       {"summary", "Reads any address of this API."}, {"enabled", true}},
                      {{"name", "change"}, {"generic", true}, {"method", "POST"}, {"path", "/"}, {"tier", "ask"},
                       {"summary", "Sends a change to this API; asks you first."}, {"enabled", true}}});
}

// One tool per operation of a JSON OpenAPI description; none when the text isn't one Korvi can read.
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

constexpr size_t kMaxSpecBytes = 4 << 20;

// The path the test asks for, as a path from the base address; empty for the base address itself.
std::string test_path(const json& s) {
  std::string path = text_of(s, "test_path");
  return path.empty() || path[0] == '/' ? path : "/" + path;
}

// The test's request: the base address (and the test path), with the key sent the way the user chose.
WebCall test_call(App& app, const std::string& user, const json& s) {
  WebCall c;
  std::string base = text_of(s, "base_url"), path = test_path(s);
  if (!path.empty())
    while (!base.empty() && base.back() == '/') base.pop_back();
  c.url = base + path;
  c.headers.emplace_back("Accept", "application/json, */*;q=0.5");
  std::string mode = text_of(s, "auth_mode"), name = text_of(s, "auth_name");
  auto key = read_secret(app, user, custom_secret_name(s, "key"));
  if (!key) return c;
  if (mode == "bearer") {
    c.headers.emplace_back("Authorization", "Bearer " + *key);
  } else if (mode == "header") {
    c.headers.emplace_back(name, *key);
  } else if (mode == "basic") {
    gchar* b64 = g_base64_encode(reinterpret_cast<const guchar*>(key->data()), key->size());
    c.headers.emplace_back("Authorization", std::string("Basic ") + b64);
    g_free(b64);
  } else if (mode == "query") {
    gchar* n = g_uri_escape_string(name.c_str(), nullptr, FALSE);
    gchar* v = g_uri_escape_string(key->c_str(), nullptr, FALSE);
    auto hash = c.url.find('#');
    if (hash != std::string::npos) c.url.erase(hash);
    c.url += (c.url.find('?') == std::string::npos ? "?" : "&") + std::string(n) + "=" + v;
    g_free(n);
    g_free(v);
  }
  return c;
}

// What the service said to the test, as the card shows it.
void take_test(json& s, const WebReply& got) {
  std::string what = test_path(s).empty() ? "the base address" : test_path(s);
  if (got.status() == 0) {
    s["status"] = "error";
    s["detail"] = got.failure;
  } else if (got.status() >= 200 && got.status() < 300) {
    s["status"] = "connected";
    s["detail"] = "Answered " + what + " with " + std::to_string(got.status()) + ".";
  } else if (got.status() == 401 || got.status() == 403) {
    s["status"] = "error";
    s["detail"] = "The service answered " + std::to_string(got.status()) + ": it didn't accept the key.";
  } else {
    s["status"] = "error";
    s["detail"] = "The service answered " + what + " with " + std::to_string(got.status()) + ".";
  }
}

// One tool per operation of the OpenAPI description at the address the user gave, keeping each tool's switch.
// The key is not sent there: the description may live anywhere, and the key belongs to the API.
void take_spec(json& s, const WebReply& got) {
  std::optional<json> tools;
  if (got.status() >= 200 && got.status() < 300 && got.failure.empty()) tools = spec_tools(got.body);
  if (!tools) {
    s["status"] = "error";
    s["detail"] = got.status() == 0 || !got.failure.empty() ? "Korvi couldn't fetch the spec: " + got.failure
                  : got.status() >= 300                     ? "Korvi couldn't fetch the spec: " + answered_with(got.status())
                                                            : std::string("The spec at that address isn't an OpenAPI JSON file Korvi can read.");
    return;
  }
  json old = s.value("tools", json::array());
  for (auto& t : *tools)
    for (const auto& o : old)
      if (o.value("name", "") == t.value("name", "")) t["enabled"] = o.value("enabled", true);
  s["tools"] = *tools;
  s["spec_read"] = true;
}

// Tests the API for real: first reads its OpenAPI description when one was given by address and not read yet,
// then asks the base address (or the test path) with the key. `done` gets the record as updated.
void run_test(App& app, const std::string& user, json s, std::function<void(json)> done) {
  auto test = [&app, user, done](json s) {
    if (text_of(s, "auth_mode") != "none" && !has_secret(app, user, custom_secret_name(s, "key"))) {
      s["status"] = "error";
      s["detail"] = "No key is saved for it. Add one with Replace.";
      return done(std::move(s));
    }
    // Only the status matters: the body is not read.
    auto got = std::make_shared<WebReply>();
    auto once = std::make_shared<std::function<void()>>([s, done, got]() mutable {
      take_test(s, *got);
      done(std::move(s));
    });
    auto report = [once] {
      auto fn = std::move(*once);
      *once = nullptr;
      if (fn) fn();
    };
    WebEvents ev;
    ev.head = [got](const WebHead& h) { got->head = h; };
    ev.data = [report](const std::string&) {
      report();
      return false;
    };
    ev.end = [got, report](const std::string& failure) {
      got->failure = failure;
      if (!failure.empty()) got->head.status = 0;
      report();
    };
    web_client(app).stream(test_call(app, user, s), std::move(ev));
  };
  std::string spec_url = text_of(s, "spec_url");
  if (spec_url.empty() || s.value("spec_read", false)) return test(std::move(s));
  WebCall c;
  c.url = spec_url;
  c.headers.emplace_back("Accept", "application/json");
  web_client(app).fetch(std::move(c), kMaxSpecBytes, [s, test, done](WebReply got) mutable {
    take_spec(s, got);
    if (s["status"] == "error") return done(std::move(s));
    test(std::move(s));
  });
}

// A reply given once the test is done, with the record stored as it came out.
Reply test_reply(App& app, const std::string& user, const json& s, int status) {
  Reply r;
  r.later = [&app, user, s, status](Answer answer) {
    run_test(app, user, s, [&app, user, answer, status](json tested) {
      json state = custom_state(app, user);
      json* now = find_custom(state, "apis", text_of(tested, "id"));
      // A record removed while it was tested stays removed.
      bool saved = true;
      if (now) {
        for (const char* f : {"status", "detail", "tools", "spec_read"})
          if (tested.contains(f)) (*now)[f] = tested[f];
        saved = save_custom_state(app, user, state);
      }
      answer([&app, user, tested, status, saved] { return saved ? ok_json(public_api(app, user, tested), status) : store_failed(); });
    });
  };
  return r;
}

Reply api_not_found() { return error_reply(404, "That API isn't one of your connectors."); }

}  // namespace

json public_api(App& app, const std::string& user, const json& s) {
  json r = s;
  r.erase("secrets");
  r.erase("test_path");
  r.erase("spec_url");  // an address may carry a token of its own
  r.erase("spec_read");
  r["kind"] = "api";
  r["key_saved"] = has_secret(app, user, custom_secret_name(s, "key"));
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
  // A spec given by address is read by the test below; until then the API has no tools.
  std::optional<json> tools = !spec_text.empty() ? spec_tools(spec_text) : spec_url.empty() ? std::optional<json>(generic_tools()) : json::array();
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
            {"test_path", text_field(body, "test_path")},
            {"spec_url", spec_text.empty() ? spec_url : ""}};
  std::string secret = mode == "basic" ? text_field(body, "user") + ":" + text_field(body, "password") : mode == "none" ? "" : text_field(body, "key");
  if (!secret.empty() && !put_custom_secret(app, uid(req), s, "key", secret)) return store_failed();
  state["apis"].push_back(s);
  if (!save_custom_state(app, uid(req), state)) return store_failed();
  return test_reply(app, uid(req), s, 201);
}

KORVI_HANDLER(test_custom_api)(App& app, Request& req) {
  json state = custom_state(app, uid(req));
  json* s = find_custom(state, "apis", req.param("api"));
  if (!s) return api_not_found();
  return test_reply(app, uid(req), *s, 200);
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
