#pragma once
#include <memory>
#include <string>

#include "app.hpp"
#include "result.hpp"

namespace korvi_api {

// Reads the options from the process environment.
Options options_from_env();

// One listening server bound to the calling thread's default main context.
class Server {
 public:
  // Opens the store, binds the port and writes the pid file, or says why it could not.
  static result<std::unique_ptr<Server>> start(const Options& opts);
  ~Server();
  unsigned port() const;
  App& app();

  struct Impl;

 private:
  explicit Server(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// Runs the server on the calling thread's default main context until the process is killed.
int serve(const Options& opts);

}  // namespace korvi_api
