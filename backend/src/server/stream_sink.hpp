/*
 * Streams a reply through a libsoup message while tracking how many chunks are still unwritten.
 * Writes raise the count and the wrote-chunk signal lowers it, which lets an abort wait for output
 * already queued before it cuts the socket. Ending and cutting both finish in mark_closed, which
 * runs the close callbacks once.
 */
#pragma once
#include <libsoup/soup.h>

#include <functional>
#include <string>
#include <vector>

#include "http.hpp"

namespace korvi_api {

// A streamed reply on a paused libsoup message: each write appends one chunk and resumes output.
class SoupSink final : public Sink {
 public:
  explicit SoupSink(SoupServerMessage* msg) : msg_(SOUP_SERVER_MESSAGE(g_object_ref(msg))) {
    g_signal_connect(msg_, "wrote-chunk", G_CALLBACK(+[](SoupServerMessage*, gpointer data) {
                       auto* self = static_cast<SoupSink*>(data);
                       if (self->unwritten_) --self->unwritten_;
                       if (self->cut_pending_ && !self->unwritten_) self->shutdown();
                     }),
                     this);
  }
  ~SoupSink() override {
    // The signal handler holds this sink as a raw pointer, and the message may outlive the sink's
    // own reference.
    g_signal_handlers_disconnect_by_data(msg_, this);
    g_object_unref(msg_);
  }

  void write(std::string chunk) override {
    // An empty chunk is dropped because a zero-length chunk marks the end of a chunked body.
    if (closed_ || chunk.empty()) return;
    head_sent_ = true;
    ++unwritten_;
    soup_message_body_append(soup_server_message_get_response_body(msg_), SOUP_MEMORY_COPY, chunk.data(), chunk.size());
    soup_server_message_unpause(msg_);
  }
  void end() override {
    if (closed_) return;
    head_sent_ = true;
    soup_message_body_complete(soup_server_message_get_response_body(msg_));
    soup_server_message_unpause(msg_);
    mark_closed();
  }
  bool closed() const override { return closed_ || cut_pending_; }
  void abort() override {
    if (closed_ || cut_pending_) return;
    // What was written so far still goes out; the connection is cut right after it.
    cut_pending_ = true;
    // With two chunks unwritten, the count goes 2, 1, 0 and the signal handler then cuts; with
    // none, no signal would come, so the cut happens here.
    if (!unwritten_) shutdown();
  }
  void shutdown() {
    cut_pending_ = false;
    if (GSocket* sock = soup_server_message_get_socket(msg_)) g_socket_shutdown(sock, TRUE, TRUE, nullptr);
    mark_closed();
  }
  void on_close(std::function<void()> fn) override {
    if (closed_) {
      fn();
      return;
    }
    callbacks_.push_back(std::move(fn));
  }
  void set_header(const std::string& name, const std::string& value) override {
    if (closed_ || head_sent_) return;
    soup_message_headers_replace(soup_server_message_get_response_headers(msg_), name.c_str(), value.c_str());
  }
  void send_head() override {
    if (closed_ || head_sent_) return;
    head_sent_ = true;
    soup_server_message_unpause(msg_);
  }
  void mark_closed() {
    if (closed_) return;
    closed_ = true;
    // closed_ is already set and the list is moved out, so a callback that calls on_close runs its
    // function at once and leaves this loop's list alone.
    auto cbs = std::move(callbacks_);
    for (auto& cb : cbs) cb();
  }

 private:
  SoupServerMessage* msg_;
  bool closed_ = false;
  bool head_sent_ = false;
  bool cut_pending_ = false;
  unsigned unwritten_ = 0;  // chunks handed to libsoup and not yet on the wire
  std::vector<std::function<void()>> callbacks_;
};

}  // namespace korvi_api
