/*
 * Runs MCP over HTTP as short sessions: start arms one timer for the whole session, opens the
 * event stream if that transport is used, sends initialize and the initialized notification, and
 * then lets the job's request go out. Answers are matched to requests by id, through the waiting
 * map for the event stream or in the reply to the post itself for streamable HTTP. Success closes
 * the session before the result is handed over; timeouts, size limits and transport errors go
 * through fail, which closes it too. Callbacks keep the session alive, and close lets go of those
 * it holds.
 */
#include "connectors/custom/mcp_client.hpp"

#include <glib.h>

#include <cstdio>
#include <map>
#include <memory>

#include "outbound/event_stream.hpp"
#include "outbound/web_client.hpp"

namespace korvi_api {

namespace {

// Each budget covers a whole session, from opening to the last answer, not one request: listing
// twenty pages still has 20 seconds in all.
constexpr unsigned kListMs = 20000;
constexpr unsigned kCallMs = 120000;
// Counted over the replies of a session together, so pages of 400,000 bytes would end a listing on
// the third: 1,200,000 is over 1,048,576.
constexpr size_t kMaxListBytes = 1 << 20;
constexpr size_t kMaxCallBytes = 8 << 20;
const char* kNoAnswer = "The server ended its answer without replying.";

bool is_answer(const json& m) { return m.is_object() && m.contains("id") && (m.contains("result") || m.contains("error")); }
bool is_server_request(const json& m) { return m.is_object() && m.contains("id") && m.contains("method"); }

std::string lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(g_ascii_tolower(c));
  return s;
}

// The media type of a Content-Type value, without its parameters.
std::string media_type(const std::string& content_type) {
  // Without a semicolon find gives npos and the whole value is kept. "Text/Event-Stream ;
  // charset=utf-8" is cut, lowered, and then loses the space left at its end.
  std::string t = lower(content_type.substr(0, content_type.find(';')));
  while (!t.empty() && t.back() == ' ') t.pop_back();
  return t;
}

// The post address an event stream names, resolved against the stream's own; empty when it is
// unreadable or on another origin (the user's key headers go only where the user pointed).
std::string post_address(const std::string& stream_url, const std::string& named) {
  GError* err = nullptr;
  GUri* base = g_uri_parse(stream_url.c_str(), G_URI_FLAGS_NONE, &err);
  if (!base) {
    g_clear_error(&err);
    return "";
  }
  // A relative name such as /messages takes scheme, host and port from the stream's address and so
  // passes the check below; a full address passes only if all three match.
  GUri* to = g_uri_parse_relative(base, named.c_str(), G_URI_FLAGS_NONE, &err);
  std::string out;
  if (to) {
    auto same = [](const char* a, const char* b) { return g_strcmp0(a, b) == 0; };
    if (same(g_uri_get_scheme(base), g_uri_get_scheme(to)) && g_ascii_strcasecmp(g_uri_get_host(base), g_uri_get_host(to)) == 0 &&
        g_uri_get_port(base) == g_uri_get_port(to)) {
      char* s = g_uri_to_string(to);
      out = s;
      g_free(s);
    }
    g_uri_unref(to);
  }
  g_clear_error(&err);
  g_uri_unref(base);
  return out;
}

// One session with one server: opened, initialized, used for one job, closed. Every step runs on
// the main loop; a failure anywhere ends the session and reaches `failed` once.
class Session : public std::enable_shared_from_this<Session> {
 public:
  using Answered = std::function<void(const json&)>;

  Session(App& app, McpEndpoint ep, unsigned budget_ms, size_t max_bytes)
      : app_(app), life_(web_client(app).life()), ep_(std::move(ep)), budget_ms_(budget_ms), max_bytes_(max_bytes) {}

  std::function<void(const std::string&)> failed;

  // Opens the transport and initializes; then `ready` runs with the server's protocol version.
  void start(std::function<void()> ready) {
    auto weak = std::weak_ptr<Session>(shared_from_this());
    GSource* t = g_timeout_source_new(budget_ms_);
    g_source_set_callback(
        t,
        [](gpointer d) -> gboolean {
          auto s = static_cast<std::weak_ptr<Session>*>(d)->lock();
          if (s && !s->life_.expired()) {
            // The source is removed by the return value below, so its id is cleared first;
            // otherwise close would look it up and destroy it.
            s->timer_ = 0;
            s->fail("The server didn't answer in time.");
          }
          return G_SOURCE_REMOVE;
        },
        new std::weak_ptr<Session>(weak), [](gpointer d) { delete static_cast<std::weak_ptr<Session>*>(d); });
    timer_ = g_source_attach(t, g_main_context_get_thread_default());
    g_source_unref(t);
    auto self = shared_from_this();
    auto init = [self, ready = std::move(ready)] {
      self->request("initialize", mcp_initialize_params(), [self, ready](const json& hello) {
        if (auto e = mcp_refusal(hello); !e.empty()) return self->fail(e);
        // Set before the notification is built, so that base_call can add the version header to it
        // and to the calls after it.
        self->protocol_ = hello.value("/result/protocolVersion"_json_pointer, std::string());
        self->notify("notifications/initialized", [ready] { ready(); });
      });
    };
    if (ep_.event_stream)
      open_stream(std::move(init));
    else
      init();
  }

  const std::string& protocol() const { return protocol_; }

  void request(const std::string& method, const json& params, Answered answered) {
    if (over_) return;
    int id = next_id_++;
    json msg = {{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", params}};
    if (ep_.event_stream) {
      // Registered before posting, since the answer comes on the event stream and may arrive
      // before the post itself has finished.
      waiting_[id] = std::move(answered);
      post_to_stream(msg);
    } else {
      post_streamable(msg, id, std::move(answered));
    }
  }

  // Ends the session: the event stream is closed, and a streamable session is ended on the server.
  void close() {
    if (over_) return;
    // Set before anything is stopped, so a callback that runs during the stopping sees an ended
    // session and can't report a second failure.
    over_ = true;
    drop_timer();
    for (auto& stop : stops_) stop();
    stops_.clear();
    // The waiting callbacks capture this session, so keeping them would make the session own
    // itself and never be freed.
    waiting_.clear();
    // Only a server that gave out a session id has something to end. The call needs its own time
    // limit because the session's timer is already gone, and nobody waits for its outcome.
    if (!ep_.event_stream && !session_id_.empty()) {
      WebCall bye = base_call("DELETE", ep_.url);
      bye.timeout_ms = 5000;
      web_client(app_).stream(std::move(bye), {});
    }
  }

  void fail(const std::string& why) {
    if (over_) return;
    close();
    if (failed) failed(why);
  }

 private:
  WebCall base_call(const char* method, const std::string& url) const {
    WebCall c;
    c.method = method;
    c.url = url;
    c.headers = ep_.headers;
    c.timeout_ms = 0;  // the session's own budget ends it
    if (!session_id_.empty()) c.headers.emplace_back("Mcp-Session-Id", session_id_);
    if (!protocol_.empty()) c.headers.emplace_back("MCP-Protocol-Version", protocol_);
    return c;
  }

  bool count(size_t n) {
    read_ += n;
    if (read_ <= max_bytes_) return true;
    fail("The server sent far more than Korvi reads from it; Korvi stopped.");
    return false;
  }

  // A request from the server (sampling, roots and the like) is one Korvi doesn't offer; a ping
  // is answered so the server keeps the session.
  void answer_server(const json& m) {
    json reply = {{"jsonrpc", "2.0"}, {"id", m["id"]}};
    if (m.value("method", "") == "ping")
      reply["result"] = json::object();
    else
      reply["error"] = {{"code", -32601}, {"message", "Korvi doesn't offer that."}};
    WebCall c = base_call("POST", ep_.event_stream ? post_url_ : ep_.url);
    c.content_type = "application/json";
    c.body = reply.dump();
    c.timeout_ms = 5000;
    web_client(app_).stream(std::move(c), {});
  }

  // Messages read from a stream or a JSON body, a batch or one; true once `id` was answered.
  bool take(const json& messages, int id, const Answered& answered) {
    // A single message is wrapped so one loop serves both forms. Server requests before the answer
    // in a batch are replied to; what follows the answer is not read.
    json list = messages.is_array() ? messages : json::array({messages});
    for (const auto& m : list) {
      if (is_answer(m) && m["id"] == id) {
        answered(m);
        return true;
      }
      if (is_server_request(m)) answer_server(m);
    }
    return false;
  }

  void notify(const std::string& method, std::function<void()> then) {
    json msg = {{"jsonrpc", "2.0"}, {"method", method}};
    WebCall c = base_call("POST", ep_.event_stream ? post_url_ : ep_.url);
    c.content_type = "application/json";
    c.headers.emplace_back("Accept", "application/json, text/event-stream");
    c.body = msg.dump();
    auto self = shared_from_this();
    WebEvents ev;
    // What the server says to a notification changes nothing; the next step waits only for it
    // to be taken, so the server sees the messages in order.
    ev.data = [self](const std::string& piece) { return self->count(piece.size()); };
    // A failed transfer ends the session, while an error status does not: no head callback is set
    // here to look at it.
    ev.end = [self, then = std::move(then)](const std::string& failure) {
      if (!failure.empty()) return self->fail(failure);
      if (!self->over_) then();
    };
    stops_.push_back(web_client(app_).stream(std::move(c), std::move(ev)));
  }

  void post_streamable(const json& msg, int id, Answered answered) {
    WebCall c = base_call("POST", ep_.url);
    c.content_type = "application/json";
    c.headers.emplace_back("Accept", "application/json, text/event-stream");
    c.body = msg.dump();
    struct Read {
      int status = 0;
      bool stream = false, json_body = false, done = false;
      std::string body;
      EventStreamReader events;
    };
    auto r = std::make_shared<Read>();
    auto self = shared_from_this();
    auto cb = std::make_shared<Answered>(std::move(answered));
    bool initialize = msg.value("method", "") == "initialize";
    WebEvents ev;
    ev.head = [self, r, initialize](const WebHead& h) {
      r->status = h.status;
      std::string type = media_type(h.header("content-type"));
      r->stream = type == "text/event-stream";
      r->json_body = type == "application/json";
      if (initialize && !h.header("mcp-session-id").empty()) self->session_id_ = h.header("mcp-session-id");
    };
    ev.data = [self, r, id, cb](const std::string& piece) {
      if (!self->count(piece.size())) return false;
      // JSON can be parsed only once it is complete, so it is gathered until the end; an event
      // stream is taken event by event, as the server may leave it open after the answer.
      if (!r->stream || r->status >= 300) {
        r->body += piece;
        return true;
      }
      for (const auto& e : r->events.feed(piece)) {
        json m = json::parse(e.data, nullptr, false);
        if (m.is_discarded()) continue;
        if (self->take(m, id, *cb)) {
          // Marks the request as settled, so the end callback doesn't report a missing answer when
          // the transfer stops early.
          r->done = true;
          return false;
        }
        if (self->over_) return false;
      }
      return true;
    };
    ev.end = [self, r, id, cb](const std::string& failure) {
      if (r->done || self->over_) return;
      if (!failure.empty()) return self->fail(failure);
      // An error status may still carry the JSON-RPC error that says why.
      json m = r->stream ? json(nullptr) : json::parse(r->body, nullptr, false);
      // A success that is neither JSON nor an event stream can't hold an answer: 202 means taken
      // without a reply, while 200 with text/html means the address didn't speak MCP.
      if (r->status >= 200 && r->status < 300 && !r->stream && !r->json_body)
        return self->fail(r->status == 202 ? kNoAnswer : "The server's answer wasn't MCP.");
      // With status 400 and a JSON-RPC error for this id, the caller hears the server's own
      // message; with 404 and an HTML page nothing parses and the status is reported instead.
      if (!m.is_discarded() && !m.is_null() && self->take(m, id, *cb)) return;
      self->fail(r->status >= 300 ? answered_with(r->status) : kNoAnswer);
    };
    stops_.push_back(web_client(app_).stream(std::move(c), std::move(ev)));
  }

  // The older transport: the event stream is read for the whole session; its "endpoint" event
  // says where to post, and answers come back on it as "message" events.
  void open_stream(std::function<void()> ready) {
    WebCall c = base_call("GET", ep_.url);
    c.headers.emplace_back("Accept", "text/event-stream");
    auto self = shared_from_this();
    auto reader = std::make_shared<EventStreamReader>();
    auto go = std::make_shared<std::function<void()>>(std::move(ready));
    WebEvents ev;
    ev.head = [self](const WebHead& h) {
      if (h.status >= 300) return self->fail(answered_with(h.status));
      if (media_type(h.header("content-type")) != "text/event-stream") self->fail("The address didn't answer with an MCP event stream.");
    };
    ev.data = [self, reader, go](const std::string& piece) {
      if (self->over_ || !self->count(piece.size())) return false;
      for (const auto& e : reader->feed(piece)) {
        // Only the first usable endpoint event counts, so ready runs once and a later event can't
        // redirect the posts.
        if (e.event == "endpoint" && self->post_url_.empty()) {
          self->post_url_ = post_address(self->ep_.url, e.data);
          if (self->post_url_.empty()) {
            self->fail("The server named another address to talk to; Korvi only talks to the one you gave.");
            return false;
          }
          (*go)();
        } else if (e.event == "message") {
          json m = json::parse(e.data, nullptr, false);
          json list = m.is_array() ? m : json::array({m});
          for (const auto& one : list) {
            if (is_server_request(one)) self->answer_server(one);
            if (!is_answer(one) || !one["id"].is_number_integer()) continue;
            auto it = self->waiting_.find(one["id"].get<int>());
            if (it == self->waiting_.end()) continue;
            // Taken out of the map before it runs: the callback may send the next request, which
            // adds an entry, or close the session, which clears the map while the callback would
            // still be in it.
            Answered answered = std::move(it->second);
            self->waiting_.erase(it);
            answered(one);
          }
        }
        if (self->over_) return false;
      }
      return true;
    };
    ev.end = [self](const std::string& failure) {
      // The stream has to stay open for the whole session, so even an orderly end is a failure;
      // after close this does nothing.
      self->fail(failure.empty() ? "The server closed its event stream." : failure);
    };
    stops_.push_back(web_client(app_).stream(std::move(c), std::move(ev)));
  }

  // The reply to this post only shows whether the message was taken. The answer arrives on the
  // open stream, so a good end calls nothing here.
  void post_to_stream(const json& msg) {
    WebCall c = base_call("POST", post_url_);
    c.content_type = "application/json";
    c.body = msg.dump();
    auto self = shared_from_this();
    WebEvents ev;
    ev.head = [self](const WebHead& h) {
      if (h.status >= 300) self->fail(answered_with(h.status));
    };
    ev.data = [self](const std::string& piece) { return self->count(piece.size()); };
    ev.end = [self](const std::string& failure) {
      if (!failure.empty()) self->fail(failure);
    };
    stops_.push_back(web_client(app_).stream(std::move(c), std::move(ev)));
  }

  void drop_timer() {
    if (!timer_) return;
    // The source is looked up in the context it was attached to, because g_source_remove would
    // search only the default one.
    if (GSource* s = g_main_context_find_source_by_id(g_main_context_get_thread_default(), timer_)) g_source_destroy(s);
    timer_ = 0;
  }

  App& app_;
  std::weak_ptr<void> life_;  // gone with the backend's client, and with it the App
  McpEndpoint ep_;
  unsigned budget_ms_;
  size_t max_bytes_;
  size_t read_ = 0;
  int next_id_ = 1;
  bool over_ = false;
  guint timer_ = 0;
  std::string post_url_, session_id_, protocol_;
  std::map<int, Answered> waiting_;
  std::vector<std::function<void()>> stops_;
};

// However a session ends, its caller hears of it once.
template <typename T>
std::function<void(T)> once(std::function<void(T)> done) {
  // Copies of the returned function share this one callback, so the copy given to failed and the
  // copy used for success can't both get through.
  auto cb = std::make_shared<std::function<void(T)>>(std::move(done));
  return [cb](T value) {
    if (!*cb) return;
    auto fn = std::move(*cb);
    *cb = nullptr;
    fn(std::move(value));
  };
}

// A session's failure as the outcome its caller hears: not ok, with the sentence saying why.
template <typename T>
std::function<void(const std::string&)> failure_to(std::function<void(T)> finish) {
  return [finish](const std::string& why) {
    T out;
    out.detail = why;
    finish(std::move(out));
  };
}

void list_page(std::shared_ptr<Session> s, std::shared_ptr<McpListed> got, std::string cursor, int page,
               std::function<void(McpListed)> done) {
  json params = json::object();
  if (!cursor.empty()) params["cursor"] = cursor;
  s->request("tools/list", params, [s, got, cursor, page, done](const json& answer) {
    if (auto e = mcp_refusal(answer); !e.empty()) return s->fail(e);
    std::string next = mcp_take_tools_page(answer, got->tools);
    // A server that repeats its cursor would be listed forever.
    if (next.empty() || next == cursor || page + 1 >= kMcpMaxToolPages) {
      // Pages 0 to 19 can be asked for, twenty in all; stopping at that limit still counts as
      // success with the tools gathered so far.
      s->close();
      got->ok = true;
      got->protocol_version = s->protocol();
      return done(std::move(*got));
    }
    list_page(s, got, next, page + 1, done);
  });
}

}  // namespace

json mcp_initialize_params() {
  return {{"protocolVersion", kMcpProtocolVersion}, {"capabilities", json::object()}, {"clientInfo", {{"name", "Korvi"}, {"version", "1"}}}};
}

std::string mcp_refusal(const json& answer) {
  if (answer.contains("error") && answer["error"].is_object()) {
    const json& m = answer["error"].value("message", json("no reason given"));
    return "The server refused: " + (m.is_string() ? m.get<std::string>() : std::string("no reason given")) + ".";
  }
  // An empty return therefore promises that result exists and is an object; callers index it
  // without checking again.
  if (!answer.contains("result") || !answer["result"].is_object()) return "The server's answer wasn't MCP.";
  return "";
}

// Adds to tools rather than replacing it, so successive pages build one list. Entries without a
// text name are dropped, and a missing or non-text cursor counts as the end.
std::string mcp_take_tools_page(const json& answer, json& tools) {
  json page = answer.value("/result/tools"_json_pointer, json::array());
  if (page.is_array())
    for (auto& t : page)
      if (t.is_object() && t.contains("name") && t["name"].is_string()) tools.push_back(t);
  json next = answer.value("/result/nextCursor"_json_pointer, json(nullptr));
  return next.is_string() ? next.get<std::string>() : "";
}

void mcp_list_tools(App& app, McpEndpoint endpoint, std::function<void(McpListed)> done) {
  auto finish = once(std::move(done));
  auto s = std::make_shared<Session>(app, std::move(endpoint), kListMs, kMaxListBytes);
  // Must be set before start, as a failure reported without it would be lost.
  s->failed = failure_to(finish);
  auto got = std::make_shared<McpListed>();
  s->start([s, got, finish] { list_page(s, got, "", 0, finish); });
}

void mcp_call_tool_at(App& app, McpEndpoint endpoint, const std::string& tool, const json& arguments,
                      std::function<void(McpCalled)> done) {
  auto finish = once(std::move(done));
  auto s = std::make_shared<Session>(app, std::move(endpoint), kCallMs, kMaxCallBytes);
  s->failed = failure_to(finish);
  // Anything but an object, null included, is sent as an empty object, since a tool takes named
  // arguments.
  json params = {{"name", tool}, {"arguments", arguments.is_object() ? arguments : json::object()}};
  s->start([s, params, finish] {
    s->request("tools/call", params, [s, finish](const json& answer) {
      s->close();
      McpCalled out;
      out.detail = mcp_refusal(answer);
      out.ok = out.detail.empty();
      if (out.ok) out.result = answer["result"];
      finish(std::move(out));
    });
  });
}

}  // namespace korvi_api
