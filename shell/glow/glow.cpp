#include "glow.hpp"

namespace korvi::glow {

void start(fw::App&) {}

void glow_stop(fw::App&, const fw::InvocationPtr& inv) { inv->reject("Stopping the glow is not available in this build yet."); }

void glow_preview(fw::App&, const fw::InvocationPtr& inv) {
  inv->reject("The glow preview is not available in this build yet.");
}

}  // namespace korvi::glow
