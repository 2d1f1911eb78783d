// The packs list and switch, the trading pack's health under test control and the error each
// state gives, the seeded candles with their gaps and end of history, reads with a plan, and the
// pack's event stream.
#include <gtest/gtest.h>

#include <cmath>

#include "harness.hpp"

using namespace korvi_test;

namespace {

struct Packs : OneAccount {
  void hold(const json& body) {
    Response r = request(server.port(), {"PUT", "/__control/packs", {}, body.dump()});
    ASSERT_EQ(r.status, 200) << r.body;
  }
  json trader() { return c.get("/v1/packs").json_body().at(0); }
  void switch_on() { ASSERT_EQ(c.send("PUT", "/v1/packs/trader", {{"enabled", true}}).status, 200); }
};

}  // namespace

TEST(PacksSwitch, OffUntilTheUserSwitchesItOn) {
  Packs p;
  EXPECT_EQ(p.trader()["enabled"], false);
  EXPECT_EQ(p.trader()["status"]["state"], "off");
  Response off = p.c.get("/v1/trader/markets");
  EXPECT_EQ(off.status, 409);
  EXPECT_EQ(off.json_body()["detail"]["kind"], "off");
  EXPECT_EQ(p.c.send("PUT", "/v1/packs/trader", {{"enabled", "yes"}}).status, 422);
  EXPECT_EQ(p.c.send("PUT", "/v1/packs/other", {{"enabled", true}}).status, 404);
  p.switch_on();
  EXPECT_EQ(p.trader()["enabled"], true);
  EXPECT_EQ(p.trader()["sidebar"]["icon"], "ChartCandlestick");
  EXPECT_EQ(p.c.get("/v1/trader/markets").json_body()["markets"].size(), 3u);
}

TEST(PacksHealth, EachStateShowsInTheListAndAnswersTradingCalls) {
  Packs p;
  p.switch_on();
  struct Case {
    const char* state;
    int status;        // of GET /v1/trader/candles
    const char* kind;  // its detail's kind, when it fails
    bool stale;        // its stale flag, when it answers
  } cases[] = {
      {"offline", 503, "offline", false},
      {"unauthorized", 403, "unauthorized", false},
      {"not_configured", 409, "not_configured", false},
      {"stale", 200, nullptr, true},
      {"ok", 200, nullptr, false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.state);
    p.hold({{"state", k.state}, {"message", nullptr}, {"last_ok", 1700000000}});
    EXPECT_EQ(p.trader()["status"]["state"], k.state);
    Response r = p.c.get("/v1/trader/candles?symbol=BTC&kind=spot&timeframe=1h&limit=10");
    ASSERT_EQ(r.status, k.status) << r.body;
    json body = r.json_body();
    if (k.kind) {
      EXPECT_EQ(body["detail"]["kind"], k.kind);
      EXPECT_FALSE(body["detail"]["message"].get<std::string>().empty());
      if (k.status == 503) EXPECT_EQ(body["detail"]["last_ok"], 1700000000);
    } else {
      EXPECT_EQ(body["stale"], k.stale);
      EXPECT_EQ(body["data"]["stale"], k.stale);
    }
  }
  p.hold({{"badge", 120}});
  EXPECT_EQ(p.trader()["sidebar"]["badge"], 120);
  p.c.send("POST", "/v1/trader/seen", nullptr);
  EXPECT_TRUE(p.trader()["sidebar"]["badge"].is_null());
}

TEST(PacksCandles, ASeededWalkWithGapsThatEnds) {
  Packs p;
  p.switch_on();
  const std::string base = "/v1/trader/candles?symbol=BTC&kind=spot&timeframe=1h";
  json first = p.c.get(base + "&limit=1500").json_body();
  ASSERT_EQ(first["c"].size(), 1500u);
  EXPECT_EQ(first["dt"].size(), 1499u);
  EXPECT_EQ(first["step_ms"], 3600000);
  EXPECT_EQ(p.c.get(base + "&limit=1500").json_body()["c"], first["c"]);
  bool gap = false;
  for (auto& d : first["dt"]) gap = gap || d.get<int>() > 1;
  EXPECT_TRUE(gap);

  // Paging back: the older page ends just before the first bar of the newer one.
  long long t0 = first["t0"].get<long long>();
  json older = p.c.get(base + "&limit=1500&before=" + std::to_string(t0)).json_body();
  ASSERT_FALSE(older["c"].empty());
  long long end = older["t0"].get<long long>();
  for (auto& d : older["dt"]) end += d.get<long long>() * 3600000LL;
  EXPECT_LT(end, t0);
  json none = p.c.get(base + "&before=" + std::to_string(older["t0"].get<long long>())).json_body();
  EXPECT_TRUE(none["c"].empty());
  EXPECT_TRUE(none["t0"].is_null());

  EXPECT_EQ(p.c.get("/v1/trader/candles?symbol=BTC&kind=spot&timeframe=2h").status, 422);
  EXPECT_EQ(p.c.get("/v1/trader/candles?symbol=BTC&kind=swap&timeframe=1h").status, 422);
  json series = p.c.get("/v1/trader/series?symbol=BTC&kind=perp&timeframe=1h&limit=50").json_body();
  EXPECT_EQ(series["count"], 50);
  EXPECT_EQ(series["fields"]["cvd"].size(), 50u);
}

TEST(PacksCandles, EveryTimeframeIsOnePricePathOnTheTick) {
  Packs p;
  p.switch_on();
  auto candles = [&](const std::string& tf) {
    return p.c.get("/v1/trader/candles?symbol=BTC&kind=perp&limit=200&timeframe=" + tf).json_body();
  };
  ASSERT_EQ(p.c.send("POST", "/v1/trader/watchlist", {{"symbol", "BTC"}}).status, 200);
  double price = p.c.get("/v1/trader/watchlist").json_body()["rows"][0]["price"].get<double>();
  for (const char* tf : {"15m", "1h", "4h", "1d", "1w"}) {
    json got = candles(tf);
    ASSERT_FALSE(got["c"].empty()) << tf;
    EXPECT_EQ(got["c"].back().get<double>(), price) << tf;
    for (const char* col : {"o", "h", "l", "c"})
      for (auto& v : got[col]) {
        double cents = v.get<double>() * 100;
        ASSERT_NEAR(cents, std::round(cents), 1e-6) << tf << " " << col << " " << v;
      }
  }

  // A 4h candle is its 1h candles put together.
  json hours = candles("1h"), four = candles("4h");
  auto times = [](const json& cols) {
    std::vector<long long> t{cols["t0"].get<long long>()};
    for (auto& d : cols["dt"]) t.push_back(t.back() + d.get<long long>() * cols["step_ms"].get<long long>());
    return t;
  };
  auto ht = times(hours), ft = times(four);
  size_t k = ft.size() - 3;
  std::vector<size_t> inside;
  for (size_t i = 0; i < ht.size(); ++i)
    if (ht[i] >= ft[k] && ht[i] < ft[k] + 14400000LL) inside.push_back(i);
  ASSERT_FALSE(inside.empty());
  double high = 0, low = 1e18;
  for (size_t i : inside) {
    high = std::max(high, hours["h"][i].get<double>());
    low = std::min(low, hours["l"][i].get<double>());
  }
  EXPECT_EQ(four["o"][k], hours["o"][inside.front()]);
  EXPECT_EQ(four["c"][k], hours["c"][inside.back()]);
  EXPECT_EQ(four["h"][k].get<double>(), high);
  EXPECT_EQ(four["l"][k].get<double>(), low);

  // The pane coverage counts the candles recorded, so a short history can say so.
  json series = p.c.get("/v1/trader/series?symbol=BTC&kind=spot&timeframe=1h&limit=50").json_body();
  EXPECT_EQ(series["coverage"]["funding_8h_pct"]["known"], 0);
  EXPECT_GT(series["coverage"]["oi"]["known"].get<int>(), 40);
}

TEST(PacksReads, OneReadCarriesAPlan) {
  Packs p;
  p.switch_on();
  json feed = p.c.get("/v1/trader/setups").json_body()["setups"];
  ASSERT_FALSE(feed.empty());
  int plans = 0;
  for (auto& s : feed) {
    json read = p.c.get("/v1/trader/setups/" + s["id"].get<std::string>()).json_body();
    EXPECT_EQ(read["drawings"]["schema"], "korvi.drawings/1");
    for (auto& o : read["drawings"]["objects"]) plans += o["type"] == "position";
  }
  EXPECT_EQ(plans, 1);
  Response missing = p.c.get("/v1/trader/setups/nope");
  EXPECT_EQ(missing.status, 404);
  EXPECT_TRUE(missing.json_body()["detail"].is_string());
  json levels = p.c.get("/v1/trader/levels?symbol=ETH&kind=spot&timeframe=4h").json_body();
  EXPECT_FALSE(levels["drawings"]["objects"].empty());
}

TEST(PacksReads, ReadsNameTheirLevelsAtTheZoneTheyDraw) {
  Packs p;
  p.switch_on();
  json read = p.c.get("/v1/trader/setups/btc-breakout").json_body();
  ASSERT_TRUE(read["key_levels"].is_array());
  json zone = read["key_levels"][0];
  json drawn;
  for (auto& o : read["drawings"]["objects"])
    if (o["type"] == "zone") drawn = o;
  EXPECT_EQ(zone["kind"], "support");
  EXPECT_EQ(zone["low"], drawn["p1"]);
  EXPECT_EQ(zone["high"], drawn["p2"]);
  EXPECT_TRUE(read["key_levels"][1]["price"].is_number());
  EXPECT_TRUE(read["scenarios"]["bull"]["price"].is_number());
}

TEST(PacksReads, ADismissalUnchecksTheCoinAndUndoChecksItAgain) {
  Packs p;
  p.switch_on();
  ASSERT_EQ(p.c.send("POST", "/v1/trader/watchlist", {{"symbol", "btc"}}).status, 200);
  json feed = p.c.get("/v1/trader/setups").json_body();
  size_t shown = feed["setups"].size();
  EXPECT_EQ(feed["hidden_count"], 0);

  json entry = p.c.send("POST", "/v1/trader/setups/btc-breakout/dismiss?on=true", nullptr).json_body()["entry"];
  EXPECT_EQ(entry, json({{"base", "BTC"}, {"lists", {"watchlist"}}}));
  EXPECT_EQ(p.c.get("/v1/trader/watchlist").json_body()["rows"][0]["checked"], false);
  feed = p.c.get("/v1/trader/setups").json_body();
  EXPECT_EQ(feed["setups"].size(), shown - 1);
  EXPECT_EQ(feed["hidden_count"], 1);
  json everything = p.c.get("/v1/trader/setups?include_dismissed=true").json_body();
  EXPECT_EQ(everything["setups"].size(), shown);
  EXPECT_EQ(everything["showing_everything"], true);
  EXPECT_EQ(p.c.get("/v1/trader/dismissed").json_body()["items"][0]["headline"],
            p.c.get("/v1/trader/setups/btc-breakout").json_body()["headline"]);

  ASSERT_EQ(p.c.send("POST", "/v1/trader/setups/btc-breakout/dismiss?on=false", nullptr).status, 200);
  EXPECT_EQ(p.c.get("/v1/trader/watchlist").json_body()["rows"][0]["checked"], true);
  EXPECT_EQ(p.c.get("/v1/trader/setups").json_body()["setups"].size(), shown);
  EXPECT_EQ(p.c.send("POST", "/v1/trader/setups/nope/dismiss?on=true", nullptr).status, 404);
}

TEST(PacksLists, AlertsAndWatchlistAreKept) {
  Packs p;
  p.switch_on();
  json alert = p.c.send("POST", "/v1/trader/user-alerts", {{"symbol", "BTC"}, {"price", 50000}, {"condition", "above"}})
                   .json_body();
  EXPECT_EQ(
      p.c.send("PUT", "/v1/trader/user-alerts/" + alert["id"].dump(), {{"symbol", "BTC"}, {"price", 51000}}).status,
      200);
  EXPECT_EQ(p.c.get("/v1/trader/user-alerts").json_body()["alerts"][0]["price"], 51000);
  EXPECT_EQ(p.c.send("POST", "/v1/trader/user-alerts", {{"symbol", "BTC"}}).status, 422);
  EXPECT_EQ(p.c.send("DELETE", "/v1/trader/user-alerts/99", nullptr).status, 404);
  EXPECT_EQ(p.c.send("POST", "/v1/trader/watchlist", {{"symbol", "eth"}}).status, 200);
  json imported = p.c.send("POST", "/v1/trader/watchlist/import", {{"bases", {"SOL", "NOPE1"}}}).json_body();
  EXPECT_EQ(imported["added"], json({"SOL"}));
  EXPECT_EQ(imported["unknown"], json({"NOPE1"}));
  EXPECT_EQ(p.c.get("/v1/trader/watchlist").json_body()["rows"].size(), 2u);

  EXPECT_EQ(p.c.send("PUT", "/v1/trader/panes", {{"panes", {{"rsi", true}}}}).status, 200);
  EXPECT_EQ(p.c.send("PUT", "/v1/trader/prefs", {{"watch_notify", false}}).status, 200);
  EXPECT_EQ(p.c.send("PUT", "/v1/trader/prefs", {{"watch_notify", "no"}}).status, 422);
  json prefs = p.c.get("/v1/trader/prefs").json_body();
  EXPECT_EQ(prefs["panes"], json({{"rsi", true}}));
  EXPECT_EQ(prefs["watch_notify"], false);
  json analyst = p.c.send("POST", "/v1/trader/analysts", {{"handle", "@chartist"}}).json_body();
  EXPECT_EQ(analyst["handle"], "chartist");
  EXPECT_EQ(p.c.send("DELETE", "/v1/trader/analysts/" + analyst["id"].dump(), nullptr).status, 200);
  EXPECT_EQ(p.c.send("DELETE", "/v1/trader/analysts/" + analyst["id"].dump(), nullptr).status, 404);
}

TEST(PacksLists, WatchlistRowsCarryPricesAndAnalystsHaveAPicture) {
  Packs p;
  p.switch_on();
  ASSERT_EQ(p.c.send("POST", "/v1/trader/watchlist", {{"symbol", "btc"}}).status, 200);
  json list = p.c.get("/v1/trader/watchlist").json_body();
  ASSERT_EQ(list["rows"].size(), 1u);
  json row = list["rows"][0];
  EXPECT_EQ(row["symbol"], "BTC");
  EXPECT_EQ(row["market"], "perp");
  EXPECT_GT(row["price"].get<double>(), 0);
  EXPECT_EQ(row["spark"].size(), 24u);
  EXPECT_EQ(list["unknown"], json::array());
  EXPECT_EQ(row["active_setups"], 1);
  json tv = p.c.get("/v1/trader/watchlist/tradingview").json_body();
  ASSERT_FALSE(tv["watchlists"].empty());
  EXPECT_EQ(tv["watchlists"][0]["bases"][0], "BTC");

  json analyst = p.c.send("POST", "/v1/trader/analysts", {{"handle", "@chartist"}}).json_body();
  Response pic = p.c.get("/v1/trader/analysts/" + analyst["id"].dump() + "/avatar");
  EXPECT_EQ(pic.status, 200);
  EXPECT_EQ(pic.headers["content-type"].rfind("image/", 0), 0u) << pic.headers["content-type"];
  EXPECT_NE(pic.body.find(">C<"), std::string::npos);
  EXPECT_EQ(p.c.get("/v1/trader/analysts/999/avatar").status, 404);

  // An alert made from a chart names its condition by kind and params and comes back described.
  json made = p.c.send("POST", "/v1/trader/user-alerts",
                       {{"symbol", "BTC"}, {"kind", "price_cross"}, {"params", {{"level", 100}, {"direction", "below"}}}})
                  .json_body();
  EXPECT_EQ(made["describe"], "BTC closes below 100.00");
  EXPECT_EQ(made["fired_count"], 0);
  EXPECT_EQ(p.c.send("POST", "/v1/trader/user-alerts", {{"symbol", "BTC"}, {"kind", "zone"}}).status, 422);
  Response preview = p.c.send("POST", "/v1/trader/tradingview-alert",
                          {{"symbol", "BTC"}, {"market", "perp"}, {"price", 100}, {"condition", "crossing"}, {"message", "m"}, {"confirm", false}});
  EXPECT_EQ(preview.status, 200) << preview.body;
}

TEST(PacksLists, AlertTextsUseTheTickAndTradingViewAlertsAreCreated) {
  Packs p;
  p.switch_on();
  json made = p.c.send("POST", "/v1/trader/user-alerts",
                       {{"symbol", "BTC"},
                        {"kind", "price_cross"},
                        {"params", {{"level", 11925.506136217175}, {"direction", "below"}}}})
                  .json_body();
  EXPECT_EQ(made["describe"], "BTC closes below 11925.51");
  json zone = p.c.send("POST", "/v1/trader/user-alerts",
                       {{"symbol", "BTC"}, {"kind", "zone"}, {"params", {{"low", 10}, {"high", 12.007}, {"event", "enter"}}}})
                  .json_body();
  EXPECT_EQ(zone["describe"], "BTC enters 10.00–12.01");

  json ask = {{"symbol", "BTC"}, {"market", "perp"}, {"price", 100}, {"condition", "crossing"}, {"message", "m"}, {"confirm", true}};
  Response created = p.c.send("POST", "/v1/trader/tradingview-alert", ask);
  ASSERT_EQ(created.status, 200) << created.body;
  EXPECT_EQ(created.json_body()["ok"], true);
  EXPECT_EQ(created.json_body()["alert"]["price"], 100);
}

TEST(PacksAnalysts, OnceReadTheyHaveScoredCallsAScorecardAndAViewOfACoin) {
  Packs p;
  p.switch_on();
  json analyst = p.c.send("POST", "/v1/trader/analysts", {{"handle", "@chartguy"}}).json_body();
  const std::string id = analyst["id"].dump();
  EXPECT_TRUE(p.c.get("/v1/trader/analysts/" + id + "/calls").json_body()["calls"].empty());
  EXPECT_TRUE(p.c.get("/v1/trader/analysts").json_body()["analysts"][0]["scorecard"].is_null());

  ASSERT_EQ(p.c.send("POST", "/v1/trader/analysts/read", {{"analyst_id", analyst["id"]}}).status, 200);
  json listed = p.c.get("/v1/trader/analysts").json_body()["analysts"][0];
  EXPECT_EQ(listed["link"], "https://x.com/chartguy");
  EXPECT_TRUE(listed["last_read_at"].is_number());
  json card = listed["scorecard"];
  EXPECT_EQ(card["line"].get<std::string>().rfind("@chartguy ", 0), 0u) << card["line"];

  json calls = p.c.get("/v1/trader/analysts/" + id + "/calls").json_body()["calls"];
  json clear = p.c.get("/v1/trader/analysts/" + id + "/calls?include_unclear=false").json_body()["calls"];
  ASSERT_GT(calls.size(), clear.size());
  int scored = 0, hits = 0;
  for (auto& c : calls) {
    if (c["outcome"].is_null() || c["status"] != "counted" || !c["live"].get<bool>()) continue;
    double move = c["outcome"]["move_pct"];
    std::string result = c["outcome"]["result"];
    EXPECT_EQ(result, move >= 1 ? "hit" : move <= -1 ? "miss" : "flat") << c.dump();
    ++scored;
    hits += result == "hit";
  }
  EXPECT_EQ(card["overall"]["n"], scored);
  if (card["overall"]["enough"].get<bool>())
    EXPECT_NEAR(card["overall"]["hit_rate"].get<double>(), static_cast<double>(hits) / scored, 0.001);
  EXPECT_FALSE(card["method"].get<std::string>().empty());

  // The coin of their newest call has a view with their level drawn.
  std::string coin = clear[0]["symbol"];
  json view = p.c.get("/v1/trader/analysts/view?symbol=" + coin + "&market=perp&timeframe=4h").json_body()["view"];
  ASSERT_GT(view["count"].get<int>(), 0) << view.dump();
  EXPECT_EQ(view["drawings"].size(), view["calls"].size());
  EXPECT_EQ(view["drawings"][0]["role"], "analyst");
}

TEST(PacksEvents, TheStreamGreetsWithTheStatus) {
  Packs p;
  p.switch_on();
  std::string req = "GET /v1/trader/events HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + p.c.token + "\r\n\r\n";
  std::string got = partial_exchange(p.server.port(), req, "\n\n");
  EXPECT_NE(got.find("text/event-stream"), std::string::npos);
  EXPECT_NE(got.find("event: status"), std::string::npos);
  EXPECT_NE(got.find("\"state\":\"ok\""), std::string::npos);
}
