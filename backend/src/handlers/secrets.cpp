// The secrets file: read whole, changed, and written whole through a temporary file created 0600.
#include "handlers/secrets.hpp"

#include <fcntl.h>
#include <glib.h>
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

// An open file closed on every way out of the scope that opened it.
class OpenFile {
 public:
  explicit OpenFile(int fd) : fd_(fd) {}
  ~OpenFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  int get() const { return fd_; }
  // Closes now and says whether the close succeeded (a failed close can lose written bytes).
  bool close() {
    int fd = fd_;
    fd_ = -1;
    return fd < 0 || ::close(fd) == 0;
  }

 private:
  int fd_;
};

bool write_file(const std::string& tmp, const std::string& text) {
  OpenFile f(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
  if (f.get() < 0) return false;
  ::fchmod(f.get(), 0600);  // an older file with wider rights is narrowed too
  bool ok = ::write(f.get(), text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ok = ::fsync(f.get()) == 0 && ok;
  return f.close() && ok;
}

bool store_all(const App& app, const json& all) {
  std::string path = secrets_path(app);
  if (path.empty()) {
    memory_secrets = all;
    return true;
  }
  // Made before any file is touched: text that cannot be written leaves nothing behind.
  std::string text;
  try {
    text = all.dump();
  } catch (const json::exception&) {
    return false;
  }
  std::string tmp = path + ".tmp";
  if (!write_file(tmp, text) || std::rename(tmp.c_str(), path.c_str()) != 0) {
    std::remove(tmp.c_str());
    return false;
  }
  return true;
}

// Names the page may set through the generic route: valid UTF-8, and none of the names Korvi keeps
// for itself (every one of which has a "kind:" prefix, such as a connector's header values).
std::optional<Reply> bad_name(const std::string& name) {
  if (!g_utf8_validate(name.c_str(), static_cast<gssize>(name.size()), nullptr))
    return invalid_reply({{json::array({"path", "name"}), "The key's name must be text."}});
  if (name.find(':') != std::string::npos)
    return invalid_reply({{json::array({"path", "name"}), "That name is kept for Korvi's own use."}});
  return std::nullopt;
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
  if (auto bad = bad_name(name)) return *bad;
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
  if (auto bad = bad_name(req.param("name"))) return *bad;
  if (!write_secret(app, uid(req), req.param("name"), std::nullopt)) return store_failed();
  return ok_json({{"name", req.param("name")}, {"saved", false}});
}

}  // namespace korvi_api::handlers
