// Packs: the optional feature areas each account switches on and off (today only the trading
// pack), their health as the sidebar shows it, and the trading pack's event stream. There is no
// trading engine behind this stand-in; test control holds the engine's health in any state.
#include <chrono>
#include <memory>

#include "handlers/common.hpp"
#include "handlers/index.hpp"
#include "packs/trader/trader.hpp"
#include "sse.hpp"

namespace korvi_api::handlers {

namespace trader {

namespace {

constexpr const char* kEnabledKey = "pack_trader";
constexpr const char* kControlKey = "pack_trader_control";

// Open event streams of this process. Every handler runs on the server's main context.
std::vector<std::weak_ptr<Sink>>& streams() {
  static std::vector<std::weak_ptr<Sink>> open;
  return open;
}

}  // namespace

double now_seconds() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count() / 1000.0;
}

Health health(App& app) {
  json held = machine_setting(app, kControlKey).value_or(json::object());
  Health h;
  if (held.contains("state")) h.state = text_of(held, "state");
  h.message = text_of(held, "message");
  if (held.contains("badge")) h.badge = held["badge"];
  h.last_ok = held.value("last_ok", now_seconds() - 60);
  return h;
}

Reply error(int status, const std::string& kind, const std::string& message, double last_ok) {
  json detail = {{"kind", kind}, {"message", message}, {"last_ok", nullptr}};
  if (last_ok > 0) detail["last_ok"] = last_ok;
  return ok_json({{"detail", detail}}, status);
}

bool enabled(App& app, const std::string& user) {
  return app.store->setting(user, kEnabledKey).value_or(json::object()).value("enabled", false);
}

std::optional<Reply> unavailable(App& app, const std::string& user) {
  if (!enabled(app, user)) return error(409, "off", "Advanced Charting & Trading is switched off.");
  Health h = health(app);
  if (h.state == "offline")
    return error(503, "offline", h.message.empty() ? "The trading engine isn't answering right now." : h.message,
                 h.last_ok);
  // Not 401: that status ends the Korvi session, and only the market data account needs signing in.
  if (h.state == "unauthorized")
    return error(403, "unauthorized",
                 h.message.empty() ? "The market data account needs you to sign in again." : h.message);
  if (h.state == "not_configured")
    return error(409, "not_configured",
                 h.message.empty() ? "Advanced Charting & Trading isn't set up yet." : h.message);
  return std::nullopt;
}

void broadcast(App&, const std::string& event, const json& data) {
  auto& open = streams();
  std::erase_if(open, [](const std::weak_ptr<Sink>& w) {
    auto s = w.lock();
    return !s || s->closed();
  });
  for (auto& w : open)
    if (auto s = w.lock()) s->write("event: " + event + "\n" + sse_data(data));
}

}  // namespace trader

namespace {

json pack_record(App& app, const std::string& user) {
  bool on = trader::enabled(app, user);
  trader::Health h = trader::health(app);
  json status = {{"state", on ? h.state : "off"},
                 {"message", h.message.empty() ? json(nullptr) : json(h.message)},
                 {"last_ok", h.last_ok},
                 {"last_scan", h.last_ok}};
  return {{"id", "trader"},
          {"name", "Advanced Charting & Trading"},
          {"description", "Charts, levels and setups for the markets you follow."},
          {"enabled", on},
          {"default_screen", "trader"},
          {"sidebar", {{"icon", "ChartCandlestick"}, {"label", "Trading"}, {"badge", on ? h.badge : json(nullptr)}}},
          {"status", status}};
}

const std::vector<std::string> kStates = {"ok", "stale", "updating", "offline", "not_configured", "unauthorized"};

}  // namespace

KORVI_HANDLER(packs_list)(App& app, Request& req) { return ok_json(json::array({pack_record(app, uid(req))})); }

KORVI_HANDLER(packs_switch)(App& app, Request& req) {
  if (req.param("pack") != "trader") return error_reply(404, "There's no such pack.");
  KORVI_BODY(body, req);
  FieldCheck check(body);
  auto on = check.boolean("enabled", true);
  if (!check.ok()) return check.reply();
  if (!app.store->put_setting(uid(req), "pack_trader", {{"enabled", *on}})) return store_failed();
  trader::broadcast(app, "pack", {{"pack", "trader"}, {"enabled", *on}});
  return ok_json(pack_record(app, uid(req)));
}

// The pack's event stream: a greeting with the current status, then an event whenever the pack
// changes. The page reloads the packs list and the bell on any of them.
KORVI_HANDLER(trader_events)(App& app, Request& req) {
  if (auto no = trader::unavailable(app, uid(req))) return *no;
  Reply r;
  r.content_type = "text/event-stream";
  json hello = {{"pack", "trader"}, {"state", trader::health(app).state}};
  r.stream = [hello](std::shared_ptr<Sink> sink) {
    trader::streams().push_back(sink);
    sink->write("event: status\n" + sse_data(hello));
  };
  return r;
}

// Test control: holds the engine's health in a state ({state, message, badge}); "ok" with no
// message and no badge lets it go.
KORVI_HANDLER(control_set_pack)(App& app, Request& req) {
  KORVI_BODY(body, req);
  FieldCheck check(body);
  auto state = check.str("state");
  auto message = check.str_or_null("message");
  if (!check.ok()) return check.reply();
  if (state && std::find(kStates.begin(), kStates.end(), *state) == kStates.end())
    return invalid_reply({{json::array({"body", "state"}),
                           "Input should be one of ok, stale, updating, offline, not_configured, unauthorized"}});
  json held = machine_setting(app, "pack_trader_control").value_or(json::object());
  if (state) held["state"] = *state;
  if (message) held["message"] = message->is_null() ? json("") : *message;
  if (body.contains("badge")) held["badge"] = body["badge"];
  if (body.contains("last_ok")) held["last_ok"] = body["last_ok"];
  if (!app.store->put_setting("", "pack_trader_control", held)) return store_failed();
  trader::broadcast(app, "status", {{"pack", "trader"}, {"state", text_of(held, "state")}});
  return ok_json(held);
}

}  // namespace korvi_api::handlers
