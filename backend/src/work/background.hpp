#pragma once
// Runs a server on its own thread and main context: tests and the benchmark use it to hold a
// backend in-process on a free port.
#include <memory>
#include <thread>

#include "server.hpp"

typedef struct _GMainContext GMainContext;
typedef struct _GMainLoop GMainLoop;

namespace korvi_api {

class BackgroundServer {
 public:
  // Starts the server and waits until it listens; throws std::runtime_error when it cannot start.
  explicit BackgroundServer(Options opts);
  ~BackgroundServer();
  BackgroundServer(const BackgroundServer&) = delete;
  BackgroundServer& operator=(const BackgroundServer&) = delete;
  unsigned port() const { return port_; }

 private:
  GMainContext* ctx_ = nullptr;
  GMainLoop* loop_ = nullptr;
  std::unique_ptr<Server> server_;
  std::thread thread_;
  unsigned port_ = 0;
};

}  // namespace korvi_api
