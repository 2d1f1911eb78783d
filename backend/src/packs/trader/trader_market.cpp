// The trading pack's market data: candles and derivatives series, the engine's levels, the markets
// it follows and its chart reads (setups). Every symbol has one price path: a seeded random walk of
// 15-minute bars from a fixed start, and every longer timeframe is that path resampled, so the
// watchlist, each timeframe's candles, the levels and the reads agree on the price. Prices sit on the
// symbol's tick.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <mutex>

#include "handlers/common.hpp"
#include "handlers/index.hpp"
#include "packs/trader/trader.hpp"

namespace korvi_api::handlers {

namespace trader {

namespace {

// What one timeframe offers at most, newest last.
constexpr size_t kHistoryBars = 3000;
// The step lengths in step_ms are multiples of this, which is what lets history put each 15-minute
// bar into exactly one bucket.
constexpr long long kBaseStep = 900000LL;           // 15 minutes
// Every path is drawn forward from this moment, so moving it changes the price at every later
// time.
constexpr long long kPathStart = 1704067200000LL;  // 2024-01-01 00:00 UTC
// When a ninth symbol comes, the whole cache is dropped. That costs time but no data, since a
// rebuilt path has the same bars.
constexpr size_t kCachedPaths = 8;

// A small deterministic generator: the same seed gives the same walk on every machine.
struct Walk {
  uint64_t s;
  // A state of 0 would stay 0 through the shifts and XORs below and give 0 forever, so a zero seed
  // is replaced.
  explicit Walk(uint64_t seed) : s(seed ? seed : 0x9e3779b97f4a7c15ULL) {}
  // Each call moves the state on, so a value depends on how many were drawn before it. The result
  // is in [0, 1).
  double next() {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return (s >> 11) * (1.0 / 9007199254740992.0);
  }
};

uint64_t seed_of(const std::string& text) {
  uint64_t h = 1469598103934665603ULL;
  for (unsigned char c : text) h = (h ^ c) * 1099511628211ULL;
  return h;
}

double on_tick(double v, int decimals) {
  double f = std::pow(10.0, decimals);
  return std::round(v * f) / f;
}

// A symbol's 15-minute path, grown to the current bar as time passes. Now and then the feed is
// out for one to four hours and has no bars.
struct Path {
  std::vector<Bar> bars;
  Walk walk{0};
  // Kept unrounded between bars, so that rounding to the tick doesn't build up along the walk.
  double price = 0;
  // Start of the next slot to draw. Everything before it is settled, either as a bar or as part of
  // an outage.
  long long next_t = kPathStart;
  int decimals = 2;

  explicit Path(const std::string& symbol) : walk(seed_of(symbol)), decimals(decimals_of(symbol)) {
    // The start price lies from 20 to 50019: a remainder of 73500 wraps to 23500 and gives 23520.
    price = 20 + std::fmod(static_cast<double>(seed_of(symbol) % 100000), 50000.0);
  }

  // Only appends. The draws depend on the walk's state and not on the clock, so growing in many
  // small calls gives the same bars as growing once.
  void grow_to(long long now_ms) {
    // Rounds down to the quarter hour, so at 10:37 the newest bar is the one starting at 10:30. It
    // is drawn complete and doesn't change afterwards.
    long long last = now_ms / kBaseStep * kBaseStep;
    while (next_t <= last) {
      if (walk.next() < 0.0015) {
        // Skips 4 to 16 slots, which is one to four hours: a draw of 0.5 gives 4 + 6 = 10 slots,
        // two and a half hours.
        next_t += (4 + static_cast<long long>(walk.next() * 13)) * kBaseStep;
        continue;
      }
      // A bar takes its draws in a fixed order: close, high, low, volume, after the outage draw
      // above. Adding, dropping or swapping one changes every later price of every symbol.
      Bar b;
      b.t = next_t;
      // The price hasn't moved since the last bar, so a bar opens at the previous close, even
      // after an outage.
      b.o = on_tick(price, decimals);
      // One step moves the price by at most 0.2% either way. The floor of 1 keeps it positive, so
      // later divisions by a price hold.
      price = std::max(1.0, price * (1 + (walk.next() - 0.5) * 0.004));
      b.c = on_tick(price, decimals);
      // Open and close are already on the tick, so rounding can't bring the high below them, nor
      // the low above them.
      b.h = on_tick(std::max(b.o, b.c) * (1 + walk.next() * 0.0015), decimals);
      b.l = on_tick(std::min(b.o, b.c) * (1 - walk.next() * 0.0015), decimals);
      b.v = std::round(25 + walk.next() * 225);
      bars.push_back(b);
      next_t += kBaseStep;
    }
  }
};

// Guards the map and the paths in it. history holds it from lookup until the bars are copied out.
std::mutex paths_mutex;
std::map<std::string, Path>& paths() {
  static std::map<std::string, Path> held;
  return held;
}

}  // namespace

long long step_ms(const std::string& tf) {
  if (tf == "15m") return 900000LL;
  if (tf == "1h") return 3600000LL;
  if (tf == "4h") return 14400000LL;
  if (tf == "1d") return 86400000LL;
  if (tf == "1w") return 604800000LL;
  // Zero marks an unknown timeframe: history then returns no bars, and read_query reports the
  // field.
  return 0;
}

// Two decimals for every symbol. The rounding in columns, level_objects and describe_read writes
// the 2 out, so a symbol with another tick needs changes there as well.
int decimals_of(const std::string&) { return 2; }

std::string price_text(double v, int decimals) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return buf;
}

// Bars come back oldest first, which the binary searches in bar_at and window need. A stretch
// without base bars leaves a hole rather than a filled bucket. The result is a copy, so callers
// use it without the lock.
std::vector<Bar> history(const std::string& symbol, const std::string& timeframe) {
  long long step = step_ms(timeframe);
  if (step == 0) return {};
  std::lock_guard<std::mutex> lock(paths_mutex);
  auto& held = paths();
  auto it = held.find(symbol);
  if (it == held.end()) {
    // Clearing comes before the insert, so the iterator taken on the next line stays valid.
    if (held.size() >= kCachedPaths) held.clear();
    it = held.emplace(symbol, Path(symbol)).first;
  }
  Path& path = it->second;
  path.grow_to(static_cast<long long>(now_seconds() * 1000));
  // Resampled from the newest bar back: each bucket opens with its first bar and closes with its last.
  std::vector<Bar> out;
  // Walking back from the newest bar lets the loop stop at the limit without touching the older
  // path.
  for (auto b = path.bars.rbegin(); b != path.bars.rend(); ++b) {
    // Buckets are aligned to the Unix epoch in UTC, so 4h bars start at 00:00, 04:00 and so on,
    // and weekly bars start on Thursdays.
    long long start = b->t / step * step;
    if (out.empty() || out.back().t != start) {
      // A further bucket is about to begin, so the last one kept has already taken in all its base
      // bars.
      if (out.size() == kHistoryBars) break;
      // The first base bar met is the bucket's newest, so its close is the final one and isn't
      // touched again.
      out.push_back({start, b->o, b->h, b->l, b->c, b->v});
      continue;
    }
    Bar& o = out.back();
    // Overwritten by each older bar, so the open of the bucket's oldest bar remains.
    o.o = b->o;
    o.h = std::max(o.h, b->h);
    o.l = std::min(o.l, b->l);
    o.v += b->v;
  }
  std::reverse(out.begin(), out.end());
  return out;
}

}  // namespace trader

namespace {

using trader::Bar;

// More than the 3000 bars history keeps, so a larger limit is accepted and simply gets all there
// are. The error text in read_query repeats the number.
constexpr int kMaxLimit = 5000;

double round_to(double v, int decimals) {
  double f = std::pow(10.0, decimals);
  return std::round(v * f) / f;
}

// `before` is in epoch milliseconds and excludes the bar at that time; without it the page ends at
// the newest bar.
struct Query {
  std::string symbol, market, timeframe;
  std::optional<long long> before;
  int limit = 1500;
};

// Reads symbol, the market (under `market_name`), timeframe, before and limit; fills `q` or returns
// the 422 reply.
std::optional<Reply> read_query(const Request& req, const char* market_name, Query& q) {
  q.symbol = req.query_one("symbol").value_or("");
  q.market = req.query_one(market_name).value_or("spot");
  q.timeframe = req.query_one("timeframe").value_or("1h");
  // Problems are collected, so one reply can name several bad fields.
  std::vector<std::pair<json, std::string>> problems;
  if (q.symbol.empty()) problems.push_back({json::array({"query", "symbol"}), "Field required"});
  if (q.market != "spot" && q.market != "perp")
    problems.push_back({json::array({"query", market_name}), "Input should be 'spot' or 'perp'"});
  if (trader::step_ms(q.timeframe) == 0)
    problems.push_back({json::array({"query", "timeframe"}), "Input should be 15m, 1h, 4h, 1d or 1w"});
  try {
    // An empty parameter counts as absent. Text that isn't a number, or is too large, throws and
    // is reported below.
    if (auto b = req.query_one("before"); b && !b->empty()) q.before = std::stoll(*b);
    if (auto l = req.query_one("limit"); l && !l->empty()) q.limit = std::stoi(*l);
  } catch (const std::exception&) {
    problems.push_back({json::array({"query", "before"}), "Input should be a valid integer"});
  }
  if (q.limit < 1 || q.limit > kMaxLimit)
    problems.push_back({json::array({"query", "limit"}), "Input should be between 1 and 5000"});
  if (!problems.empty()) return invalid_reply(problems);
  return std::nullopt;
}

// The bars a page asks for: the last `limit` before `before` (all of the newest without it).
std::vector<Bar> window(const Query& q) {
  std::vector<Bar> all = trader::history(q.symbol, q.timeframe);
  // lower_bound finds the first bar at or after `before`, so a client can pass its oldest bar's
  // time and get the page ending just before it, without a repeat.
  auto end =
      q.before ? std::lower_bound(all.begin(), all.end(), *q.before, [](const Bar& b, long long t) { return b.t < t; })
               : all.end();
  // Capped at the bars available, so the start never passes the beginning. When nothing is older
  // the page is empty.
  auto begin = end - std::min<long>(q.limit, end - all.begin());
  return {begin, end};
}

// Times go out as a start and gaps counted in steps. Hourly bars at 10:00, 11:00 and 15:00 give dt
// [1, 4], one entry fewer than the bars. The step must not be 0, which read_query makes sure of
// for its callers.
json columns(const std::vector<Bar>& bars, long long step) {
  json dt = json::array(), o = json::array(), h = json::array(), l = json::array(), c = json::array(),
       v = json::array();
  for (size_t i = 0; i < bars.size(); ++i) {
    if (i > 0) dt.push_back((bars[i].t - bars[i - 1].t) / step);
    o.push_back(round_to(bars[i].o, 2));
    h.push_back(round_to(bars[i].h, 2));
    l.push_back(round_to(bars[i].l, 2));
    c.push_back(round_to(bars[i].c, 2));
    v.push_back(bars[i].v);
  }
  return {{"t0", bars.empty() ? json(nullptr) : json(bars.front().t)},
          {"step_ms", step},
          {"dt", dt},
          {"o", o},
          {"h", h},
          {"l", l},
          {"c", c},
          {"v", v}};
}

// Needs a timeframe that step_ms knows, because an unknown one gives no bars and there is no last
// one to read.
double last_close(const std::string& symbol, const std::string& timeframe) {
  return trader::history(symbol, timeframe).back().c;
}

const char* kSchema = "korvi.drawings/1";

json level_objects(const std::string& symbol, const std::string& timeframe) {
  auto bars = trader::history(symbol, timeframe);
  double p = bars.back().c;
  long long t0 = bars[bars.size() - 120].t;
  long long t1 = bars.back().t;
  return json::array({
      {{"id", "sup-1"},
       {"type", "zone"},
       {"role", "support"},
       {"label", "Support"},
       {"t1", t0},
       {"p1", round_to(p * 0.96, 2)},
       {"p2", round_to(p * 0.975, 2)}},
      {{"id", "res-1"},
       {"type", "line"},
       {"role", "resistance"},
       {"label", "Resistance"},
       {"extend", "right"},
       {"points", json::array({json::array({t0, round_to(p * 1.04, 2)}), json::array({t1, round_to(p * 1.04, 2)})})}},
      {{"id", "fib-618"},
       {"type", "line"},
       {"role", "fibonacci"},
       {"label", "0.618"},
       {"extend", "right"},
       {"points", json::array({json::array({t0, round_to(p * 0.99, 2)}), json::array({t1, round_to(p * 0.99, 2)})})}},
  });
}

struct Read {
  const char *id, *symbol, *market, *timeframe, *type, *headline;
  bool position;
};
// The ids appear in request paths and are the keys of stored dismissals, so a renamed read would
// show up again for those who had dismissed it.
const Read kReads[] = {
    {"btc-breakout", "BTC", "spot", "4h", "breakout_retest", "BTC broke out and is retesting the old high", true},
    {"eth-bounce", "ETH", "perp", "1h", "support_bounce", "ETH bounced off support twice", false},
};

std::string price_text(double v) { return trader::price_text(v, 2); }

// What the read says in words, at the same prices its drawings mark: the support zone, the
// resistance line and the scenarios either way.
void describe_read(json& rec, double p) {
  // At a price of 100 the words name support 96 to 97.5 and resistance 104, with the invalidation
  // at 95, just under the zone.
  double low = round_to(p * 0.96, 2), high = round_to(p * 0.975, 2), res = round_to(p * 1.04, 2);
  rec["decimals"] = 2;
  rec["evidence_status"] = "unproven";
  rec["evidence_line"] = "This kind of chart hasn't shown an edge after costs yet.";
  rec["evidence"] = {{"requires", "300+ unseen trades after costs"}};
  rec["age"] = "2 h ago";
  rec["structure"] = json::array({"Higher lows since the last swing low"});
  rec["key_levels"] = json::array(
      {{{"kind", "support"}, {"low", low}, {"high", high}, {"text", "Support " + price_text(low) + "–" + price_text(high)}},
       {{"kind", "resistance"}, {"price", res}, {"text", "Resistance " + price_text(res) + " · prior week high"}}});
  rec["fibonacci"] = json::array({"0.618 retracement at " + price_text(round_to(p * 0.99, 2))});
  rec["scenarios"] = {{"first", "bull"},
                      {"bull", {{"text", "A close above resistance opens the way higher"}, {"price", res}}},
                      {"bear", {{"text", "Losing the support zone turns the structure down"}, {"price", low}}},
                      {"invalidation", {{"text", "Below the zone the read no longer holds"}, {"price", round_to(p * 0.95, 2)}}}};
  rec["derivatives"] = json::array({"Funding is flat", "Open interest is rising"});
}

json read_record(const Read& r, bool with_drawings) {
  auto bars = trader::history(r.symbol, r.timeframe);
  // Taken as the bar where the read was found. It is a reference into the local `bars`, which
  // therefore has to outlive each use of `at` below.
  const Bar& at = bars[bars.size() - 30];
  json rec = {{"id", r.id},     {"symbol", r.symbol},     {"market", r.market}, {"timeframe", r.timeframe},
              {"type", r.type}, {"headline", r.headline}, {"status", "active"}, {"detected_at", at.t},
              {"display_symbol", r.symbol}};
  describe_read(rec, bars.back().c);
  // The list of reads stops here, which spares it from building drawings it doesn't send.
  if (!with_drawings) return rec;
  json objects = level_objects(r.symbol, r.timeframe);
  if (r.position) {
    // The plan is priced from the bar where the read was found, not the newest one. From 100 it
    // enters at 99.5 to 100.5, stops at 97 and aims for 105 and 109.
    double e = at.c;
    objects.push_back({{"id", "plan"},
                       {"type", "position"},
                       {"role", "entry"},
                       {"direction", "long"},
                       {"t1", at.t},
                       {"t2", bars.back().t},
                       {"entry", json::array({round_to(e * 0.995, 2), round_to(e * 1.005, 2)})},
                       {"stop", round_to(e * 0.97, 2)},
                       {"targets", json::array({round_to(e * 1.05, 2), round_to(e * 1.09, 2)})},
                       {"rr", 2.0}});
  }
  rec["drawings"] = {{"schema", kSchema}, {"objects", objects}};
  return rec;
}

}  // namespace

namespace trader {

// Counts by symbol alone, so a read the account dismissed is still in the number.
int active_reads(const std::string& symbol) {
  return static_cast<int>(std::count_if(std::begin(kReads), std::end(kReads), [&](const Read& r) { return symbol == r.symbol; }));
}

std::optional<ReadInfo> read_info(const std::string& id) {
  for (const Read& r : kReads)
    if (id == r.id) return ReadInfo{r.symbol, r.headline};
  return std::nullopt;
}

}  // namespace trader

KORVI_HANDLER(trader_candles)(App& app, Request& req) {
  if (auto no = trader::unavailable(app, uid(req))) return *no;
  Query q;
  if (auto bad = read_query(req, "kind", q)) return *bad;
  // Once history runs out, the page gets no closes and stops asking for older bars.
  json body = columns(window(q), trader::step_ms(q.timeframe));
  // A stale feed doesn't hold the candles back; it only sets the flag and the note beside them.
  bool stale = trader::health(app).state == "stale";
  body["decimals"] = trader::decimals_of(q.symbol);
  body["stale"] = stale;
  body["data"] = {{"stale", stale}, {"note", stale ? json("Prices are a few minutes behind.") : json(nullptr)}};
  return ok_json(body);
}

KORVI_HANDLER(trader_series)(App& app, Request& req) {
  if (auto no = trader::unavailable(app, uid(req))) return *no;
  Query q;
  if (auto bad = read_query(req, "kind", q)) return *bad;
  auto bars = window(q);
  json cols = columns(bars, trader::step_ms(q.timeframe));
  json oi = json::array(), funding = json::array(), spot = json::array(), perp = json::array(), cvd = json::array();
  // Starts at 0 for each request, so the cvd is relative to the first candle of the page and not a
  // total over the whole history.
  double running = 0;
  size_t recorded = 0;  // candles with an open-interest value
  for (size_t i = 0; i < bars.size(); ++i) {
    const Bar& b = bars[i];
    // The whole volume takes the sign of the candle, and an unchanged close counts as up. An up
    // candle of 100 followed by a down candle of 40 gives a running 100, then 60.
    double delta = (b.c >= b.o ? 1 : -1) * b.v;
    running += delta;
    // The feed misses a value now and then; the page skips those.
    bool missing = i % 97 == 13;
    if (!missing) ++recorded;
    // A missing value goes in as null rather than being left out, so that index i means the same
    // candle in every series.
    oi.push_back(missing ? json(nullptr) : json(std::round(b.c * 1000 + b.v * 10)));
    // A tenth of the candle's own change: from 100 to 101 gives 0.001. Four decimals are kept
    // because two would round it away.
    funding.push_back(round_to((b.c - b.o) / b.o * 0.1, 4));
    spot.push_back(b.v);
    perp.push_back(std::round(b.v * 1.6));
    cvd.push_back(running);
  }
  // Funding belongs to perpetuals, so on spot the whole series is null and its coverage below is
  // 0.
  json fields = {{"oi", oi},
                 {"funding_8h_pct", q.market == "perp" ? funding : json(nullptr)},
                 {"spot_volume", spot},
                 {"perp_volume", perp},
                 {"cvd", cvd}};
  return ok_json({{"count", bars.size()},
                  {"t0", cols["t0"]},
                  {"step_ms", cols["step_ms"]},
                  {"dt", cols["dt"]},
                  {"fields", fields},
                  {"notes", json::array()},
                  {"coverage",
                   {{"oi", {{"known", recorded}}},
                    {"funding_8h_pct", {{"known", q.market == "perp" ? bars.size() : 0}}},
                    {"perp_volume", {{"known", bars.size()}}},
                    {"cvd", {{"known", bars.size()}}}}}});
}

KORVI_HANDLER(trader_levels)(App& app, Request& req) {
  if (auto no = trader::unavailable(app, uid(req))) return *no;
  Query q;
  if (auto bad = read_query(req, "kind", q)) return *bad;
  // The levels come from the newest bars, so `before` and `limit` are checked with the rest of the
  // query but don't move them.
  return ok_json({{"drawings", {{"schema", kSchema}, {"objects", level_objects(q.symbol, q.timeframe)}}}});
}

KORVI_HANDLER(trader_markets)(App& app, Request& req) {
  if (auto no = trader::unavailable(app, uid(req))) return *no;
  json markets = json::array();
  // The hourly series gives the same last price as any other timeframe, since all of them end on
  // the newest base bar.
  for (const char* base : {"BTC", "ETH", "SOL"})
    markets.push_back({{"base", base},
                       {"symbol", base},
                       {"spot", true},
                       {"perp", true},
                       {"last", round_to(last_close(base, "1h"), 2)}});
  return ok_json({{"markets", markets}});
}

KORVI_HANDLER(trader_setups)(App& app, Request& req) {
  if (auto no = trader::unavailable(app, uid(req))) return *no;
  std::string market = req.query_one("market").value_or("");
  std::string timeframe = req.query_one("timeframe").value_or("");
  std::string type = req.query_one("type").value_or("");
  // These are the settings the list handlers write, read here by their full stored names.
  json dismissed = app.store->setting(uid(req), "trader_dismissed").value_or(json::object());
  json watch = app.store->setting(uid(req), "trader_watchlist").value_or(json::array());
  bool include_dismissed = req.query_one("include_dismissed").value_or("") == "true";
  // A read is hidden when it was dismissed or its coin is unchecked on the watchlist.
  auto unchecked = [&](const std::string& base) {
    // A row without the field counts as checked, and a coin missing from the watchlist hides
    // nothing.
    return std::any_of(watch.begin(), watch.end(),
                       [&](const json& w) { return text_of(w, "base") == base && !w.value("checked", true); });
  };
  json setups = json::array();
  int hidden = 0;
  for (const Read& r : kReads) {
    if ((!market.empty() && market != r.market) || (!timeframe.empty() && timeframe != r.timeframe) ||
        (!type.empty() && type != r.type))
      continue;
    bool away = dismissed.contains(r.id) || unchecked(r.symbol);
    // Counted after the filters and before the skip, so the number covers the requested market,
    // timeframe and type, and stays the same when hidden reads are included.
    if (away) ++hidden;
    if (away && !include_dismissed) continue;
    json rec = read_record(r, false);
    // Says only whether the read itself was dismissed. One hidden through its unchecked coin shows
    // false here.
    rec["dismissed"] = dismissed.contains(r.id);
    setups.push_back(rec);
  }
  auto health = trader::health(app);
  json status = {{"state", health.state},
                 {"message", health.message.empty() ? json(nullptr) : json(health.message)},
                 {"last_ok", health.last_ok > 0 ? json(health.last_ok) : json(nullptr)},
                 {"last_scan", trader::now_seconds() - 120},
                 {"universe", 3}};
  return ok_json({{"setups", setups},
                  {"status", status},
                  {"count", setups.size()},
                  {"hidden_count", hidden},
                  {"showing_everything", include_dismissed},
                  {"last_scan", trader::now_seconds() - 120}});
}

KORVI_HANDLER(trader_setup)(App& app, Request& req) {
  if (auto no = trader::unavailable(app, uid(req))) return *no;
  // Dismissals aren't looked at, so a hidden read can still be opened by its id, with its
  // drawings.
  for (const Read& r : kReads)
    if (req.param("setup") == r.id) return ok_json(read_record(r, true));
  return error_reply(404, "That chart read doesn't exist.");
}

}  // namespace korvi_api::handlers
