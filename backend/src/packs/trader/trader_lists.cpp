// The trading pack's per-account lists: preferences and panes, the user's own drawings, dismissed
// reads, the watchlist and the record. Each is one stored setting of the account.
#include <algorithm>
#include <cctype>

#include "handlers/common.hpp"
#include "handlers/index.hpp"
#include "packs/trader/trader.hpp"

namespace korvi_api::handlers {

namespace {

// Hands back a copy, so a change is kept only once the caller passes it to store. trader_setups
// reads trader_dismissed and trader_watchlist by their full names, so the prefix and keys must
// stay in step with it.
json stored(App& app, const std::string& user, const std::string& key, json fallback) {
  return app.store->setting(user, "trader_" + key).value_or(std::move(fallback));
}

// Replaces the whole setting, so callers load the full value, change their part and write all of
// it back. False means the write failed, and the handlers answer with store_failed.
bool store(App& app, const std::string& user, const std::string& key, const json& value) {
  return app.store->put_setting(user, "trader_" + key, value);
}

// Symbols are upper-case letters and digits, at most 20: anything else is not a market.
std::optional<std::string> symbol_of(const std::string& raw) {
  std::string s;
  for (char c : raw) s.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  // The empty test is needed because all_of is true for an empty range. The casts to unsigned char
  // matter because the character functions are undefined for negative values.
  if (s.empty() || s.size() > 20 || !std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isalnum(c); }))
    return std::nullopt;
  return s;
}

// The upper-case bases that may join a watchlist. The match is exact, so user input goes through
// symbol_of first.
const std::vector<std::string> kKnownBases = {"BTC", "ETH", "SOL", "XRP", "DOGE", "ADA"};

bool known(const std::string& base) {
  return std::find(kKnownBases.begin(), kKnownBases.end(), base) != kKnownBases.end();
}

// Only the exact word "false" turns it off; a missing parameter or any other text means on.
bool on_query(const Request& req) { return req.query_one("on").value_or("true") != "false"; }

}  // namespace

KORVI_HANDLER(trader_seen)(App& app, Request& req) {
  KORVI_TRADER_READY(req);
  json held = machine_setting(app, "pack_trader_control").value_or(json::object());
  if (held.contains("badge")) {
    // The control setting is stored under the empty user name, so clearing the badge here clears
    // it for the machine and not for one account. The rest of the setting is written back as it
    // was.
    held["badge"] = nullptr;
    if (!app.store->put_setting("", "pack_trader_control", held)) return store_failed();
  }
  return ok_json({{"ok", true}});
}

KORVI_HANDLER(trader_prefs)(App& app, Request& req) {
  KORVI_TRADER_READY(req);
  json prefs = stored(app, uid(req), "prefs", json::object());
  // An account that saved nothing gets null panes and notifications on.
  return ok_json({{"panes", prefs.value("panes", json(nullptr))}, {"watch_notify", prefs.value("watch_notify", true)}});
}

namespace {

// Stores one preference field that a check read from the body.
Reply save_pref(App& app, Request& req, const char* field, const std::optional<json>& value, const FieldCheck& check) {
  // This must come before `*value`, which is empty when the check failed.
  if (!check.ok()) return check.reply();
  json prefs = stored(app, uid(req), "prefs", json::object());
  // Only this field changes in the loaded object, so saving panes keeps watch_notify and the other
  // way round.
  prefs[field] = *value;
  if (!store(app, uid(req), "prefs", prefs)) return store_failed();
  return ok_json({{"ok", true}});
}

}  // namespace

KORVI_HANDLER(trader_set_watch_notify)(App& app, Request& req) {
  KORVI_TRADER_READY(req);
  KORVI_BODY(body, req);
  FieldCheck check(body);
  auto on = check.boolean("watch_notify", true);
  return save_pref(app, req, "watch_notify", on ? std::optional<json>(*on) : std::nullopt, check);
}

KORVI_HANDLER(trader_save_panes)(App& app, Request& req) {
  KORVI_TRADER_READY(req);
  KORVI_BODY(body, req);
  FieldCheck check(body);
  // The field is read while the arguments are built, and `check` goes in by reference, so
  // save_pref sees an error from that read whatever the order of evaluation.
  return save_pref(app, req, "panes", check.object("panes", true), check);
}

KORVI_HANDLER(trader_drawings)(App& app, Request& req) {
  KORVI_TRADER_READY(req);
  // The key has the form "spot:BTC" and must match the one trader_save_drawings builds. The symbol
  // is used as sent on both sides, with no change of case.
  std::string key = req.query_one("market").value_or("spot") + ":" + req.query_one("symbol").value_or("");
  return ok_json({{"drawings", stored(app, uid(req), "drawings", json::object()).value(key, json::array())}});
}

KORVI_HANDLER(trader_save_drawings)(App& app, Request& req) {
  KORVI_TRADER_READY(req);
  KORVI_BODY(body, req);
  FieldCheck check(body);
  auto symbol = check.str("symbol", true);
  auto market = check.str("market", true);
  auto drawings = check.list("drawings", true);
  if (!check.ok()) return check.reply();
  json all = stored(app, uid(req), "drawings", json::object());
  // Replaces the list of this one market and leaves the others alone. Saving an empty list clears
  // that chart's drawings.
  all[*market + ":" + *symbol] = *drawings;
  if (!store(app, uid(req), "drawings", all)) return store_failed();
  return ok_json({{"ok", true}});
}

namespace {

// Checks or unchecks a coin on the watchlist; true when its row changed.
bool set_checked(json& rows, const std::string& base, bool on) {
  // Stays false when the coin is missing or already in the wanted state. Dismissing relies on this
  // to learn whether it was the one that unchecked the coin. The caller has to store the rows.
  bool changed = false;
  for (auto& r : rows)
    if (text_of(r, "base") == base && r.value("checked", true) != on) {
      r["checked"] = on;
      changed = true;
    }
  return changed;
}

// Takes a read out of the dismissed list and checks its coin again when the dismissal unchecked it.
bool bring_back(App& app, const std::string& user, json& dismissed, const std::string& id) {
  // Copied before the erase, because the base and the lists are still needed afterwards.
  json item = dismissed.value(id, json::object());
  dismissed.erase(id);
  json lists = item.value("lists", json::array());
  // The record names the watchlist only when the dismissal unchecked the coin. A coin the user had
  // unchecked earlier therefore stays unchecked when its read comes back.
  if (std::find(lists.begin(), lists.end(), "watchlist") != lists.end()) {
    json rows = stored(app, user, "watchlist", json::array());
    // The watchlist is written first, so if that fails the dismissal is still stored and the user
    // can try again. A coin since taken off the watchlist changes no row, and the read comes back
    // all the same.
    if (set_checked(rows, text_of(item, "base"), true) && !store(app, user, "watchlist", rows)) return false;
  }
  return store(app, user, "dismissed", dismissed);
}

}  // namespace

// Dismissing a read also unchecks its coin on the watchlist, so the answer names where.
KORVI_HANDLER(trader_dismiss)(App& app, Request& req) {
  KORVI_TRADER_READY(req);
  const std::string id = req.param("setup");
  json dismissed = stored(app, uid(req), "dismissed", json::object());
  // With on=false this undoes a dismissal. An id that isn't dismissed still answers ok, unlike
  // trader_restore, which gives a 404.
  if (!on_query(req)) {
    if (dismissed.contains(id) && !bring_back(app, uid(req), dismissed, id)) return store_failed();
    return ok_json({{"ok", true}});
  }
  auto info = trader::read_info(id);
  if (!info) return error_reply(404, "That chart read doesn't exist.");
  json rows = stored(app, uid(req), "watchlist", json::array());
  json lists = json::array();
  if (set_checked(rows, info->symbol, false)) {
    if (!store(app, uid(req), "watchlist", rows)) return store_failed();
    lists.push_back("watchlist");
  }
  // bring_back reads `base` and `lists` from this record, and trader_dismissed sends it out
  // without its key, which is why the id is repeated as `entry`.
  dismissed[id] = {{"entry", id},
                   {"base", info->symbol},
                   {"headline", info->headline},
                   {"lists", lists},
                   {"at", trader::now_seconds()}};
  if (!store(app, uid(req), "dismissed", dismissed)) return store_failed();
  return ok_json({{"ok", true}, {"entry", {{"base", info->symbol}, {"lists", lists}}}});
}

KORVI_HANDLER(trader_dismissed)(App& app, Request& req) {
  KORVI_TRADER_READY(req);
  json items = json::array();
  // Held in a local: the range of a for loop does not keep a temporary json alive.
  json dismissed = stored(app, uid(req), "dismissed", json::object());
  for (auto& [id, item] : dismissed.items()) items.push_back(item);
  return ok_json({{"items", items}});
}

KORVI_HANDLER(trader_restore)(App& app, Request& req) {
  KORVI_TRADER_READY(req);
  json dismissed = stored(app, uid(req), "dismissed", json::object());
  // Checked first because bring_back would treat an unknown id as an empty record and report
  // success.
  if (!dismissed.contains(req.param("entry"))) return error_reply(404, "That read isn't dismissed.");
  if (!bring_back(app, uid(req), dismissed, req.param("entry"))) return store_failed();
  return ok_json({{"ok", true}});
}

KORVI_HANDLER(trader_watchlist)(App& app, Request& req) {
  KORVI_TRADER_READY(req);
  // Each kept base shows as a perp row with its last price (the close every timeframe's candles end
  // on), 24 h change and a spark of the last day's hourly closes; bases the engine doesn't scan are
  // listed apart.
  json rows = json::array();
  json unknown = json::array();
  // Here the returned json is itself the range, so it lives for the whole loop. Calling items() on
  // it would lose that.
  for (const auto& kept : stored(app, uid(req), "watchlist", json::array())) {
    std::string base = text_of(kept, "base");
    if (!known(base)) {
      unknown.push_back(base);
      continue;
    }
    auto bars = trader::history(base, "1h");
    json spark = json::array();
    // The size is tested before subtracting because size_t would wrap to a huge index with fewer
    // than 24 bars.
    for (size_t i = bars.size() > 24 ? bars.size() - 24 : 0; i < bars.size(); ++i) spark.push_back(bars[i].c);
    double last = bars.empty() ? 0 : bars.back().c;
    // Index size - 25 lies 24 bars before the last: with 100 bars, 75 against 99. With 24 bars or
    // fewer it falls back to the last price, so the change shows as 0.
    double day_ago = bars.size() > 24 ? bars[bars.size() - 25].c : last;
    rows.push_back({{"symbol", base},
                    {"market", "perp"},
                    {"display_symbol", base},
                    {"watch_symbol", base},
                    {"checked", kept.value("checked", true)},
                    {"price", last},
                    {"decimals", trader::decimals_of(base)},
                    {"change_24h_pct", day_ago > 0 ? (last - day_ago) / day_ago * 100 : 0.0},
                    {"active_setups", trader::active_reads(base)},
                    {"spark", spark},
                    {"funding_8h_pct", 0.01},
                    {"oi_change_24h_pct", 1.5},
                    {"stale", false}});
  }
  return ok_json({{"rows", rows}, {"unknown", unknown}});
}

KORVI_HANDLER(trader_watch)(App& app, Request& req) {
  KORVI_TRADER_READY(req);
  KORVI_BODY(body, req);
  FieldCheck check(body);
  auto raw = check.str("symbol", true);
  if (!check.ok()) return check.reply();
  // Lower case is accepted, so "btc" becomes "BTC". Text that can't be a symbol is a field error,
  // while a well-formed symbol outside the known list is a 404.
  auto base = symbol_of(*raw);
  if (!base) return invalid_reply({{json::array({"body", "symbol"}), "A symbol is letters and digits only"}});
  if (!known(*base)) return error_reply(404, "Korvi doesn't follow " + *base + " yet.");
  json rows = stored(app, uid(req), "watchlist", json::array());
  bool have = std::any_of(rows.begin(), rows.end(), [&](const json& r) { return text_of(r, "base") == *base; });
  // A coin already listed keeps its row, checked or not, and the answer carries a note instead of
  // an error.
  if (!have) rows.push_back({{"base", *base}, {"checked", true}});
  if (!store(app, uid(req), "watchlist", rows)) return store_failed();
  return ok_json({{"note", have ? json(*base + " is already on your watchlist.") : json(nullptr)}});
}

// Removing a coin that isn't listed still answers ok. Dismissed reads of the coin are left as they
// are.
KORVI_HANDLER(trader_unwatch)(App& app, Request& req) {
  KORVI_TRADER_READY(req);
  json rows = stored(app, uid(req), "watchlist", json::array());
  json kept = json::array();
  for (auto& r : rows)
    if (text_of(r, "base") != req.param("symbol")) kept.push_back(r);
  if (!store(app, uid(req), "watchlist", kept)) return store_failed();
  return ok_json({{"ok", true}});
}

KORVI_HANDLER(trader_watch_checked)(App& app, Request& req) {
  KORVI_TRADER_READY(req);
  json rows = stored(app, uid(req), "watchlist", json::array());
  bool found = false;
  for (auto& r : rows)
    if (text_of(r, "base") == req.param("symbol")) {
      r["checked"] = on_query(req);
      found = true;
    }
  // Answers before the store, so an unknown coin writes nothing.
  if (!found) return error_reply(404, "That coin isn't on your watchlist.");
  if (!store(app, uid(req), "watchlist", rows)) return store_failed();
  return ok_json({{"ok", true}});
}

KORVI_HANDLER(trader_import_bases)(App& app, Request& req) {
  KORVI_TRADER_READY(req);
  KORVI_BODY(body, req);
  FieldCheck check(body);
  auto bases = check.list("bases", true);
  if (!check.ok()) return check.reply();
  json rows = stored(app, uid(req), "watchlist", json::array());
  json added = json::array(), unknown = json::array();
  // `rows` grows inside the loop, so a base repeated in one import is added once. With an empty
  // watchlist, ["btc", "BTC", "LINK", 5] adds BTC and returns "LINK" and 5 as unknown, just as
  // they were sent. Bases already on the watchlist appear in neither list.
  for (auto& b : *bases) {
    auto base = b.is_string() ? symbol_of(b.get<std::string>()) : std::nullopt;
    if (!base || !known(*base)) {
      unknown.push_back(b);
      continue;
    }
    if (std::none_of(rows.begin(), rows.end(), [&](const json& r) { return text_of(r, "base") == *base; })) {
      rows.push_back({{"base", *base}, {"checked", true}});
      added.push_back(*base);
    }
  }
  // One write after the loop, so the import is saved as a whole or not at all.
  if (!store(app, uid(req), "watchlist", rows)) return store_failed();
  return ok_json({{"added", added}, {"unknown", unknown}});
}

// The second list mixes XRP, DOGE and ADA, which kKnownBases holds, with six bases it lacks, so
// importing it fills both answers of trader_import_bases.
KORVI_HANDLER(trader_tv_watchlists)(App& app, Request& req) {
  KORVI_TRADER_READY(req);
  // The stand-in's sample TradingView account and its two lists.
  json lists = json::array(
      {{{"name", "Majors"}, {"bases", {"BTC", "ETH", "SOL"}}},
       {{"name", "Alt ideas"}, {"bases", {"XRP", "DOGE", "ADA", "LINK", "AVAX", "DOT", "ATOM", "NEAR", "APT"}}}});
  return ok_json({{"watchlists", lists}, {"message", nullptr}});
}

KORVI_HANDLER(trader_record)(App& app, Request& req) {
  KORVI_TRADER_READY(req);
  // A fixed answer that only echoes the requested grouping. With nothing finished, the rates are
  // null rather than 0, which would read as a result.
  return ok_json({{"group", req.query_one("group").value_or("setup_type")},
                  {"published", 2},
                  {"finished", 0},
                  {"overall", {{"enough", false}, {"win_rate", nullptr}, {"expectancy", nullptr}, {"n", 0}}}});
}

KORVI_HANDLER(trader_brief_template)(App& app, Request& req) {
  KORVI_TRADER_READY(req);
  return ok_json(
      {{"title", "Morning market brief"},
       {"prompt",
        "Give me a short brief of the markets on my watchlist: what moved overnight and which reads are live."},
       {"schedule", {{"kind", "daily"}, {"time", "08:00"}}}});
}

}  // namespace korvi_api::handlers
