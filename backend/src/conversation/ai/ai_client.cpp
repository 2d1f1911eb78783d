/*
 * Talks to AI services over HTTP with libsoup: streams a chat reply piece by piece, or fetches a
 * model list and keeps it for a minute. stream_reply and list_models each set up a Call with its
 * callbacks and begin it; sent starts the reading, then got and read_more take turns while chunk
 * feeds the stream reader or gathers a body for at_end. A Call reports its outcome at most once,
 * as over_ shuts out later events, and a stopped one reports nothing more. Sessions and cached
 * lists are shared through the app's AiClient, which session_for creates on first use.
 */
#include "conversation/ai/ai_client.hpp"

#include <libsoup/soup.h>

#include <cstdio>
#include <map>
#include <memory>
#include <optional>

#include "server/gobject_ptr.hpp"

namespace korvi_api::handlers {

// One per server: the sessions (a session belongs to the main context it was made on) and the
// model lists asked lately.
struct AiClient {
  GPtr<SoupSession> web;    // services on the internet, through the desktop's proxy settings
  GPtr<SoupSession> local;  // this computer's own servers, never through a proxy
  // Each entry holds the time of the answer and the list. The key is part of the name, so a
  // changed key doesn't get the list fetched with the old one.
  std::map<std::string, std::pair<double, std::vector<AiModel>>> models;  // by base + key
};

namespace {

// Counts while the connection is silent, not over the whole call, so a long reply may take longer
// as long as bytes keep coming.
constexpr guint kIoTimeoutS = 120;  // a local model may think for a while before its first word
constexpr size_t kMostBody = 1024 * 1024;
constexpr double kModelsFreshS = 60;

SoupSession* new_session(bool proxied) {
  SoupSession* s = soup_session_new_with_options("timeout", kIoTimeoutS, "idle-timeout", 60u, "user-agent",
                                                 "Korvi-Control", nullptr);
  if (!proxied) soup_session_set_proxy_resolver(s, nullptr);
  return s;
}

bool loopback_base(const std::string& base) {
  GUri* uri = g_uri_parse(base.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (!uri) return false;
  std::string host = g_uri_get_host(uri) ? g_uri_get_host(uri) : "";
  g_uri_unref(uri);
  return host == "127.0.0.1" || host == "localhost" || host == "::1";
}

SoupSession* session_for(App& app, const AiService& service) {
  if (!app.ai_client) app.ai_client = std::make_shared<AiClient>();
  bool local = service.local || loopback_base(service.base);
  auto& slot = local ? app.ai_client->local : app.ai_client->web;
  if (!slot) slot.reset(new_session(!local));
  return slot.get();
}

// A service's message may quote what it was sent; the key is cut out wherever it appears.
std::string without_key(std::string text, const std::string& key) {
  // An empty key would be found at position 0 for ever, and a very short one would cut up ordinary
  // words, so keys under four characters are left alone.
  if (key.size() >= 4)
    for (size_t at; (at = text.find(key)) != std::string::npos;) text.replace(at, key.size(), "…");
  return text;
}

// One request in flight. Its callbacks each hold a reference, so it lives until the last one ran.
class Call : public std::enable_shared_from_this<Call> {
 public:
  AiService service;
  std::string model;
  std::optional<AiStreamReader> reader;  // set for a streamed reply
  std::function<void(const std::string&)> on_text;
  std::function<void(std::vector<AiToolCall>)> on_end;
  std::function<void(const std::string& body)> on_body;  // a whole reply with a 2xx status
  std::function<void(const AiFailure&)> on_failed;

  GPtr<SoupMessage> msg;
  GPtr<GCancellable> cancel{g_cancellable_new()};

  void begin(SoupSession* session) {
    soup_session_send_async(session, msg.get(), G_PRIORITY_DEFAULT, cancel.get(), &Call::sent, hold());
  }

  // over_ goes first, so neither a late chunk nor the cancellation itself reports anything; the
  // pending callback still runs and gives up its reference.
  void stop() {
    over_ = true;
    g_cancellable_cancel(cancel.get());
  }

 private:
  GPtr<GInputStream> in_;
  std::string body_;
  unsigned status_ = 0;
  bool over_ = false;
  bool got_text_ = false;

  // Puts a counted reference on the heap to pass through C's void pointer; take copies it and
  // frees the heap one. Each hold needs exactly one take, or the Call leaks.
  gpointer hold() { return new std::shared_ptr<Call>(shared_from_this()); }
  static std::shared_ptr<Call> take(gpointer data) {
    std::unique_ptr<std::shared_ptr<Call>> held(static_cast<std::shared_ptr<Call>*>(data));
    return *held;
  }
  // A reply with an error status isn't fed to the reader even when a stream was asked for; its
  // body is gathered for the failure message.
  bool streaming() const { return reader.has_value() && SOUP_STATUS_IS_SUCCESSFUL(status_); }

  // Exceptions must not unwind through libsoup's C frames.
  template <typename F>
  void guarded(F&& f) {
    try {
      f();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "ai service call failed: %s\n", e.what());
      fail({service.name + " couldn't answer. Try again.", true});
    }
  }

  // Marks the call as over before on_failed runs, so nothing that callback does can cause a second
  // report. Cancelling ends any pending read.
  void fail(const AiFailure& f) {
    if (over_) return;
    over_ = true;
    g_cancellable_cancel(cancel.get());
    if (on_failed) on_failed(f);
  }

  void end() {
    if (over_) return;
    over_ = true;
    g_cancellable_cancel(cancel.get());
    if (on_end) on_end(reader ? reader->calls() : std::vector<AiToolCall>());
  }

  void io_failed(GError* err, bool reading) {
    bool cancelled = g_error_matches(err, G_IO_ERROR, G_IO_ERROR_CANCELLED);
    // Only stop, fail and end cancel, and each has settled the call by then, so there is nothing
    // left to tell.
    if (cancelled) return;
    // The error's text names hosts and sockets, never the key; it helps whoever reads the log.
    std::fprintf(stderr, "ai service %s: %s\n", service.provider.c_str(), err->message);
    if (reading && got_text_) {
      fail({service.name + " stopped in the middle of the reply. Try again.", true});
    } else if (service.local) {
      fail({service.name + " can't be reached. Check that it is running, then try again.", true});
    } else {
      fail({service.name + " can't be reached from this computer. Check the internet connection, then try again.",
            true});
    }
  }

  static void sent(GObject* source, GAsyncResult* res, gpointer data) {
    auto self = take(data);
    GError* err = nullptr;
    GInputStream* in = soup_session_send_finish(SOUP_SESSION(source), res, &err);
    self->guarded([&] {
      if (!in) return self->io_failed(err, false);
      self->in_.reset(in);
      self->status_ = soup_message_get_status(self->msg.get());
      self->read_more();
    });
    if (err) g_error_free(err);
  }

  void read_more() {
    // With no new read there is no new reference, so a finished Call can go once the running
    // callback returns.
    if (over_) return;
    g_input_stream_read_bytes_async(in_.get(), 16 * 1024, G_PRIORITY_DEFAULT, cancel.get(), &Call::got, hold());
  }

  static void got(GObject* source, GAsyncResult* res, gpointer data) {
    auto self = take(data);
    GError* err = nullptr;
    GBytes* bytes = g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), res, &err);
    self->guarded([&] {
      if (!bytes) return self->io_failed(err, true);
      gsize n = 0;
      const char* p = static_cast<const char*>(g_bytes_get_data(bytes, &n));
      if (n == 0) return self->at_end();
      self->chunk(std::string_view(p, n));
      self->read_more();
    });
    if (bytes) g_bytes_unref(bytes);
    if (err) g_error_free(err);
  }

  void chunk(std::string_view bytes) {
    if (over_) return;
    if (!streaming()) {
      // A body past 1 MiB ends the call with what was gathered so far, without the chunk that went
      // over.
      if (body_.size() + bytes.size() > kMostBody) return at_end();
      body_.append(bytes);
      return;
    }
    for (const auto& e : reader->feed(bytes)) {
      // One chunk can hold several events, and on_text may stop the call between two of them.
      if (over_) return;
      // The key is cut out before the text is shortened to 200; the other way round, a key cut in
      // half would no longer match and part of it would show.
      if (!e.error.empty())
        return fail({service.name + " stopped the reply: " + cut_text(without_key(e.error, service.key), 200), true});
      if (!e.text.empty()) {
        got_text_ = true;
        if (on_text) on_text(e.text);
      }
      if (e.end) return end();
    }
  }

  void at_end() {
    if (over_) return;
    if (!SOUP_STATUS_IS_SUCCESSFUL(status_)) {
      AiFailure f = failure_for_status(service, status_, body_, model);
      f.status = static_cast<int>(status_);
      return fail(f);
    }
    // A complete stream ends through its own end event in chunk, so a connection that closes first
    // left the reply unfinished.
    if (streaming()) return fail({service.name + " stopped in the middle of the reply. Try again.", true});
    over_ = true;
    if (on_body) on_body(body_);
  }
};

std::shared_ptr<Call> new_call(const AiService& service, const char* method, const std::string& path) {
  auto call = std::make_shared<Call>();
  call->service = service;
  call->msg.reset(soup_message_new(method, (service.base + path).c_str()));
  if (!call->msg) return nullptr;
  // A redirect could carry the key to another host.
  soup_message_add_flags(call->msg.get(), SOUP_MESSAGE_NO_REDIRECT);
  auto* h = soup_message_get_request_headers(call->msg.get());
  if (service.wire == AiWire::anthropic_messages) {
    soup_message_headers_replace(h, "x-api-key", service.key.c_str());
    soup_message_headers_replace(h, "anthropic-version", "2023-06-01");
  } else if (!service.key.empty()) {
    soup_message_headers_replace(h, "Authorization", ("Bearer " + service.key).c_str());
  }
  return call;
}

AiFailure bad_address(const AiService& service) {
  return {service.name + " has an address Korvi can't use. Check it in Settings > Connectors.", false};
}

}  // namespace

AiFailure failure_for_status(const AiService& service, int status, const std::string& body, const std::string& model) {
  if (status == 401 || status == 403) {
    if (service.local) return {service.name + " refused Korvi's request. Check the server's settings.", false};
    return {service.name + " refused the key saved on this computer. Replace it in Settings > Connectors.", false};
  }
  if (status == 429) return {service.name + " is getting too many requests right now. Wait a minute, then try again.", true};
  // list_models leaves model empty, so its 404 goes on to the general message below.
  if (status == 404 && !model.empty())
    return {service.name + " doesn't offer the model “" + cut_text(model, 80) +
                "”. Choose another one in the model picker.",
            false};
  std::string text = service.name + " couldn't answer (error " + std::to_string(status) + ")";
  std::string said = cut_text(without_key(service_error_message(body), service.key), 200);
  text += said.empty() ? "." : ": " + said;
  // Server errors and timeouts may pass by themselves: 503 and 408 give true, 400 gives false.
  return {text, status >= 500 || status == 408};
}

AiStop stream_reply(App& app, const AiService& service, const AiAsk& ask, AiReplyEvents events) {
  std::string path = service.wire == AiWire::anthropic_messages ? "/v1/messages" : "/v1/chat/completions";
  auto call = new_call(service, "POST", path);
  if (!call) {
    if (events.failed) events.failed(bad_address(service));
    return [] {};
  }
  call->model = ask.model;
  call->reader.emplace(service.wire);
  call->on_text = std::move(events.text);
  call->on_end = std::move(events.done);
  call->on_failed = std::move(events.failed);
  soup_message_headers_replace(soup_message_get_request_headers(call->msg.get()), "Accept", "text/event-stream");
  std::string text = dump_json(request_body(service.wire, ask));
  GBytes* bytes = g_bytes_new(text.data(), text.size());
  soup_message_set_request_body_from_bytes(call->msg.get(), "application/json", bytes);
  g_bytes_unref(bytes);
  call->begin(session_for(app, service));
  // The stop function doesn't keep the Call alive; used after the Call is gone, it finds nothing
  // to stop.
  std::weak_ptr<Call> weak = call;
  return [weak] {
    if (auto c = weak.lock()) c->stop();
  };
}

void list_models(App& app, const AiService& service, bool fresh, ModelsThen then) {
  // Must come first: it creates the AiClient whose cache is used below.
  SoupSession* session = session_for(app, service);
  std::string cache_key = service.base + "\n" + service.key;
  auto& cache = app.ai_client->models;
  // A list from 59 seconds ago is handed over at once, before the function returns; one of 60
  // seconds is fetched again. fresh skips this look-up, yet the new list is still stored.
  if (auto it = cache.find(cache_key); !fresh && it != cache.end() && now_seconds() - it->second.first < kModelsFreshS)
    return then(&it->second.second, {});
  auto call = new_call(service, "GET", "/v1/models");
  if (!call) return then(nullptr, bad_address(service));
  std::weak_ptr<AiClient> client = app.ai_client;
  bool chat_only = service.provider == "openai";
  call->on_body = [client, cache_key, chat_only, then](const std::string& body) {
    auto models = read_models(json::parse(body, nullptr, false), chat_only);
    if (auto c = client.lock()) c->models[cache_key] = {now_seconds(), models};
    // The pointer is good only during this call, as models is gone when the callback returns.
    then(&models, {});
  };
  call->on_failed = [then](const AiFailure& f) { then(nullptr, f); };
  call->begin(session);
}

}  // namespace korvi_api::handlers
