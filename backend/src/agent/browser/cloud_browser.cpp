// The cloud browser as the stand-in plays it: a session per browser task that, once started, hands
// out pictures with a rising `seq`, takes the person's clicks and typing while they have control
// (and draws where they clicked), records the viewport reports, raises an approval, and after its
// scripted frames lingers for a while and then ends.
//
// POST /__control/cloud-browser {email, conversation_id, title, host, frames (0: runs until stopped),
// linger_s, person_at + reason (the session asks for the person), approval_at, signed_in} puts a
// `browser_plan` card in the chat; without conversation_id only `signed_in` is set.
// GET /__control/cloud-browser?task_id= shows a session with the input and viewport reports it took.
#include <cmath>

#include "handlers/common.hpp"
#include "handlers/index.hpp"
#include "agent/browser/picture.hpp"
#include "agent/scripted_runs.hpp"

namespace korvi_api::handlers {

namespace {

constexpr const char* kSession = "cloud_browser";
constexpr const char* kWhere = "cloudbrowser_where";
constexpr int kPictureW = 200, kPictureH = 125;
// Cap for the `inputs` and `views` lists of a session. keep() applies it, so the stored record
// can't grow without bound while a page keeps reporting.
constexpr size_t kKeptRecords = 60;

// Key names a `key` event may carry, compared exactly and case-sensitively. Letters and digits
// aren't here because text arrives through `type` and `paste` events.
const char* const kKeys[] = {"Enter",     "Tab",        "Escape", "Backspace", "Delete", "ArrowDown", "ArrowUp",
                             "ArrowLeft", "ArrowRight", "Home",   "End",       "PageUp", "PageDown"};

// Zero means "off" for `frames`, `person_at` and `approval_at`: advance() raises `polls` to at
// least 1 before comparing, so 0 never matches. `dirty` starts true so that the first frame
// carries a picture, and `message_id` stays blank until a caller ties the session to a chat
// message.
json new_session(const std::string& conversation, const std::string& title, const std::string& host) {
  return {{"id", new_id("cb")}, {"conversation_id", conversation}, {"title", title}, {"host", host},
          {"status", "planned"}, {"seq", 0}, {"polls", 0}, {"control", "agent"}, {"ended", false},
          {"frames", 0}, {"linger_s", 30}, {"lingering_since", nullptr}, {"person_at", 0}, {"reason", ""},
          {"asking", false}, {"approval_at", 0}, {"approvals", json::array()}, {"inputs", json::array()},
          {"views", json::array()}, {"typed", ""}, {"mark", nullptr}, {"dirty", true}, {"message_id", ""}};
}

// Looks the session up under the requesting user's id, so somebody else's session id gets the same
// 404 as one that doesn't exist.
std::optional<json> load(App& app, Request& req) { return app.store->get(kSession, uid(req), req.param("session")); }
bool save(App& app, const std::string& user, const json& s) {
  return app.store->put(kSession, user, s["id"], text_of(s, "conversation_id"), s);
}
Reply missing() { return error_reply(404, "That browser session doesn't exist."); }
Reply ended_reply() { return error_reply(409, "The browser session has ended."); }

// Appends first and then drops the oldest entry: the 61st record pushes out the first. Since each
// call adds one entry, removing one is enough to hold the limit.
void keep(json& list, json item) {
  list.push_back(std::move(item));
  if (list.size() > kKeptRecords) list.erase(list.begin());
}

std::string page_url(const json& s) {
  std::string host = text_of(s, "host");
  return "https://" + (host.empty() ? std::string("example.com") : host) + "/";
}

// The page as a picture: the address bar, a colour band that shifts with every new picture, and a
// dot where the person last clicked.
std::string picture(const json& s) {
  // The band's red runs from 40 to 219 and its green from 90 to 229. At seq 1 they are 77 and 143,
  // at seq 5 they are 45 and 215, so successive pictures are easy to tell apart in a test.
  Canvas c(kPictureW, kPictureH);
  int seq = s.value("seq", 0);
  c.fill(0, 0, kPictureW, 14, 0xd8dce3);
  c.fill(6, 4, 120, 10, 0xffffff);
  uint32_t band = (static_cast<uint32_t>(40 + (seq * 37) % 180) << 16) | (static_cast<uint32_t>(90 + (seq * 53) % 140) << 8) | 200;
  c.fill(10, 24, kPictureW - 10, 60, band);
  // Typed text shows as a dark bar, 3 pixels per byte and capped at 60 bytes: 10 bytes reach from
  // x 10 to x 40, and the longest bar ends at 190, inside the 200-pixel picture. Empty text gives
  // a bar of zero width, which draws nothing.
  int typed = static_cast<int>(std::min<size_t>(text_of(s, "typed").size(), 60));
  c.fill(10, 70, 10 + typed * 3, 78, 0x333333);
  if (s["mark"].is_object()) {
    // The mark is already in picture pixels, scaled when the click came in. It becomes a 7 by 7
    // square around that point, and fill() clips it at the edges.
    int x = s["mark"].value("x", 0), y = s["mark"].value("y", 0);
    c.fill(x - 3, y - 3, x + 4, y + 4, 0xe0245e);
  }
  return base64(png_bytes(c));
}

// Changes the record in memory; the caller has to save it. `status` stays as it was, so code
// asking whether a session is over must look at `ended`. Control goes back to the agent and
// `asking` is cleared so that no request for the person outlives the session.
void end_session(json& s) {
  s["ended"] = true;
  s["control"] = "agent";
  s["asking"] = false;
  s["dirty"] = true;
}

// One step of the script, taken on every frame request of a started session.
void advance(json& s) {
  // An ended session stands still: `seq` and `polls` stop rising, and no further approval or
  // request for the person can come up.
  if (s["ended"].get<bool>()) return;
  s["seq"] = s.value("seq", 0) + 1;
  int polls = s.value("polls", 0) + 1;
  s["polls"] = polls;
  // Marks a new picture at seq 1, 5, 9 and so on; the frames between carry none unless something
  // else set `dirty`.
  if (s.value("seq", 0) % 4 == 1) s["dirty"] = true;
  int frames = s.value("frames", 0);
  // With frames 3 and linger_s 30, the third poll notes the time and the session stays open. The
  // null check keeps later polls from restarting that clock. With linger_s 0 the session ends on
  // the third poll itself.
  if (frames > 0 && polls >= frames && s["lingering_since"].is_null()) {
    if (s.value("linger_s", 0) > 0) s["lingering_since"] = now_seconds();
    else end_session(s);
  }
  // No timer runs in the background: the linger time is checked here, so the session ends on the
  // first frame request made after it has run out.
  if (s["lingering_since"].is_number() && now_seconds() - s["lingering_since"].get<double>() >= s.value("linger_s", 0))
    end_session(s);
  // Compared with `==` rather than `>=`, so the approval is raised once, on that exact poll.
  if (s.value("approval_at", 0) == polls)
    s["approvals"].push_back({{"id", new_id("cba")}, {"title", "Send the booking form?"},
                              {"lines", {"Table for two, Friday 19:30", "Name: the one on your account"}},
                              {"status", "pending"}});
  // If the person already has control on this poll, the request is skipped for good, because
  // `polls` won't have this value again.
  if (s.value("person_at", 0) == polls && s["control"] == "agent") s["asking"] = true;
}

// Builds the reply from the record without changing it. Keys such as `person`, `lingering` and
// `jpeg` are left out when they don't apply, rather than sent as false or null.
json frame(const json& s) {
  bool ended = s["ended"].get<bool>();
  bool started = s["status"] == "started";
  bool user = s["control"] == "user";
  json f = {{"seq", s["seq"]}, {"running", started && !ended}, {"ended", ended}, {"url", page_url(s)}};
  std::string typed = text_of(s, "typed");
  f["action"] = user ? "Waiting while you use the browser." : typed.empty() ? "Reading " + text_of(s, "host") : "Typed: " + typed;
  // `person` is set both while the person has control and while the agent is asking for them.
  // `reason` goes only with the second case, with a default text when the session was given none.
  if (!ended && (user || s["asking"].get<bool>())) {
    f["person"] = true;
    if (!user) f["reason"] = text_of(s, "reason").empty() ? "Korvi needs you to sign in." : text_of(s, "reason");
  }
  if (!ended && s["lingering_since"].is_number()) {
    f["lingering"] = true;
    // Rounded up, so 12.4 seconds into a 30-second linger the reply says 18, and it reaches 0 no
    // sooner than the time is really used up. The lower bound of 0 covers the clock moving on
    // between advance() and this line.
    double left = s.value("linger_s", 0) - (now_seconds() - s["lingering_since"].get<double>());
    f["linger_left"] = std::max(0, static_cast<int>(std::ceil(left)));
  }
  // The picture is sent when something changed since the last frame. An ended session sends it on
  // each request, so a page that connects late still gets the final view. The data is Base64 PNG,
  // whatever the key says.
  if (s.value("dirty", false) || ended) f["jpeg"] = picture(s);
  return f;
}

// The card of the chat that proposed this task reads "started" from now on.
void mark_card_started(App& app, const std::string& user, const json& s) {
  // A session made by reopening has no message id and so no card to update. A message that is gone
  // or has no card list is passed over as well, leaving the start itself unaffected.
  std::string message_id = text_of(s, "message_id");
  if (message_id.empty()) return;
  auto msg = app.store->get("message", user, message_id);
  if (!msg || !(*msg)["cards"].is_array()) return;
  for (auto& card : (*msg)["cards"])
    if (text_of(card, "type") == "browser_plan" && text_of(card, "task_id") == text_of(s, "id")) card["status"] = "started";
  app.store->put("message", user, message_id, text_of(*msg, "conversation_id"), *msg);
}

// Both bounds are included. The type test comes first because get<double>() throws on a value that
// isn't a number, so a missing field passed in as null is simply refused.
bool finite_in(const json& v, double lo, double hi) {
  return v.is_number() && std::isfinite(v.get<double>()) && v.get<double>() >= lo && v.get<double>() <= hi;
}

// Why an input event is refused, or "" when it is well formed.
std::string input_problem(const json& e) {
  std::string t = text_of(e, "t");
  // Checks a position together with the picture size it was measured in. A scroll may leave out
  // all four fields, but as soon as one is there the other three are needed too.
  auto point = [&](bool required) -> std::string {
    bool any = e.contains("x") || e.contains("y") || e.contains("w") || e.contains("h");
    if (!required && !any) return "";
    // The size is checked before the point because `w` and `h` serve as the upper bounds for `x`
    // and `y` below. The minimum of 1 also keeps the scaling in cloud_browser_input from dividing
    // by zero.
    if (!finite_in(e.value("w", json()), 1, 20000) || !finite_in(e.value("h", json()), 1, 20000))
      return "w and h must be the picture's size";
    if (!finite_in(e.value("x", json()), 0, e["w"].get<double>()) || !finite_in(e.value("y", json()), 0, e["h"].get<double>()))
      return "x and y must lie inside the picture";
    return "";
  };
  if (t == "click" || t == "dblclick") {
    std::string b = text_of(e, "button");
    if (b != "left" && b != "right") return "button must be left or right";
    return point(true);
  }
  if (t == "scroll") {
    // A missing `dx` or `dy` counts as 0, so a plain vertical scroll needs just `dy`.
    if (!finite_in(e.value("dy", json(0)), -3000, 3000) || !finite_in(e.value("dx", json(0)), -3000, 3000))
      return "dx and dy must be within 3000 pixels";
    return point(false);
  }
  if (t == "key") {
    std::string k = text_of(e, "key");
    for (const char* known : kKeys)
      if (k == known) return "";
    return "That key isn't one the browser takes";
  }
  if (t == "type" || t == "paste") {
    if (!e.contains("text") || !e["text"].is_string()) return "text is required";
    size_t limit = t == "type" ? 300 : 5000;
    // Counts UTF-8 characters, not bytes, so 300 accented letters still pass as one `type` event.
    if (g_utf8_strlen(e["text"].get_ref<const std::string&>().c_str(), -1) > static_cast<glong>(limit))
      return "text is longer than " + std::to_string(limit) + " characters";
    return "";
  }
  return "t must be click, dblclick, scroll, key, type or paste";
}

// Two decimals at most, as the page reports it.
bool two_decimals(double v) { return std::fabs(v * 100 - std::round(v * 100)) < 1e-6; }

}  // namespace

// Starting twice is harmless: the second call finds the status already set and answers with
// success without writing anything.
KORVI_HANDLER(cloud_browser_start)(App& app, Request& req) {
  auto s = load(app, req);
  if (!s) return missing();
  if ((*s)["ended"].get<bool>()) return ended_reply();
  if ((*s)["status"] != "started") {
    (*s)["status"] = "started";
    (*s)["dirty"] = true;
    // The session is saved before the card, so the chat doesn't show "started" for a session whose
    // save failed.
    if (!save(app, uid(req), *s)) return store_failed();
    mark_card_started(app, uid(req), *s);
  }
  return ok_json(json::object());
}

// Reading a frame changes the session: each request moves the script one step, so two pages
// watching the same session use up its frames twice as fast. A planned session gets a frame too,
// but its script waits until it is started.
KORVI_HANDLER(cloud_browser_live)(App& app, Request& req) {
  auto s = load(app, req);
  if (!s) return missing();
  if ((*s)["status"] == "started") advance(*s);
  // The frame has to be built before `dirty` is cleared, or the picture would never be sent. If
  // the save then fails, the stored flag is still set and the next request offers the picture
  // again.
  json f = frame(*s);
  (*s)["dirty"] = false;
  if (!save(app, uid(req), *s)) return store_failed();
  return ok_json(f);
}

KORVI_HANDLER(cloud_browser_control)(App& app, Request& req) {
  auto s = load(app, req);
  if (!s) return missing();
  const std::string& action = req.param("action");
  // Stop is accepted on an ended session as well and leaves it ended, while takeover and handback
  // answer 409 there. Both of those also settle an open request for the person.
  if (action == "stop") {
    end_session(*s);
  } else if (action == "takeover" || action == "handback") {
    if ((*s)["ended"].get<bool>()) return ended_reply();
    (*s)["control"] = action == "takeover" ? "user" : "agent";
    (*s)["asking"] = false;
  } else {
    return error_reply(404, "The browser can't do that.");
  }
  if (!save(app, uid(req), *s)) return store_failed();
  return ok_json(json::object());
}

KORVI_HANDLER(cloud_browser_input)(App& app, Request& req) {
  KORVI_BODY(body, req);
  auto s = load(app, req);
  if (!s) return missing();
  if ((*s)["ended"].get<bool>()) return ended_reply();
  // State is checked before the event itself, so a malformed click without control gets the 409,
  // not the 422.
  if ((*s)["control"] != "user") return error_reply(409, "Press Take over before clicking or typing.");
  if (std::string problem = input_problem(body); !problem.empty()) return error_reply(422, problem);
  std::string t = text_of(body, "t");
  // Scales the click from the page's picture size to the drawn one: x 640 of w 1280 becomes 100 of
  // 200, and y 400 of h 800 becomes 63 of 125 after rounding. Right clicks, scrolls and the other
  // keys leave the picture's contents alone and are just recorded.
  if ((t == "click" || t == "dblclick") && body["button"] == "left") {
    (*s)["mark"] = {{"x", std::lround(body["x"].get<double>() * kPictureW / body["w"].get<double>())},
                    {"y", std::lround(body["y"].get<double>() * kPictureH / body["h"].get<double>())}};
  } else if (t == "type" || t == "paste") {
    (*s)["typed"] = cut_text(text_of(*s, "typed") + text_of(body, "text"), 5000);
  } else if (t == "key" && body["key"] == "Backspace") {
    // The new length is one less than the number of characters, and the bound of 0 keeps Backspace
    // on empty text from asking for a length of -1.
    std::string typed = text_of(*s, "typed");
    (*s)["typed"] = cut_text(typed, std::max<glong>(0, g_utf8_strlen(typed.c_str(), -1) - 1));
  }
  (*s)["dirty"] = true;
  // Recorded after input_problem() has passed it, so `inputs` holds accepted events and no refused
  // ones.
  keep((*s)["inputs"], body);
  if (!save(app, uid(req), *s)) return store_failed();
  return ok_json(json::object());
}

KORVI_HANDLER(cloud_browser_view)(App& app, Request& req) {
  KORVI_BODY(body, req);
  auto s = load(app, req);
  if (!s) return missing();
  json w = body.value("width", json()), h = body.value("height", json()), d = body.value("dpr", json());
  // The integer test looks at the JSON type, so 800 passes and 800.0 is refused.
  if (!w.is_number_integer() || !finite_in(w, 320, 1600)) return error_reply(422, "width must be 320 to 1600");
  if (!h.is_number_integer() || !finite_in(h, 200, 1200)) return error_reply(422, "height must be 200 to 1200");
  // finite_in() must come first: it makes sure `d` is a number before two_decimals() reads it.
  // 1.25 passes, 1.333 doesn't.
  if (!finite_in(d, 1, 3) || !two_decimals(d.get<double>())) return error_reply(422, "dpr must be 1 to 3 with two decimals");
  keep((*s)["views"], {{"width", w}, {"height", h}, {"dpr", d}});
  if (!save(app, uid(req), *s)) return store_failed();
  return ok_json(json::object());
}

KORVI_HANDLER(cloud_browser_reopen)(App& app, Request& req) {
  auto s = load(app, req);
  if (!s) return missing();
  // Leaves the old session as it is and makes a new one with a new id. Just the chat, title and
  // host carry over; frames goes back to 0, so the reopened session runs until stopped, whatever
  // script the old one had.
  json fresh = new_session(text_of(*s, "conversation_id"), text_of(*s, "title"), text_of(*s, "host"));
  fresh["status"] = "started";
  if (!save(app, uid(req), fresh)) return store_failed();
  return ok_json({{"task_id", fresh["id"]}});
}

KORVI_HANDLER(cloud_browser_approvals)(App& app, Request& req) {
  auto s = load(app, req);
  if (!s) return missing();
  return ok_json({{"approvals", (*s)["approvals"]}});
}

KORVI_HANDLER(cloud_browser_decide)(App& app, Request& req) {
  auto s = load(app, req);
  if (!s) return missing();
  const std::string& decision = req.param("decision");
  if (decision != "approve" && decision != "decline") return error_reply(422, "The answer must be approve or decline.");
  // Taken by reference, so setting the answer on `a` changes the session that is saved. An
  // approval can be answered once: after that its status is no longer pending and a second answer
  // gets 409.
  for (auto& a : (*s)["approvals"]) {
    if (text_of(a, "id") != req.param("approval")) continue;
    if (a["status"] != "pending") return error_reply(409, "That question was already answered.");
    a["status"] = decision == "approve" ? "approved" : "declined";
    if (!save(app, uid(req), *s)) return store_failed();
    return ok_json(json::object());
  }
  return error_reply(404, "That question doesn't exist.");
}

KORVI_HANDLER(cloud_browser_where)(App& app, Request& req) {
  json w = app.store->setting(uid(req), kWhere).value_or(json::object());
  return ok_json({{"where", w.value("where", "mac")}, {"signed_in", w.value("signed_in", true)}});
}

KORVI_HANDLER(set_cloud_browser_where)(App& app, Request& req) {
  KORVI_BODY(body, req);
  std::string where = text_of(body, "where");
  if (where != "mac" && where != "cloud" && where != "chrome") return error_reply(422, "where must be mac, cloud or chrome");
  // Edits the stored object instead of replacing it, so `signed_in` survives a change of place.
  json w = app.store->setting(uid(req), kWhere).value_or(json::object());
  bool signed_in = w.value("signed_in", true);
  if (where != "mac" && !signed_in)
    return error_reply(409, "Sign in to your Korvi account to use the cloud browser or your own Chrome.");
  w["where"] = where;
  if (!app.store->put_setting(uid(req), kWhere, w)) return store_failed();
  return ok_json({{"where", where}, {"signed_in", signed_in}});
}

// Saves a planned session and returns the card for it; putting the card into the message is up to
// the caller. `message_id` must name that message, since starting the session looks for the card
// there. Returns nothing when the save fails.
std::optional<json> start_browser_plan(App& app, const std::string& user, const std::string& conversation,
                                       const std::string& title, const std::string& host,
                                       const std::string& message_id) {
  json s = new_session(conversation, title, host);
  s["message_id"] = message_id;
  if (!save(app, user, s)) return std::nullopt;
  return json{{"type", "browser_plan"}, {"task_id", s["id"]}, {"title", s["title"]}, {"host", s["host"]}};
}

KORVI_HANDLER(control_cloud_browser)(App& app, Request& req) {
  KORVI_BODY(body, req);
  User user;
  if (auto bad = control_user(app, body, user)) return *bad;
  FieldCheck check(body);
  auto conversation = check.str("conversation_id");
  auto title = check.str("title");
  auto host = check.str("host");
  auto frames = check.number("frames");
  auto linger = check.number("linger_s");
  auto person_at = check.number("person_at");
  auto reason = check.str("reason");
  auto approval_at = check.number("approval_at");
  auto signed_in = check.boolean("signed_in");
  if (!check.ok()) return check.reply();
  if (signed_in) {
    json w = app.store->setting(user.id, kWhere).value_or(json::object());
    w["signed_in"] = *signed_in;
    // Signing out also moves the choice back to "mac", which keeps the rule of
    // set_cloud_browser_where that the other two places need a signed-in account.
    if (!*signed_in) w["where"] = "mac";
    if (!app.store->put_setting(user.id, kWhere, w)) return store_failed();
  }
  if (!conversation) return ok_json(json::object());
  if (!app.store->get("conversation", user.id, *conversation)) return error_reply(404, "That conversation doesn't exist");
  json s = new_session(*conversation, title.value_or("Find a table for two on Friday"), host.value_or("tables.example.com"));
  s["frames"] = static_cast<int>(frames.value_or(0));
  s["linger_s"] = static_cast<int>(linger.value_or(30));
  s["person_at"] = static_cast<int>(person_at.value_or(0));
  s["reason"] = reason.value_or("");
  s["approval_at"] = static_cast<int>(approval_at.value_or(0));
  json card = {{"type", "browser_plan"}, {"task_id", s["id"]}, {"title", s["title"]}, {"host", s["host"]}};
  // The card needs the session's id and the session needs the message's id. new_session() has
  // already made the first, so the message is added next and the session saved last, with one
  // commit for both.
  Store::Tx tx(*app.store);
  auto msg = add_assistant_message(app, user.id, *conversation, "I'll do this in a browser you can watch:", json::array({card}));
  if (!msg) return store_failed();
  s["message_id"] = (*msg)["id"];
  if (!save(app, user.id, s) || !tx.commit()) return store_failed();
  return ok_json({{"task_id", s["id"]}, {"message", *msg}});
}

KORVI_HANDLER(control_cloud_browser_session)(App& app, Request& req) {
  std::string id = req.query_one("task_id").value_or("");
  // The request names a task but no user, so the search runs over the sessions of all users.
  for (auto& [owner, s] : app.store->list_any_user(kSession))
    if (text_of(s, "id") == id) return ok_json(s);
  return missing();
}

}  // namespace korvi_api::handlers
