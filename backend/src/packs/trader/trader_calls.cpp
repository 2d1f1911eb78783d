// The followed analysts' calls as the stand-in knows them: a seeded set of posts per handle, each
// read into a direction and a level on one of the scanned coins, and scored against the same price
// path the charts draw. The scorecard counts only calls read as they were posted, with a direction,
// whose horizon has passed, and sets their hit rate beside what chance alone gave over the month
// before each call.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "packs/trader/trader.hpp"

namespace korvi_api::handlers::trader {

namespace {

// Of the 16 posts per handle, indexes 3 and 10 are unclear and 14 and 15 are history, so at most
// 12 can count. Index 0 is under a day old, inside either horizon, which leaves 11.
constexpr int kCalls = 16;
constexpr int kMinCalls = 10;
constexpr int kProvenCalls = 30;
constexpr double kMovePct = 1.0;  // a move of 1% or more their way plays out; as far the other way does not
const char* const kCoins[] = {"BTC", "ETH", "SOL"};

uint64_t mix(uint64_t h, uint64_t v) { return (h ^ v) * 1099511628211ULL; }

// Bytes are read as unsigned char so that a handle with bytes above 127 gives the same seed
// whether the platform's plain char is signed or not.
uint64_t seed_of(const std::string& text) {
  uint64_t h = 1469598103934665603ULL;
  for (unsigned char c : text) h = mix(h, c);
  return h;
}

// The n-th number in [0, 1) of a seed.
double draw(uint64_t seed, int n) {
  // Each number depends only on the seed and n, not on earlier draws, so adding or reordering
  // draws leaves the other values as they were.
  uint64_t s = mix(seed, static_cast<uint64_t>(n) + 1) * 0x9e3779b97f4a7c15ULL;
  s ^= s >> 29;
  // The shift keeps the top 53 bits, as many as a double holds exactly, and the factor is 1 /
  // 2^53, so the largest result stays below 1.
  return (s >> 11) * (1.0 / 9007199254740992.0);
}

// The card's method text states these same 2 and 5 days, so both change together.
long long horizon_ms(const std::string& tf) { return tf == "1d" ? 5 * 86400000LL : 2 * 86400000LL; }

// The hourly bar at or just before a time; nullptr before the path starts.
const Bar* bar_at(const std::vector<Bar>& bars, long long t) {
  // Needs bars sorted oldest first. With bars at 10:00 and 11:00, a time of 10:30 gives the 10:00
  // bar and 11:00 gives the 11:00 bar. The pointer points into `bars` and is good only while that
  // vector lives unchanged.
  auto it = std::upper_bound(bars.begin(), bars.end(), t, [](long long v, const Bar& b) { return v < b.t; });
  return it == bars.begin() ? nullptr : &*(it - 1);
}

// How often, from any hour of the 30 days before `t`, price moved 1% or more in `dir` within the horizon.
double chance(const std::vector<Bar>& bars, long long t, long long horizon, int dir) {
  int tried = 0, moved = 0;
  // A start is tried only if its horizon ends by `t`, so no price from after the post enters the
  // baseline. With a 2-day horizon that is 720 - 48 + 1 = 673 starts, with 5 days 601.
  for (long long from = t - 30 * 86400000LL; from + horizon <= t; from += 3600000LL) {
    const Bar* a = bar_at(bars, from);
    const Bar* b = bar_at(bars, from + horizon);
    // Starts before the path, and windows without a newer bar, are left out of `tried` so that
    // they don't pull the rate down.
    if (!a || !b || a == b) continue;
    ++tried;
    // Multiplying by `dir` turns a fall into a gain for a short: from 100 to 98 with dir -1 is +2,
    // which counts.
    if (dir * (b->c - a->c) / a->c * 100 >= kMovePct) ++moved;
  }
  return tried ? static_cast<double>(moved) / tried : 0;
}

// One call together with its scoring. `move` is signed toward the call, so a short that fell 2%
// holds +2, and `baseline` is a share from 0 to 1. The move, hit and level fields keep their
// defaults unless the call is clear and its horizon has passed. A history call can have them
// filled and still not be counted.
struct Scored {
  json call;
  std::string timeframe;
  bool counted = false, waiting = false, history = false, unclear = false, deleted = false;
  double move = 0, baseline = 0;
  bool hit = false, tested = false, held = false;
};

// Rebuilds the posts on each call, newest first. The seed fixes each post's coin, direction and
// age, while its time is measured back from now, so levels and outcomes follow the clock.
std::vector<Scored> scored_calls(const json& analyst) {
  std::string handle = analyst.value("handle", "");
  long long now = static_cast<long long>(now_seconds() * 1000);
  uint64_t seed = seed_of("calls/" + handle);
  std::vector<Scored> out;
  for (int i = 0; i < kCalls; ++i) {
    Scored s;
    // Each post owns eight draw slots, i * 8 to i * 8 + 7, so posts don't share numbers. A draw of
    // 0.7 gives 2.1, cut to 2, which is SOL.
    std::string coin = kCoins[static_cast<int>(draw(seed, i * 8) * 3) % 3];
    int decimals = decimals_of(coin);
    s.timeframe = draw(seed, i * 8 + 1) < 0.5 ? "4h" : "1d";
    int dir = draw(seed, i * 8 + 2) < 0.55 ? 1 : -1;
    // Post i is between i * 2.6 and i * 2.6 + 1 days old. The jitter is smaller than the spacing,
    // so the posts stay in order: post 2 is 5.2 to 6.2 days old, post 3 at least 7.8.
    long long posted = now - static_cast<long long>((i * 2.6 + draw(seed, i * 8 + 3)) * 86400000.0);
    // The hourly history reaches 3000 bars, at least 125 days, back. The oldest post is under 40
    // days old and its baseline needs 30 more, so both fit.
    auto bars = history(coin, "1h");
    const Bar* at = bar_at(bars, posted);
    // Without a bar the price is 0, and the no_data branch below is taken before anything divides
    // by it.
    double p = at ? at->c : 0;
    // The level sits 1% against the call and the target 3% with it: a long at 100 has level 99 and
    // target 103, a short has 101 and 97.
    double level = p * (1 - dir * 0.01), target = p * (1 + dir * 0.03);
    std::string side = dir > 0 ? "Long" : "Short";
    std::string lvl = price_text(level, decimals), tgt = price_text(target, decimals);
    s.unclear = i % 7 == 3;
    s.history = i >= kCalls - 2;
    // Post 5 is clear and at least 13 days old, past either horizon, so the deleted call is still
    // scored.
    s.deleted = i == 5;
    bool image = i % 3 == 0;
    json call = {{"id", std::to_string(analyst.value("id", 0)) + "-" + std::to_string(i + 1)},
                 {"analyst_id", analyst.value("id", json(nullptr))},
                 {"handle", handle},
                 {"name", analyst.value("name", json(nullptr))},
                 {"url", "https://x.com/" + handle + "/status/" + std::to_string(posted / 1000)},
                 {"posted_at", posted / 1000},
                 {"symbol", coin},
                 {"market", "perp"},
                 {"timeframe", s.timeframe},
                 {"live", !s.history},
                 {"deleted", s.deleted}};
    if (s.unclear) {
      call["status"] = "unclear";
      call["unclear_reason"] = "the post names no level or direction";
      call["summary"] = "A " + coin + " chart without a call in its words";
      call["post"] = {{"text", "$" + coin + " interesting spot here, watching closely"}, {"has_image", image}};
    } else {
      // This status says only that the post could be read. Waiting and history calls carry it too;
      // whether a call enters the scorecard is decided by `s.counted`.
      call["status"] = "counted";
      call["summary"] = side + " " + coin + " while " + lvl + " holds, looking for " + tgt + " (" + s.timeframe + " chart)";
      call["post"] = {{"text", "$" + coin + (dir > 0 ? " holding " : " rejected under ") + lvl + " on the " + s.timeframe +
                                   ". " + (dir > 0 ? "Long" : "Short") + " from here, first target " + tgt + "."},
                      {"has_image", image}};
      // Parsed back from the text so that the number sent equals the one written in the post.
      call["level"] = std::stod(lvl);
      call["direction"] = dir > 0 ? "long" : "short";
    }
    // A deleted post keeps only its outcome: the words and the picture are gone.
    if (s.deleted) call["post"] = {{"text", ""}, {"has_image", false}};
    long long end = posted + horizon_ms(s.timeframe);
    const Bar* last = bar_at(bars, end);
    if (!at) {
      call["outcome"] = {{"result", "no_data"}, {"move_pct", nullptr}};
    } else if (end > now) {
      // This test comes before scoring because `last` would be today's newest bar here, not the
      // end of the horizon. A clear call waits with a null outcome, and an unclear one isn't
      // counted as waiting.
      s.waiting = !s.unclear;
      call["outcome"] = nullptr;
    } else if (!s.unclear && last) {
      // Decided on the move as shown (one decimal), so the word and the number never disagree.
      s.move = std::round(dir * (last->c - p) / p * 1000) / 10;
      // A raw move of 0.96% becomes round(9.6) / 10 = 1.0 and is a hit. Anything strictly between
      // -1.0 and 1.0 is flat.
      s.hit = s.move >= kMovePct;
      std::string result = s.hit ? "hit" : s.move <= -kMovePct ? "miss" : "flat";
      call["outcome"] = {{"result", result}, {"move_pct", s.move}};
      // The level was tested when price reached it within the horizon, and held when it closed on its side.
      for (auto b = at; b <= last; ++b) s.tested = s.tested || (dir > 0 ? b->l <= level : b->h >= level);
      // A long from 100 has its level at 99. If the low touches 98.5 and the last close is 99.4,
      // the level was tested and held, though the move of -0.6% is flat.
      s.held = s.tested && dir * (last->c - level) > 0;
      s.baseline = chance(bars, posted, horizon_ms(s.timeframe), dir);
      // History calls keep their outcome for display but stay out of the score, since they were
      // not read as they were posted.
      s.counted = !s.history;
    }
    s.call = std::move(call);
    out.push_back(std::move(s));
  }
  return out;
}

// The pointers are borrowed from the caller's calls. With no rows, the baseline and average are
// null instead of a division by zero. The hit rate stays null below kMinCalls, while the other
// figures show from the first call.
json score_row(const std::vector<const Scored*>& rows, bool overall) {
  int n = static_cast<int>(rows.size()), hits = 0, tested = 0, held = 0;
  double move = 0, baseline = 0;
  for (auto* r : rows) {
    hits += r->hit;
    tested += r->tested;
    held += r->held;
    move += r->move;
    baseline += r->baseline;
  }
  bool enough = n >= kMinCalls;
  double rate = n ? static_cast<double>(hits) / n : 0, base = n ? baseline / n : 0;
  json row = {{"n", n},
              {"enough", enough},
              {"hit_rate", enough ? json(std::round(rate * 1000) / 1000) : json(nullptr)},
              {"baseline", n ? json(std::round(base * 1000) / 1000) : json(nullptr)},
              {"avg_move_pct", n ? json(std::round(move / n * 10) / 10) : json(nullptr)},
              {"levels_tested", tested},
              {"levels_held", held}};
  // Compares the unrounded rates, so two rates that look equal at three decimals can still differ
  // here.
  if (overall) row["proven"] = enough && n >= kProvenCalls && rate > base;
  return row;
}

}  // namespace

// An analyst whose posts were never read gives an empty list, where the scorecard gives null.
json analyst_calls(const json& analyst, bool include_unclear) {
  json calls = json::array();
  if (!analyst.contains("last_read_at") || analyst["last_read_at"].is_null()) return calls;
  for (auto& s : scored_calls(analyst))
    if (include_unclear || !s.unclear) calls.push_back(s.call);
  return calls;
}

json analyst_scorecard(const json& analyst) {
  if (!analyst.contains("last_read_at") || analyst["last_read_at"].is_null()) return nullptr;
  auto calls = scored_calls(analyst);
  // Points into `calls`, which must not grow or be reordered until the rows below are built.
  std::vector<const Scored*> counted;
  json card = {{"handle", analyst.value("handle", "")}, {"min_calls", kMinCalls}, {"proven_calls", kProvenCalls},
               {"no_data", 0},  {"timing_unknown", 0}};
  int waiting = 0, unclear = 0, history = 0, deleted = 0;
  for (auto& s : calls) {
    waiting += s.waiting;
    unclear += s.unclear;
    history += s.history && !s.unclear;
    // Everything after this line concerns scored calls only, so `deleted` is the number of deleted
    // posts inside the score, not of all deleted posts.
    if (!s.counted) continue;
    counted.push_back(&s);
    deleted += s.deleted;
  }
  json overall = score_row(counted, true);
  json by_tf = json::object();
  for (const char* tf : {"4h", "1d"}) {
    std::vector<const Scored*> part;
    for (auto* s : counted)
      if (s->timeframe == tf) part.push_back(s);
    // A timeframe without scored calls has no key at all. Each part must reach kMinCalls by itself
    // before its hit rate shows.
    if (!part.empty()) by_tf[tf] = score_row(part, false);
  }
  std::string handle = analyst.value("handle", "");
  int n = overall["n"];
  std::string line = "@" + handle + " ";
  if (overall["enough"].get<bool>()) {
    line += std::to_string(static_cast<int>(std::lround(overall["hit_rate"].get<double>() * 100))) + "% of " +
            std::to_string(n) + " calls played out (chance: " +
            std::to_string(static_cast<int>(std::lround(overall["baseline"].get<double>() * 100))) + "%)";
  } else {
    line += std::to_string(n) + " calls scored so far";
  }
  card["line"] = line;
  card["overall"] = overall;
  card["by_market"] = {{"crypto", score_row(counted, false)}};
  card["by_timeframe"] = by_tf;
  card["waiting"] = waiting;
  card["unclear"] = unclear;
  card["history"] = history;
  card["deleted"] = deleted;
  // The wording repeats kMovePct, horizon_ms and the 30 days in chance, so a change to one of them
  // needs a change here.
  card["method"] =
      "A call counts when it was read as it was posted and names a direction. It played out when price moved 1% or "
      "more its way by the end of its horizon (2 days on 4h, 5 days on 1D); chance is how often the same move "
      "happened from any hour of the 30 days before it.";
  return card;
}

json analysts_view(const json& analysts, const std::string& symbol) {
  long long now = static_cast<long long>(now_seconds() * 1000);
  json calls = json::array(), drawings = json::array();
  int longs = 0, shorts = 0;
  for (auto& a : analysts) {
    if (!a.value("enabled", true)) continue;
    json card = analyst_scorecard(a);
    for (auto& c : analyst_calls(a, false)) {
      if (c.value("symbol", "") != symbol || c.value("status", "") != "counted") continue;
      // With posts 2.6 days apart, indexes 0 to 3 can fall inside 10 days and index 3 is unclear,
      // so one analyst adds at most three calls.
      if (now - c.value("posted_at", 0LL) * 1000 > 10 * 86400000LL) continue;
      (c.value("direction", "") == "long" ? longs : shorts) += 1;
      c["scorecard_line"] = card.is_object() ? card.value("line", "") : "";
      double level = c.value("level", 0.0);
      long long t = c.value("posted_at", 0LL) * 1000;
      // A flat line at the call's level from the post to now, with times in milliseconds like the
      // candles, while `posted_at` is in seconds.
      drawings.push_back({{"id", "analyst-" + c.value("id", std::string())},
                          {"type", "line"},
                          {"role", "analyst"},
                          {"label", "@" + c.value("handle", std::string()) + " " + price_text(level, decimals_of(symbol))},
                          {"extend", "right"},
                          {"points", json::array({json::array({t, level}), json::array({now, level})})}});
      calls.push_back(c);
    }
  }
  int count = static_cast<int>(calls.size());
  json view = {{"symbol", symbol}, {"count", count}, {"calls", calls}, {"drawings", drawings}, {"ranking", nullptr}};
  if (count == 0) {
    view["line"] = "None of your analysts called " + symbol + " in the last 10 days.";
    return view;
  }
  view["line"] = std::to_string(count) + (count == 1 ? " call" : " calls") + " on " + symbol +
                 " from your analysts in the last 10 days: " + std::to_string(longs) + " long, " +
                 std::to_string(shorts) + " short.";
  // More longs than shorts is "agree" because the engine's read is taken as leaning up. A tie,
  // such as one each, is "mixed".
  view["relation"] = longs > shorts ? "agree" : shorts > longs ? "disagree" : "mixed";
  view["relation_line"] = longs > shorts   ? "Most of them lean up, like the engine's read."
                          : shorts > longs ? "Most of them lean down, against the engine's read."
                                           : "They are split.";
  return view;
}

}  // namespace korvi_api::handlers::trader
