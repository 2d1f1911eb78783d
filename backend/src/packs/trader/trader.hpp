#pragma once
// What the packs and trading handlers share: the pack's health as test control holds it, the
// trading error reply, and the seeded market data.
#include <optional>
#include <string>
#include <vector>

#include "app.hpp"

namespace korvi_api::handlers::trader {

// The trading pack's engine as test control set it: state (ok, stale, updating, offline,
// not_configured, unauthorized), an optional message and the sidebar badge.
struct Health {
  std::string state = "ok";
  std::string message;
  json badge = nullptr;
  double last_ok = 0;  // seconds
};
Health health(App& app);

double now_seconds();

// {detail: {kind, message, last_ok}} with the status.
Reply error(int status, const std::string& kind, const std::string& message, double last_ok = 0);

// The reply a trading call gets instead of its answer while the pack can't serve this user: off,
// offline, unauthorized or not set up.
std::optional<Reply> unavailable(App& app, const std::string& user);

bool enabled(App& app, const std::string& user);

// One bar of the seeded random walk: open time in ms and prices.
struct Bar {
  long long t = 0;
  double o = 0, h = 0, l = 0, c = 0, v = 0;
};

// Every bar the stand-in has for a symbol and timeframe (at most 3,000), oldest first, ending at the
// current bar. All timeframes of a symbol are one 15-minute path resampled, so they agree on the
// price; some neighbours are more than one step apart. Safe from any thread.
std::vector<Bar> history(const std::string& symbol, const std::string& timeframe);

// Decimals of a symbol's tick size: its prices are rounded to them, and written with them.
int decimals_of(const std::string& symbol);

// A price written with the given decimals: 11925.51.
std::string price_text(double v, int decimals);

// Bar length of a timeframe in ms, or 0 when it is not one of 15m, 1h, 4h, 1d, 1w.
long long step_ms(const std::string& timeframe);

// The coin and headline of one of the engine's chart reads.
struct ReadInfo {
  std::string symbol, headline;
};
std::optional<ReadInfo> read_info(const std::string& id);

// How many of the engine's current chart reads are of a coin.
int active_reads(const std::string& symbol);

// A followed analyst's calls (with the unclear ones when asked), their scorecard (null before
// they were first read) and what the followed analysts said about a symbol lately.
json analyst_calls(const json& analyst, bool include_unclear);
json analyst_scorecard(const json& analyst);
json analysts_view(const json& analysts, const std::string& symbol);

// Tells every open event stream.
void broadcast(App& app, const std::string& event, const json& data);

}  // namespace korvi_api::handlers::trader

// First line of every trading handler: answers for the pack when it can't serve this user.
#define KORVI_TRADER_READY(req) \
  if (auto no = ::korvi_api::handlers::trader::unavailable(app, uid(req))) return *no
