#pragma once
// Speech recognition for the app's main page: the page's recognition object (injected into the
// main window's top frame) and the platform commands behind it, answered by the on-device
// recogniser on the pool.
#include <functional>

#include "../framework/app.hpp"
#include "recognition.hpp"

namespace korvi::speech {

extern const char* const kPageScript;

using DecoderFactory = std::function<fw::result<std::unique_ptr<Decoder>>()>;

// Adds the page script for window "main" and the commands "platform:speech|start", "|audio",
// "|stop" and "|abort". Call before the windows are made.
void register_speech(fw::App& app);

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
