// The cloud activity of a chat as the stand-in knows it: the steps, runs and background jobs of the
// chat's agent runs, and its working record (set by a run while it works, or by test control);
// Stop ends it. Test control can make the next activity fetches refuse, as an offline or busy
// cloud service would. What the user says to a working job reaches it here too.
#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "agent/agent_work.hpp"
#include "handlers/common.hpp"
#include "handlers/index.hpp"

namespace korvi_api::handlers {

namespace {

constexpr const char* kPrefix = "conversations/";

json envelope(json data) { return {{"status", 200}, {"data", std::move(data)}}; }

}  // namespace

KORVI_HANDLER(cloud_activity)(App& app, Request& req) {
  const std::string& sub = req.param("sub");
  if (sub.rfind(kPrefix, 0) != 0) return error_reply(404, "Not found");
  std::string rest = sub.substr(std::string(kPrefix).size());
  auto slash = rest.find('/');
  if (slash == std::string::npos || slash == 0) return error_reply(404, "Not found");
  std::string id = rest.substr(0, slash);
  std::string what = rest.substr(slash + 1);
  if (what == "working") {
    auto found = app.cloud_working.find(id);
    return ok_json(envelope({{"working", found == app.cloud_working.end() ? json(nullptr) : found->second}}));
  }
  if (what == "activity") {
    if (!app.activity_refusals.empty()) {
      std::string kind = app.activity_refusals.front();
      app.activity_refusals.pop_front();
      int status = kind == "offline" ? 503 : kind == "busy" ? 429 : 403;
      return ok_json({{"status", status}, {"data", {{"kind", kind}}}});
    }
    auto number = [&](const char* name, long long fallback) {
      auto v = req.query_one(name);
      if (!v || v->empty()) return fallback;
      char* end = nullptr;
      long long n = std::strtoll(v->c_str(), &end, 10);
      return *end == '\0' && n >= 0 ? n : fallback;
    };
    long long limit = std::clamp(number("limit", 1000), 1LL, 1000LL);
    return ok_json(envelope(conversation_activity(app, uid(req), id, number("after", 0), static_cast<size_t>(limit))));
  }
  if (what == "background-jobs") return ok_json(envelope({{"jobs", conversation_jobs(app, uid(req), id)}}));
  return error_reply(404, "Not found");
}

KORVI_HANDLER(cloud_activity_stop)(App& app, Request& req) {
  KORVI_BODY(body, req);
  FieldCheck check(body);
  auto path = check.str("path", true);
  if (!check.ok()) return check.reply();
  bool stopped = false;
  // A run's own stop path stops the run and what it started.
  const std::string prefix = "/v1/tasks/", suffix = "/stop";
  if (path->size() > prefix.size() + suffix.size() && path->rfind(prefix, 0) == 0 &&
      path->compare(path->size() - suffix.size(), suffix.size(), suffix) == 0) {
    std::string task = path->substr(prefix.size(), path->size() - prefix.size() - suffix.size());
    if (valid_id(task) && app.store->get("task", uid(req), task)) stopped = stop_task_and_parts(app, uid(req), task);
  }
  for (auto it = app.cloud_working.begin(); it != app.cloud_working.end();) {
    const json& stop = it->second.value("stop", json::object());
    if (stop.is_object() && stop.value("path", "") == *path) {
      it = app.cloud_working.erase(it);
      stopped = true;
    } else {
      ++it;
    }
  }
  return ok_json({{"stopped", stopped}});
}

// A message for the job working in a chat. The stand-in answers the way the cloud does, picking the
// route from plain words: a stop, a question about progress, a change to fold in, or anything else
// for the chat. A record set with "takes_messages": false refuses, and each message it takes is
// kept on the record under "heard", so tests can see what reached it.
KORVI_HANDLER(cloud_task_message)(App& app, Request& req) {
  const std::string& id = req.param("conversation");
  if (!valid_id(id) || !app.store->get("conversation", uid(req), id)) return error_reply(404, "Not found");
  KORVI_BODY(body, req);
  FieldCheck check(body);
  auto text = check.str("text", true);
  if (!check.ok()) return check.reply();
  auto found = app.cloud_working.find(id);
  if (found == app.cloud_working.end()) return error_reply(404, "Nothing is working in this chat.");
  json& working = found->second;
  if (working.value("takes_messages", true) == false)
    return ok_json({{"code", "cannot_take_messages"},
                    {"detail", "This job can't take new instructions while it runs. You can stop it instead."}},
                   409);
  std::string said = *text;
  std::transform(said.begin(), said.end(), said.begin(), [](unsigned char c) { return std::tolower(c); });
  auto has = [&](const char* word) { return said.find(word) != std::string::npos; };
  auto starts = [&](const char* word) { return said.rfind(word, 0) == 0; };
  std::string title = working.value("title", "");
  if (title.empty()) title = "it";
  if (!working.contains("heard") || !working["heard"].is_array()) working["heard"] = json::array();
  working["heard"].push_back(*text);
  if (has("stop") || has("cancel")) {
    json task = {{"kind", working.value("kind", "")}, {"id", working.value("id", "")}, {"stop", working.value("stop", json())}};
    return ok_json({{"routed", "stop"}, {"answer", "Stopping " + title + " now."}, {"done", false}, {"task", task}});
  }
  if (has("?") || starts("how") || starts("what") || starts("is it") || has("status"))
    return ok_json({{"routed", "status"}, {"answer", "Still working on " + title + "."}, {"done", false}});
  if (starts("also") || starts("instead") || starts("change") || starts("make it"))
    return ok_json({{"routed", "change"}, {"answer", "Got it. I'll work that into " + title + "."}, {"done", false}}, 202);
  return ok_json({{"routed", "chat"}, {"done", false}});
}

KORVI_HANDLER(control_set_cloud_working)(App& app, Request& req) {
  KORVI_BODY(body, req);
  FieldCheck check(body);
  auto conversation = check.str("conversation_id", true);
  auto working = check.object("working");
  if (!check.ok()) return check.reply();
  if (working)
    app.cloud_working[*conversation] = *working;
  else
    app.cloud_working.erase(*conversation);
  return no_content();
}

}  // namespace korvi_api::handlers
