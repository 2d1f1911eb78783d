/*
 * Runs a small HTTP server on its own thread and loopback port that plays an AI service in two
 * wire forms, picked by the request's path. A test sets the answers with behave(); the handler
 * records each request, takes a copy of the current settings under a mutex and builds the reply
 * from that copy. Scripted answers are used up one a request, after which the fixed pieces and
 * calls apply. The constructor returns only when the port is known, so base() can be used at once,
 * and the destructor ends the loop and joins the thread.
 */
#include "fake_ai.hpp"

#include <arpa/inet.h>
#include <libsoup/soup.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <stdexcept>
#include <thread>

namespace korvi_test {

using nlohmann::json;

// The mutex guards the behaviour, the models, the recorded requests and the script position, which
// the test's thread and the server's thread both use. The soup server is created, run and released
// on the server's thread alone.
struct FakeAi::Impl {
  mutable std::mutex mutex;
  Behaviour behaviour;
  std::vector<std::string> models = {"model-small", "model-large"};
  std::vector<Seen> seen;
  size_t scripted = 0;  // answers of the script already given

  // A context of its own, so requests are served by this object's thread and not by whichever
  // thread runs the default context.
  GMainContext* ctx = g_main_context_new();
  GMainLoop* loop = g_main_loop_new(ctx, FALSE);
  SoupServer* server = nullptr;
  unsigned port = 0;
  std::thread thread;

  // The event line is left out when the name is empty, as one of the two forms has only data
  // lines. The blank line at the end is what closes an event.
  static std::string sse(const std::string& event, const json& data) {
    return (event.empty() ? "" : "event: " + event + "\n") + "data: " + data.dump() + "\n\n";
  }

  // The events of a streamed reply in the form the path's service uses, one string a piece.
  static std::vector<std::string> events(bool anthropic, const std::vector<std::string>& pieces,
                                         const std::vector<json>& calls) {
    std::vector<std::string> out;
    // The arguments go out in two pieces, cut in the middle of the JSON text.
    auto halves = [](const json& call) {
      // {"id":"p7"} is 11 characters long and is cut after 5, into {"id" and :"p7"}. Neither half
      // parses alone, so a client has to join them first. A call without arguments sends { and
      // then }.
      std::string args = call.value("arguments", json::object()).dump();
      return std::make_pair(args.substr(0, args.size() / 2), args.substr(args.size() / 2));
    };
    if (anthropic) {
      // The head and the opening of the text block are one piece, which matters to cut_after, as
      // it counts pieces. The block is opened even when there is no text.
      out.push_back(sse("message_start", {{"type", "message_start"}, {"message", {{"id", "msg_1"}, {"role", "assistant"}}}}) +
                    sse("content_block_start", {{"type", "content_block_start"}, {"index", 0},
                                                {"content_block", {{"type", "text"}, {"text", ""}}}}));
      for (const auto& p : pieces)
        out.push_back(sse("content_block_delta", {{"type", "content_block_delta"}, {"index", 0},
                                                  {"delta", {{"type", "text_delta"}, {"text", p}}}}));
      out.push_back(sse("content_block_stop", {{"type", "content_block_stop"}, {"index", 0}}));
      // Index 0 is the text block, so the first tool block is 1.
      int index = 1;
      for (const auto& c : calls) {
        auto [a, b] = halves(c);
        // The block opens with an empty input; the arguments follow as text in the deltas that
        // carry the same index.
        out.push_back(sse("content_block_start", {{"type", "content_block_start"}, {"index", index},
                                                  {"content_block", {{"type", "tool_use"}, {"id", c["id"]}, {"name", c["name"]}, {"input", json::object()}}}}));
        for (const auto& half : {a, b})
          out.push_back(sse("content_block_delta", {{"type", "content_block_delta"}, {"index", index},
                                                    {"delta", {{"type", "input_json_delta"}, {"partial_json", half}}}}));
        out.push_back(sse("content_block_stop", {{"type", "content_block_stop"}, {"index", index}}));
        ++index;
      }
      out.push_back(sse("message_delta", {{"type", "message_delta"}, {"delta", {{"stop_reason", calls.empty() ? "end_turn" : "tool_use"}}}}) +
                    sse("message_stop", {{"type", "message_stop"}}));
    } else {
      for (const auto& p : pieces)
        out.push_back(sse("", {{"id", "c1"}, {"choices", {{{"index", 0}, {"delta", {{"content", p}}}}}}}));
      // Here the index counts tool calls only and starts at 0, since text isn't a numbered block
      // in this form.
      int index = 0;
      for (const auto& c : calls) {
        auto [a, b] = halves(c);
        // Only the first piece has the id and the name. The second can be matched to its call by
        // the index alone.
        json first = {{"index", index}, {"id", c["id"]}, {"type", "function"}, {"function", {{"name", c["name"]}, {"arguments", a}}}};
        json second = {{"index", index}, {"function", {{"arguments", b}}}};
        for (const auto& piece : {first, second})
          out.push_back(sse("", {{"id", "c1"}, {"choices", {{{"index", 0}, {"delta", {{"tool_calls", {piece}}}}}}}}));
        ++index;
      }
      // A reply of text only has no finish_reason and ends with the [DONE] line alone.
      if (!calls.empty())
        out.push_back(sse("", {{"id", "c1"}, {"choices", {{{"index", 0}, {"delta", json::object()}, {"finish_reason", "tool_calls"}}}}}));
      out.push_back("data: [DONE]\n\n");
    }
    return out;
  }

  // The size is written in hexadecimal: 26 bytes give "1a". An empty string would come out as the
  // chunk that ends the body, so each piece passed in must have content.
  static std::string chunk(const std::string& bytes) {
    char size[32];
    std::snprintf(size, sizeof size, "%zx\r\n", bytes.size());
    return size + bytes + "\r\n";
  }

  // Runs on the server's thread for every path. The request is recorded before anything is
  // decided, so refused and unknown requests show up in seen() too.
  static void handle(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable*, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    Seen s;
    s.method = soup_server_message_get_method(msg);
    s.path = path;
    soup_message_headers_foreach(
        soup_server_message_get_request_headers(msg),
        [](const char* name, const char* value, gpointer out) {
          std::string n = name;
          // Header names are matched in lower case, however the client wrote them; a repeated
          // header keeps its last value. The cast is needed because tolower is undefined for
          // negative values.
          for (auto& c : n) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
          (*static_cast<std::map<std::string, std::string>*>(out))[n] = value;
        },
        &s.headers);
    SoupMessageBody* body = soup_server_message_get_request_body(msg);
    // With exceptions off, a body that isn't JSON, such as the empty one of a GET, becomes a
    // discarded value. That is why the body is checked with is_object() further down.
    s.body = json::parse(std::string(body->data ? body->data : "", body->length), nullptr, false);
    Behaviour b;
    std::vector<std::string> models;
    {
      // Recording the request, copying the settings and moving the script on happen under one
      // lock. The reply is then built from the copies, so a behave() call meanwhile can't change
      // it halfway.
      std::lock_guard lock(self->mutex);
      self->seen.push_back(s);
      b = self->behaviour;
      models = self->models;
      // Listing the models doesn't use up an answer, but any other path does, even when the
      // request is then refused. With two entries, the third request gets the behaviour's own
      // pieces and calls.
      if (s.path != "/v1/models" && self->scripted < b.script.size()) {
        auto [pieces, calls] = b.script[self->scripted++];
        b.pieces = pieces;
        b.calls = calls;
      }
    }
    if (b.refuse_tools && s.body.is_object() && s.body.contains("tools")) {
      b.status = 400;
      b.error_body = R"({"error":{"message":"this model does not support tools"}})";
    }
    // Comes before the paths are told apart, so a set error status applies to the model list as
    // well.
    if (b.status != 200) {
      soup_server_message_set_status(msg, b.status, nullptr);
      soup_server_message_set_response(msg, "application/json", SOUP_MEMORY_COPY, b.error_body.data(),
                                       b.error_body.size());
      return;
    }
    if (s.path == "/v1/models") {
      json list = json::array();
      for (const auto& id : models) list.push_back({{"id", id}, {"object", "model"}});
      std::string text = json({{"object", "list"}, {"data", list}}).dump();
      soup_server_message_set_status(msg, 200, nullptr);
      // The bytes are copied because the text is a local, gone before libsoup sends the response.
      soup_server_message_set_response(msg, "application/json", SOUP_MEMORY_COPY, text.data(), text.size());
      return;
    }
    bool anthropic = s.path == "/v1/messages";
    if (!anthropic && s.path != "/v1/chat/completions") {
      soup_server_message_set_status(msg, 404, nullptr);
      return;
    }
    auto parts = events(anthropic, b.pieces, b.calls);
    // A negative value means no cut; 0 sends the head and no piece.
    if (b.cut_after >= 0) {
      // The head and the first pieces go out, then the connection ends without the closing chunk.
      GIOStream* io = soup_server_message_steal_connection(msg);
      // Once the connection is taken over libsoup writes nothing more to it, so the status line,
      // headers and chunk framing are made by hand.
      std::string raw = "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nTransfer-Encoding: chunked\r\n\r\n";
      // A cut beyond the last piece sends them all, and the body still lacks its closing chunk.
      for (int i = 0; i < b.cut_after && i < static_cast<int>(parts.size()); ++i) raw += chunk(parts[i]);
      g_output_stream_write_all(g_io_stream_get_output_stream(io), raw.data(), raw.size(), nullptr, nullptr, nullptr);
      g_io_stream_close(io, nullptr, nullptr);
      g_object_unref(io);
      return;
    }
    soup_server_message_set_status(msg, 200, nullptr);
    auto* headers = soup_server_message_get_response_headers(msg);
    soup_message_headers_set_encoding(headers, SOUP_ENCODING_CHUNKED);
    soup_message_headers_replace(headers, "Content-Type", "text/event-stream");
    SoupMessageBody* out = soup_server_message_get_response_body(msg);
    for (const auto& p : parts) soup_message_body_append(out, SOUP_MEMORY_COPY, p.data(), p.size());
    // Marks the body as whole, so libsoup ends it with the closing chunk, unlike the cut reply
    // above.
    soup_message_body_complete(out);
  }
};

FakeAi::FakeAi() : impl_(std::make_unique<Impl>()) {
  std::mutex m;
  std::condition_variable cv;
  bool ready = false;
  Impl* impl = impl_.get();
  impl->thread = std::thread([&, impl] {
    // Must come before the server starts listening, as libsoup attaches its sockets to the
    // thread's default context.
    g_main_context_push_thread_default(impl->ctx);
    impl->server = soup_server_new(nullptr, nullptr);
    soup_server_add_handler(impl->server, nullptr, &Impl::handle, impl, nullptr);
    // Port 0 lets the system choose, and the real number is read back from the server's address. A
    // port still 0 afterwards stands for failure.
    if (soup_server_listen_local(impl->server, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, nullptr)) {
      GSList* uris = soup_server_get_uris(impl->server);
      if (uris) impl->port = static_cast<unsigned>(g_uri_get_port(static_cast<GUri*>(uris->data)));
      g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
    }
    {
      std::lock_guard lock(m);
      ready = true;
    }
    cv.notify_all();
    // Skipped when listening failed, so the thread goes on to its cleanup and the join in the
    // constructor can return.
    if (impl->port) g_main_loop_run(impl->loop);
    soup_server_disconnect(impl->server);
    g_object_unref(impl->server);
    g_main_context_pop_thread_default(impl->ctx);
  });
  std::unique_lock lock(m);
  cv.wait(lock, [&] { return ready; });
  if (!impl->port) {
    // Joined before the throw, because destroying a std::thread that is still joinable ends the
    // program.
    lock.unlock();
    impl->thread.join();
    throw std::runtime_error("the fake AI service did not start");
  }
}

FakeAi::~FakeAi() {
  g_main_context_invoke(
      impl_->ctx,
      [](gpointer loop) -> gboolean {
        g_main_loop_quit(static_cast<GMainLoop*>(loop));
        return G_SOURCE_REMOVE;
      },
      impl_->loop);
  // The thread uses the loop and the context up to its last step, so both are released only after
  // the join.
  impl_->thread.join();
  g_main_loop_unref(impl_->loop);
  g_main_context_unref(impl_->ctx);
}

std::string FakeAi::base() const { return "http://127.0.0.1:" + std::to_string(impl_->port); }

// Starts the new script at its first entry. The recorded requests are kept, so tests count from a
// size they took earlier.
void FakeAi::behave(const Behaviour& b) {
  std::lock_guard lock(impl_->mutex);
  impl_->behaviour = b;
  impl_->scripted = 0;
}

void FakeAi::set_models(const std::vector<std::string>& ids) {
  std::lock_guard lock(impl_->mutex);
  impl_->models = ids;
}

// Returns a copy, so a caller can go through it while new requests arrive.
std::vector<FakeAi::Seen> FakeAi::seen() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->seen;
}

// Everything but the model list counts, requests to unknown paths and refused ones included.
std::vector<FakeAi::Seen> FakeAi::chats() const {
  std::vector<Seen> out;
  for (auto& s : seen())
    if (s.path != "/v1/models") out.push_back(s);
  return out;
}

// Binds to port 0 so the system picks a free one, reads the number back and closes the socket,
// leaving nothing listening there.
unsigned closed_port() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
    throw std::runtime_error("no free port");
  ::close(fd);
  return ntohs(a.sin_port);
}

}  // namespace korvi_test
