// The cloud activity of a chat as the stand-in knows it: nothing runs in the cloud here, so a
// chat's working record is whatever test control set for it, and Stop ends it.
#include "handlers/common.hpp"
#include "handlers/index.hpp"

namespace korvi_api::handlers {

namespace {

constexpr const char* kPrefix = "conversations/";

// The body repeats a status and puts the payload under "data", inside the ordinary reply.
json envelope(json data) { return {{"status", 200}, {"data", std::move(data)}}; }

}  // namespace

// Splits the rest of the path by hand: "conversations/c1/working" gives id "c1" and what
// "working". An empty id, or more text after the last word, ends in 404.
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
    // A chat with no record answers null, not an error.
    return ok_json(envelope({{"working", found == app.cloud_working.end() ? json(nullptr) : found->second}}));
  }
  // This answer and the next are fixed and empty, whatever the id.
  if (what == "activity")
    return ok_json(envelope({{"events", json::array()}, {"groups", json::object()}, {"runs", json::array()}}));
  if (what == "background-jobs") return ok_json(envelope({{"jobs", json::array()}}));
  return error_reply(404, "Not found");
}

// Finds the record by the path in its own "stop" object, not by chat id. No match is still a
// normal reply, with stopped false.
KORVI_HANDLER(cloud_activity_stop)(App& app, Request& req) {
  KORVI_BODY(body, req);
  FieldCheck check(body);
  auto path = check.str("path", true);
  if (!check.ok()) return check.reply();
  bool stopped = false;
  // Erasing invalidates the iterator, so the loop takes the next one from `erase` and steps
  // forward only when nothing was removed.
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

KORVI_HANDLER(control_set_cloud_working)(App& app, Request& req) {
  KORVI_BODY(body, req);
  FieldCheck check(body);
  auto conversation = check.str("conversation_id", true);
  auto working = check.object("working");
  // Must come before the values are used: `conversation` is dereferenced below without another
  // test.
  if (!check.ok()) return check.reply();
  if (working)
    app.cloud_working[*conversation] = *working;
  else
    app.cloud_working.erase(*conversation);
  return no_content();
}

}  // namespace korvi_api::handlers
