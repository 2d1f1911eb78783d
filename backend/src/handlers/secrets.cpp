// The secrets file: read whole, changed, and written whole through a temporary file created 0600.
#include "handlers/secrets.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <mutex>
#include <sstream>

#include "handlers/common.hpp"
#include "handlers/index.hpp"

namespace korvi_api::handlers {

namespace {

std::mutex secrets_mutex;
json memory_secrets = json::object();

std::string secrets_path(const App& app) { return app.opts.data_dir.empty() ? std::string() : app.opts.data_dir + "/secrets.json"; }

json load_all(const App& app) {
  std::string path = secrets_path(app);
  if (path.empty()) return memory_secrets;
  std::ifstream in(path);
  if (!in) return json::object();
  std::stringstream ss;
  ss << in.rdbuf();
  json all = json::parse(ss.str(), nullptr, false);
  return all.is_object() ? all : json::object();
}

bool store_all(const App& app, const json& all) {
  std::string path = secrets_path(app);
  if (path.empty()) {
    memory_secrets = all;
    return true;
  }
  std::string tmp = path + ".tmp";
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  ::fchmod(fd, 0600);  // an older file with wider rights is narrowed too
  std::string text = all.dump();
  bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ok = ::fsync(fd) == 0 && ok;
  ::close(fd);
  if (!ok || std::rename(tmp.c_str(), path.c_str()) != 0) {
    std::remove(tmp.c_str());
    return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> read_secret(App& app, const std::string& user, const std::string& name) {
  std::lock_guard lock(secrets_mutex);
  json all = load_all(app);
  auto u = all.find(user);
  if (u == all.end() || !u->is_object()) return std::nullopt;
  auto v = u->find(name);
  if (v == u->end() || !v->is_string()) return std::nullopt;
  return v->get<std::string>();
}

bool has_secret(App& app, const std::string& user, const std::string& name) { return read_secret(app, user, name).has_value(); }

bool write_secret(App& app, const std::string& user, const std::string& name, const std::optional<std::string>& value) {
  std::lock_guard lock(secrets_mutex);
  json all = load_all(app);
  json& mine = all[user];
  if (!mine.is_object()) mine = json::object();
  if (value) mine[name] = *value;
  else mine.erase(name);
  return store_all(app, all);
}

KORVI_HANDLER(set_secret)(App& app, Request& req) {
  KORVI_BODY(body, req);
  const std::string& name = req.param("name");
  auto v = body.find("value");
  if (name.empty() || name.size() > 80 || v == body.end() || !v->is_string() || v->get<std::string>().empty() ||
      v->get<std::string>().size() > 4096)
    return invalid_reply({{json::array({"body", "value"}), "Paste the key first."}});
  if (!write_secret(app, uid(req), name, v->get<std::string>())) return store_failed();
  return ok_json({{"name", name}, {"saved", true}});
}

// Using one's own AI keys: replies come from the providers whose keys were saved above, and the
// first-run prompt asks for a key until one of them is configured.
KORVI_HANDLER(set_own_keys)(App& app, Request& req) {
  KORVI_BODY(body, req);
  FieldCheck check(body);
  auto on = check.boolean("on", true);
  if (!check.ok()) return check.reply();
  app.ai_mode = *on ? "own_keys" : "local";
  return ok_json({{"mode", app.ai_mode}});
}

KORVI_HANDLER(clear_secret)(App& app, Request& req) {
  if (!write_secret(app, uid(req), req.param("name"), std::nullopt)) return store_failed();
  return ok_json({{"name", req.param("name")}, {"saved", false}});
}

}  // namespace korvi_api::handlers
