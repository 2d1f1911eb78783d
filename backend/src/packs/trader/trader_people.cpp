// The trading pack's alerts and followed analysts: the user's own price alerts, the check of an
// alert sent to TradingView, and the analysts whose calls Korvi reads.
#include <algorithm>
#include <cctype>

#include "handlers/common.hpp"
#include "handlers/index.hpp"
#include "packs/trader/trader.hpp"

namespace korvi_api::handlers {

namespace {

// A user with nothing stored under `key` gets an empty array, so callers loop and append without a
// first-use case. The list comes back by value: a change to it lasts only once the caller writes
// it back with put_setting.
json list_of(App& app, const std::string& user, const char* key) {
  return app.store->setting(user, key).value_or(json::array());
}

// The next id of a stored list: one more than the largest.
long long next_id(const json& items) {
  // Starting from 0 gives an empty list the id 1. Ids 1, 2 and 5 give 6, so gaps aren't refilled,
  // but once 5 is removed the next item gets 3. Items with a missing or non-integer id are
  // skipped.
  long long top = 0;
  for (auto& i : items)
    if (i.contains("id") && i["id"].is_number_integer()) top = std::max(top, i["id"].get<long long>());
  return top + 1;
}

// The index of the item whose id is the path's text, or -1.
long find(const json& items, const std::string& id) {
  // Ids are compared as JSON text: the number 7 dumps to 7 and matches the path text "7", while
  // "07" does not. An id stored as a string would dump with its quotes and not match.
  for (size_t i = 0; i < items.size(); ++i)
    if (items[i].contains("id") && items[i]["id"].dump() == id) return static_cast<long>(i);
  return -1;
}

// Returns the refusal to send, or nullopt when the body may be used. Callers rely on this before
// they read `price` by index.
std::optional<Reply> check_alert(const json& body) {
  FieldCheck check(body);
  check.str("symbol", true);
  check.number("price", true);
  auto condition = check.str("condition");
  if (!check.ok()) return check.reply();
  // The condition may be left out; only one that was sent has to be among the four words.
  if (condition && *condition != "above" && *condition != "below" && *condition != "cross" && *condition != "crossing")
    return invalid_reply({{json::array({"body", "condition"}), "Input should be 'above', 'below', 'cross' or 'crossing'"}});
  return std::nullopt;
}

// A user alert names its condition by `kind` with its `params`; one with only a price is the
// older form and is checked as such.
std::optional<Reply> check_user_alert(const json& body) {
  // The presence of `kind` alone picks the form. A body that has it must bring `params` as well,
  // and a `price` beside it isn't looked at.
  if (!body.is_object() || !body.contains("kind")) return check_alert(body);
  FieldCheck check(body);
  check.str("symbol", true);
  check.str("kind", true);
  check.object("params", true);
  if (!check.ok()) return check.reply();
  return std::nullopt;
}

// The alert in words, as the list shows it.
std::string describe_alert(const json& a) {
  // The older form has no `kind` and ends up with an empty one here, which leads it past the named
  // kinds to the last return.
  std::string kind = a.value("kind", "");
  json params = a.value("params", json::object());
  std::string symbol = a.value("symbol", "");
  // Prices are written on the symbol's tick, as the charts show them.
  auto num = [&](const char* k) {
    // A missing price is written as "?", and a value that isn't a number as its JSON text, so a
    // gap in `params` still gives a readable line.
    if (!params.contains(k)) return std::string("?");
    const json& v = params[k];
    return v.is_number() ? trader::price_text(v.get<double>(), trader::decimals_of(symbol)) : v.dump();
  };
  if (kind == "price_cross") return symbol + " closes " + params.value("direction", "above") + " " + num("level");
  if (kind == "price_touch") return symbol + " touches " + num("level");
  if (kind == "trendline") return symbol + " closes " + params.value("direction", "above") + " your trendline";
  if (kind == "zone") return symbol + " enters " + num("low") + "–" + num("high");
  // check_user_alert accepts a `kind` of any name, so one without a sentence of its own is shown
  // by symbol and name.
  if (!kind.empty()) return symbol + " · " + kind;
  return symbol + " " + a.value("condition", "crosses") + " " +
         (a.contains("price") && a["price"].is_number()
              ? trader::price_text(a["price"].get<double>(), trader::decimals_of(symbol))
              : "?");
}

// Takes the item named by the path parameter `param` out of the stored list `key`.
Reply remove_item(App& app, Request& req, const char* key, const char* param, const char* missing) {
  // The list belongs to the requesting user, so an id that exists only in another user's list
  // answers 404 with the `missing` text.
  json items = list_of(app, uid(req), key);
  long at = find(items, req.param(param));
  if (at < 0) return error_reply(404, missing);
  items.erase(items.begin() + at);
  // The erase changed only the local copy. The removal takes effect with this write, which stores
  // the whole list again.
  if (!app.store->put_setting(uid(req), key, items)) return store_failed();
  return ok_json({{"ok", true}});
}

}  // namespace

KORVI_HANDLER(trader_user_alerts)(App& app, Request& req) {
  KORVI_TRADER_READY(req);
  return ok_json({{"alerts", list_of(app, uid(req), "trader_alerts")}});
}

// Serves both creating and updating: a path with an `alert` parameter replaces that alert, and one
// without it appends a new alert.
KORVI_HANDLER(trader_save_user_alert)(App& app, Request& req) {
  KORVI_TRADER_READY(req);
  KORVI_BODY(body, req);
  if (auto bad = check_user_alert(body)) return *bad;
  json alerts = list_of(app, uid(req), "trader_alerts");
  json alert = body;
  // Set after the body is copied, so a `describe` sent by the client is replaced by the text made
  // here.
  alert["describe"] = describe_alert(body);
  // An update replaces the stored alert whole, so one that leaves out the count puts it back to 0.
  if (!alert.contains("fired_count")) alert["fired_count"] = 0;
  auto it = req.params.find("alert");
  if (it == req.params.end()) {
    // Overwrites any `id` in the body, which keeps ids unique within the list.
    alert["id"] = next_id(alerts);
    alerts.push_back(alert);
  } else {
    long at = find(alerts, it->second);
    if (at < 0) return error_reply(404, "That alert doesn't exist.");
    // The stored id is carried over before the item is replaced; otherwise the body could renumber
    // the alert or leave it without an id.
    alert["id"] = alerts[at]["id"];
    alerts[at] = alert;
  }
  if (!app.store->put_setting(uid(req), "trader_alerts", alerts)) return store_failed();
  return ok_json(alert);
}

KORVI_HANDLER(trader_delete_user_alert)(App& app, Request& req) {
  KORVI_TRADER_READY(req);
  return remove_item(app, req, "trader_alerts", "alert", "That alert doesn't exist.");
}

// Works in two steps. Without `confirm` the reply only lists the details for the user to look over
// and nothing is stored; the same body with `confirm` set to true adds the alert.
KORVI_HANDLER(trader_tv_alert)(App& app, Request& req) {
  KORVI_TRADER_READY(req);
  KORVI_BODY(body, req);
  if (auto bad = check_alert(body)) return *bad;
  if (!body.value("confirm", false)) {
    return ok_json({{"details",
                     {{"Symbol", text_of(body, "symbol")},
                      {"Market", text_of(body, "market")},
                      {"Condition", text_of(body, "condition")},
                      {"Price", body["price"].dump()},
                      {"Message", text_of(body, "message")}}}});
  }
  // The stand-in's TradingView account is a sample one it keeps itself: the alert is added to it.
  json held = list_of(app, uid(req), "trader_tv_alerts");
  // The price stays a number here, while the details above give it as text for display.
  json alert = {{"id", next_id(held)},
                {"symbol", text_of(body, "symbol")},
                {"market", text_of(body, "market")},
                {"condition", text_of(body, "condition")},
                {"price", body["price"]},
                {"message", text_of(body, "message")}};
  held.push_back(alert);
  if (!app.store->put_setting(uid(req), "trader_tv_alerts", held)) return store_failed();
  return ok_json({{"ok", true}, {"alert", alert}});
}

KORVI_HANDLER(trader_analysts)(App& app, Request& req) {
  KORVI_TRADER_READY(req);
  json analysts = list_of(app, uid(req), "trader_analysts");
  // The link and the scorecard are worked out on each read and added to the local copy only, so
  // the stored analysts don't carry them.
  for (auto& a : analysts) {
    a["link"] = "https://x.com/" + a.value("handle", std::string());
    a["scorecard"] = trader::analyst_scorecard(a);
  }
  return ok_json({{"analysts", analysts}, {"settings", {{"max", 20}}}});
}

KORVI_HANDLER(trader_add_analyst)(App& app, Request& req) {
  KORVI_TRADER_READY(req);
  KORVI_BODY(body, req);
  FieldCheck check(body);
  auto handle = check.str("handle", true);
  check.list("markets");
  check.list("styles");
  if (!check.ok()) return check.reply();
  // Drops one leading @, so "@abc" and "abc" are both kept as "abc". Searching backwards from
  // position 0 tests only the start of the text.
  std::string h = handle->rfind('@', 0) == 0 ? handle->substr(1) : *handle;
  // Measured after the @ is gone: "@" alone is refused as empty, and an @ followed by 40
  // characters passes. The size counts bytes.
  if (h.empty() || h.size() > 40)
    return invalid_reply({{json::array({"body", "handle"}), "A handle is 1 to 40 characters"}});
  json analysts = list_of(app, uid(req), "trader_analysts");
  // Only the handle, markets, styles and trust come from the body. A new analyst starts enabled
  // with nothing unread, and its trust is null when none was given.
  json a = {{"id", next_id(analysts)},
            {"handle", h},
            {"markets", body.value("markets", json::array())},
            {"styles", body.value("styles", json::array())},
            {"trust", body.value("trust", json(nullptr))},
            {"enabled", true},
            {"unread", 0}};
  analysts.push_back(a);
  if (!app.store->put_setting(uid(req), "trader_analysts", analysts)) return store_failed();
  return ok_json(a);
}

KORVI_HANDLER(trader_update_analyst)(App& app, Request& req) {
  KORVI_TRADER_READY(req);
  KORVI_BODY(body, req);
  json analysts = list_of(app, uid(req), "trader_analysts");
  long at = find(analysts, req.param("analyst"));
  if (at < 0) return error_reply(404, "That analyst isn't followed.");
  // Only these four fields can be changed. A key that isn't in the body keeps its stored value,
  // and the id, handle and unread count stay as they are.
  for (const char* k : {"markets", "styles", "trust", "enabled"})
    if (body.contains(k)) analysts[at][k] = body[k];
  if (!app.store->put_setting(uid(req), "trader_analysts", analysts)) return store_failed();
  return ok_json(analysts[at]);
}

KORVI_HANDLER(trader_remove_analyst)(App& app, Request& req) {
  KORVI_TRADER_READY(req);
  return remove_item(app, req, "trader_analysts", "analyst", "That analyst isn't followed.");
}

KORVI_HANDLER(trader_analyst_view)(App& app, Request& req) {
  KORVI_TRADER_READY(req);
  return ok_json({{"view", trader::analysts_view(list_of(app, uid(req), "trader_analysts"),
                                                 req.query_one("symbol").value_or(""))}});
}

KORVI_HANDLER(trader_read_analysts)(App& app, Request& req) {
  KORVI_TRADER_READY(req);
  KORVI_BODY(body, req);
  json analysts = list_of(app, uid(req), "trader_analysts");
  // A missing or null `analyst_id` marks every followed analyst as read. Otherwise the id may be a
  // number or text, so 3 and "3" pick the same analyst, and an id that matches none still answers
  // ok.
  json id = body.value("analyst_id", json(nullptr));
  for (auto& a : analysts)
    if (id.is_null() || a["id"].dump() == (id.is_string() ? id.get<std::string>() : id.dump())) {
      a["unread"] = 0;
      a["last_read_at"] = trader::now_seconds();
    }
  if (!app.store->put_setting(uid(req), "trader_analysts", analysts)) return store_failed();
  return ok_json({{"ok", true}});
}

KORVI_HANDLER(trader_analyst_calls)(App& app, Request& req) {
  KORVI_TRADER_READY(req);
  json analysts = list_of(app, uid(req), "trader_analysts");
  long at = find(analysts, req.param("analyst"));
  if (at < 0) return error_reply(404, "That analyst isn't followed.");
  // Only the exact text "false" leaves the unclear calls out; a missing parameter or any other
  // value keeps them.
  bool unclear = req.query_one("include_unclear").value_or("true") != "false";
  return ok_json({{"calls", trader::analyst_calls(analysts[at], unclear)}});
}

// The analyst's picture: a round badge with the handle's first letter, as image bytes.
KORVI_HANDLER(trader_analyst_avatar)(App& app, Request& req) {
  KORVI_TRADER_READY(req);
  json analysts = list_of(app, uid(req), "trader_analysts");
  long at = find(analysts, req.param("analyst"));
  if (at < 0) return error_reply(404, "That analyst isn't followed.");
  std::string handle = analysts[at].value("handle", "?");
  // The cast to unsigned char is needed because the character functions are undefined for negative
  // values, which a plain char can hold for bytes above 127.
  char letter = handle.empty() ? '?' : static_cast<char>(std::toupper(static_cast<unsigned char>(handle[0])));
  // A handle that starts with a character such as < or & would break the SVG markup, so it gets a
  // "?" instead.
  if (!std::isalnum(static_cast<unsigned char>(letter))) letter = '?';
  Reply r;
  r.content_type = "image/svg+xml";
  r.body = std::string("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"56\" height=\"56\">") +
           "<circle cx=\"28\" cy=\"28\" r=\"28\" fill=\"#3b5b8c\"/>" +
           "<text x=\"28\" y=\"36\" font-size=\"24\" text-anchor=\"middle\" fill=\"#fff\">" + letter + "</text></svg>";
  return r;
}

}  // namespace korvi_api::handlers
