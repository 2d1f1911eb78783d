#pragma once
// Speech recognition for the app's main page: the page's recognition object (injected into the
// main window's top frame) and the platform commands behind it, answered by the on-device
// recogniser on the pool.
#include <functional>

#include "../framework/app.hpp"
#include "../framework/command.hpp"
#include "recognition.hpp"

namespace korvi::speech {

extern const char* const kPageScript;

using DecoderFactory = std::function<fw::result<std::unique_ptr<Decoder>>()>;

class Service;

// The rows of "platform:speech|start", "|audio", "|stop" and "|abort" over `service`; the rows
// check the arguments, so the service's methods see only well-formed calls.
fw::Commands commands(const std::shared_ptr<Service>& service);

// Adds the page script for window "main" and the service on the device's recogniser; answers the
// commands' rows. Call before the windows are made.
fw::Commands register_speech(fw::App& app);

// The commands over any decoder factory (tests use a scripted one). Main thread; the decoding
// runs on the pool, one job at a time per session and in the order the calls came.
class Service {
 public:
  explicit Service(DecoderFactory make);
  ~Service();
  void start(const fw::InvocationPtr& inv);
  void audio(const fw::InvocationPtr& inv);
  void stop(const fw::InvocationPtr& inv);
  void abort(const fw::InvocationPtr& inv);

  struct impl;

 private:
  std::shared_ptr<impl> p_;
};

}  // namespace korvi::speech
